"""Thinning of 2-D pictures to lines one pixel wide, on numpy arrays, and measuring the lines.

Every nonzero element is part of a shape. Shapes are thinned by a two-subiteration parallel
thinning until a pass removes nothing; the result is the skeleton the desktop program and the
``skeletonize`` command draw, cell for cell. `analyze` counts and measures a skeleton's end
points, junctions, branches and cycles, and `prune` removes its short spurs, as the command's
``--stats``, ``--branches`` and ``--prune`` do.
"""

from __future__ import annotations

import os
import warnings
from typing import Any, Literal, NamedTuple, overload

import numpy as np
import numpy.typing as npt

from . import _core

__all__ = ["FileResult", "analyze", "prune", "skeletonize_file", "thin"]
__version__: str = _core.__version__


@overload
def thin(image: npt.ArrayLike, *, return_passes: Literal[False] = ...) -> npt.NDArray[np.bool_]: ...
@overload
def thin(
    image: npt.ArrayLike, *, return_passes: Literal[True]
) -> tuple[npt.NDArray[np.bool_], list[int]]: ...


def thin(image, *, return_passes=False):
    """Thin every shape of a picture to lines one pixel wide.

    Parameters
    ----------
    image : array_like, 2-D
        The picture, rows first. Any bool, integer or floating-point dtype, in any memory
        layout (C or Fortran order, strided views); a nonzero element (NaN included) is part
        of a shape. Elements outside the picture count as background.
    return_passes : bool, optional
        Also return how many elements each thinning pass removed.

    Returns
    -------
    skeleton : ndarray of bool
        A new array of the picture's shape, True where the skeleton remains.
    passes : list of int
        Only with ``return_passes=True``: the count removed by each pass, in order, ending with
        the pass that removed nothing.

    Raises
    ------
    ValueError
        If the array is not 2-D.
    TypeError
        If its dtype is not bool, integer or floating point.

    Notes
    -----
    The GIL is released while thinning, so threads thin several pictures in parallel.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> bar = np.zeros((5, 11), dtype=np.uint8)
    >>> bar[1:4, 1:10] = 255
    >>> skeleton, passes = skeletonizer.thin(bar, return_passes=True)
    >>> skeleton.astype(int)
    array([[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]])
    >>> passes
    [12, 8, 0]
    """
    array = _picture("thin", image, " (for a stack of pictures, thin each one or use"
                     " skeletonizer.dask.thin_stack)")
    return _core.thin(array, return_passes)


def _picture(function: str, image: npt.ArrayLike, stack_hint: str) -> np.ndarray:
    """The array the engine reads: 2-D, of a native bool, integer or float dtype it can test."""
    array = np.asarray(image)
    if array.ndim != 2:
        raise ValueError(
            f"{function} expects a 2-D picture (rows, columns), got an array of shape"
            f" {array.shape}" + (stack_hint if array.ndim == 3 else "")
        )
    if array.dtype.kind not in "biuf":
        raise TypeError(
            f"{function} expects a bool, integer or floating-point array, got dtype {array.dtype}"
        )
    if array.dtype.itemsize not in (1, 2, 4, 8):  # long double: no native width to test bits in
        array = array != 0
    elif not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    return array


_BRANCH_DTYPE = np.dtype([
    ("component", np.int64), ("branch", np.int64),
    ("from_kind", "U8"), ("from_x", np.int64), ("from_y", np.int64),
    ("to_kind", "U8"), ("to_x", np.int64), ("to_y", np.int64),
    ("length", np.float64),
])

_KINDS = np.array(["end", "junction", "cycle"], "U8")


def analyze(skeleton: npt.ArrayLike) -> tuple[dict[str, int | float], np.recarray]:
    """Count and measure the end points, junctions, branches and cycles of a skeleton.

    The skeleton is first made minimal: the staircase corners that thinning leaves on slanted
    lines, which no 8-connection needs, are dropped, so that only true branchings count as
    junctions. End points have one neighbour; junctions are where three or more branches meet,
    touching junction cells being one junction; a closed loop with neither is a cycle.

    Parameters
    ----------
    skeleton : array_like, 2-D
        A skeleton, rows first, such as `thin` returns; any dtype and layout `thin` takes, a
        nonzero element being a skeleton cell.

    Returns
    -------
    figures : dict
        The command's ``--stats`` row: ``components`` (8-connected pieces), ``endpoints``,
        ``junctions``, ``branches``, ``cycles`` (int each) and ``length`` (float), the length
        of every branch and cycle, counting 1 for a side step and √2 for a diagonal one.
    branches : numpy.recarray
        The command's ``--branches`` rows, one per branch and then one per cycle, with the
        fields ``component`` and ``branch`` (numbered from 1),
        ``from_kind`` and ``to_kind`` (``"end"``, ``"junction"`` or, for a cycle,
        ``"cycle"``), ``from_x``, ``from_y``, ``to_x`` and ``to_y`` (column and row of a cell
        of each end; a cycle's first cell twice), and ``length``.

    Raises
    ------
    ValueError
        If the array is not 2-D.
    TypeError
        If its dtype is not bool, integer or floating point.

    See Also
    --------
    prune : remove short spurs first.

    Notes
    -----
    The GIL is released while analysing.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> tee = np.zeros((5, 12), bool)
    >>> tee[3, 1:11] = True
    >>> tee[1:3, 5] = True
    >>> figures, branches = skeletonizer.analyze(tee)
    >>> figures
    {'components': 1, 'endpoints': 3, 'junctions': 1, 'branches': 3, 'cycles': 0, 'length': 8.0}
    >>> for row in branches:
    ...     print(row.from_kind, row.from_x, row.from_y, row.to_kind, row.to_x, row.to_y, row.length)
    end 5 1 junction 5 2 1.0
    junction 5 2 end 1 3 3.0
    junction 5 2 end 10 3 4.0
    """
    array = _picture("analyze", skeleton, " (analyze each picture of a stack on its own)")
    figures, columns = _core.analyze(array)
    table = np.recarray(len(columns["length"]), _BRANCH_DTYPE)
    table["branch"] = np.arange(1, len(table) + 1)
    for name, column in columns.items():
        table[name] = _KINDS[column] if name.endswith("_kind") else column
    return figures, table


def prune(skeleton: npt.ArrayLike, length: float) -> npt.NDArray[np.bool_]:
    """Remove the short spurs of a skeleton.

    Again and again, every branch shorter than `length` that runs from an end point to a
    junction is removed, unless it is the whole of its piece, and a junction left with two
    branches joins them into one. Where every branch at a junction is such a spur, the two
    longest stay, so no piece disappears. This is the command's ``--prune``.

    Parameters
    ----------
    skeleton : array_like, 2-D
        A skeleton, rows first, such as `thin` returns; any dtype and layout `thin` takes, a
        nonzero element being a skeleton cell.
    length : float
        The shortest spur kept, in pixels, counting 1 for a side step and √2 for a diagonal
        one. At 0 nothing is pruned.

    Returns
    -------
    pruned : ndarray of bool
        A new array of the skeleton's shape: the minimal skeleton (see `analyze`) without the
        spurs, True where it remains.

    Raises
    ------
    ValueError
        If the array is not 2-D, or `length` is negative or not a number.
    TypeError
        If the array's dtype is not bool, integer or floating point.

    Notes
    -----
    The GIL is released while pruning.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> tee = np.zeros((5, 12), bool)
    >>> tee[3, 1:11] = True
    >>> tee[1:3, 5] = True   # a spur
    >>> skeletonizer.prune(tee, 3).astype(int)
    array([[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
           [0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0],
           [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]])
    """
    array = _picture("prune", skeleton, " (prune each picture of a stack on its own)")
    length = float(length)
    if not length >= 0:
        raise ValueError(f"prune expects a spur length of 0 or more pixels, got {length}")
    return _core.prune(array, length)


class FileResult(NamedTuple):
    """What `skeletonize_file` did with one picture."""

    pixels: int
    """Pixels of the picture, every page counted."""
    outputs: list[str]
    """The files written: one per page."""
    warnings: list[str]
    """Pages that had no shape pixel, in words."""


def skeletonize_file(
    src: str | os.PathLike[str], dst: str | os.PathLike[str], **options: Any
) -> FileResult:
    """Skeletonize one picture file, as the ``skeletonize`` command does.

    Parameters
    ----------
    src : path-like
        The picture, its format recognised from its content: BMP, PNG, TIFF, GIF, WebP, PNM,
        JPEG, icons and metafiles. Every page of a TIFF is a picture of its own.
    dst : path-like
        The result. Further pages go to ``name-p2.ext`` and so on. An existing file is replaced
        only once the new one is complete.
    **options
        The command's options for one picture: see Other Parameters.

    Returns
    -------
    FileResult
        The picture's pixels, the files written and a warning for each page without shapes
        (also issued as a `UserWarning`).

    Other Parameters
    ----------------
    threshold : int or "otsu", optional
        The shapes are the pixels whose grey value is at least this (0 to 255); at 255, the
        default, only exactly white pixels, as in the window. ``"otsu"`` takes it from the
        picture's grey histogram.
    invert : bool, optional
        The shapes are the pixels the threshold leaves out: dark ink on light paper. A scan
        usually needs ``invert=True, threshold="otsu"``.
    style : {"red", "mask", "overlay"}, optional
        Red on black as the window draws it, white on black in one bit per pixel, or red over
        the source picture.
    format : str, optional
        The result's format, ``"bmp"``, ``"png"`` or ``"tiff"``; by default `dst`'s extension
        decides, else BMP.
    threads : int, optional
        Threads thinning the picture, 1 to 1024; by default every core. The result is the same
        for any number.

    Raises
    ------
    OSError
        If `src` cannot be read or a result cannot be written.
    ValueError
        If `src` is not a valid picture, or an option's value is out of range.
    TypeError
        For an unknown option or a value of the wrong type.

    Notes
    -----
    Nothing is written for a picture that fails; pages written before a failing page stay. The
    GIL is released while the file is read, thinned and written. Reading picture files loads
    Qt; `thin` does not.

    Examples
    --------
    >>> import skeletonizer
    >>> skeletonizer.skeletonize_file("scan.jpg", "scan.png", invert=True,
    ...                               threshold="otsu")  # doctest: +SKIP
    FileResult(pixels=5038848, outputs=['scan.png'], warnings=[])
    """
    result = _skeletonize_file(src, dst, options)
    for warning in result.warnings:
        warnings.warn(f"{os.fsdecode(src)}: {warning}", UserWarning, stacklevel=2)
    return result


def _skeletonize_file(
    src: str | os.PathLike[str], dst: str | os.PathLike[str], options: dict[str, Any]
) -> FileResult:
    from . import _files  # Qt is loaded only for files

    return FileResult(*_files.skeletonize_file(os.fsdecode(src), os.fsdecode(dst), options))
