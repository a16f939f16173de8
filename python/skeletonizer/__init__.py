"""Thinning of 2-D pictures and 3-D volumes to lines, on numpy arrays, and measuring the lines.

Every nonzero element is part of a shape. Pictures are thinned by a two-subiteration parallel
thinning until a pass removes nothing; the result is the skeleton the desktop program and the
``skeletonize`` command draw, cell for cell. Volumes are thinned by the directional thinning of
Lee, Kashyap and Chu (1994), voxel for voxel as scikit-image's ``skeletonize_3d`` thins them. `analyze` counts and measures a skeleton's end
points, junctions, branches and loops, and `prune` removes its short spurs, as the command's
``--stats``, ``--branches`` and ``--prune`` do.
"""

from __future__ import annotations

import os
import warnings
from typing import Any, Callable, Literal, NamedTuple, overload

import numpy as np
import numpy.typing as npt

from . import _core

__all__ = ["FileResult", "Line", "analyze", "graph", "lines", "prune", "skeletonize_file", "thin"]
__version__: str = _core.__version__


@overload
def thin(
    image: npt.ArrayLike, *, return_passes: Literal[False] = ..., keep_pieces: bool = ...,
    threads: int | None = ...,
) -> npt.NDArray[np.bool_]: ...
@overload
def thin(
    image: npt.ArrayLike, *, return_passes: Literal[True], keep_pieces: bool = ...,
    threads: int | None = ...,
) -> tuple[npt.NDArray[np.bool_], list[int]]: ...


def thin(image, *, return_passes=False, keep_pieces=False, threads=None):
    """Thin every shape of a picture or a volume to lines one element wide.

    A 2-D picture is thinned by the two-subiteration parallel thinning of the desktop program
    and the ``skeletonize`` command, cell for cell as they thin it. A 3-D volume is thinned by
    the directional thinning of Lee, Kashyap and Chu (1994): each iteration takes the six
    faces' directions in turn and removes the border voxels that are neither end points nor
    needed to keep the shapes' 26-connected pieces, tunnels and cavities, one by one; the
    result is voxel for voxel that of scikit-image's ``skeletonize_3d``. Both run until nothing
    more can be removed.

    Parameters
    ----------
    image : array_like, 2-D or 3-D
        The picture, rows first, or the volume, planes first, then rows. Any bool, integer or
        floating-point dtype, in any memory layout (C or Fortran order, strided views); a
        nonzero element (NaN included) is part of a shape. Elements outside the array count as
        background, and so do the masked elements of a `numpy.ma.MaskedArray`.
    return_passes : bool, optional
        Also return how many elements each thinning pass removed; for a volume, each
        iteration of six directions.
    keep_pieces : bool, optional
        Pictures only. The rule erases some small pieces entirely: a lone 2 x 2 block, the dot
        of an "i". With ``keep_pieces=True`` every 8-connected piece left without a cell keeps
        one: the cell nearest the piece's centre of mass, ties going to the upper row, then the
        left column. The passes counted are the rule's own.
    threads : int, optional
        Threads thinning a large picture or volume, 1 to 1024; by default every core. The
        result is the same for any number.

    Returns
    -------
    skeleton : ndarray of bool
        A new array of the input's shape, True where the skeleton remains.
    passes : list of int
        Only with ``return_passes=True``: the count removed by each pass (iteration, for a
        volume), in order, ending with the one that removed nothing.

    Raises
    ------
    ValueError
        If the array is neither 2-D nor 3-D, `keep_pieces` is asked for a volume or `threads`
        is out of range.
    TypeError
        If its dtype is not bool, integer or floating point.

    Notes
    -----
    The GIL is released while thinning, so threads thin several pictures in parallel. A large
    volume is thinned on every core, with the same result as on one.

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

    A volume keeps the voxels that carry its shape's line:

    >>> rod = np.zeros((5, 5, 9), bool)
    >>> rod[1:4, 1:4, 1:8] = True
    >>> np.argwhere(skeletonizer.thin(rod))[:, 2]
    array([2, 3, 4, 5, 6])
    """
    array = _picture("thin", image, dimensions=(2, 3))
    if threads is not None and not 1 <= threads <= 1024:
        raise ValueError(f"threads must be 1 to 1024, not {threads!r}")
    sharing = {} if threads is None else {"threads": int(threads)}
    if array.ndim == 3:
        if keep_pieces:
            raise ValueError("thin keeps erased pieces of 2-D pictures only (keep_pieces=True)")
        return _core.thin_volume(array, return_passes, **sharing)
    return _core.thin(array, return_passes, bool(keep_pieces), **sharing)


def _picture(
    function: str, image: npt.ArrayLike, stack_hint: str = "", dimensions: tuple[int, ...] = (2,)
) -> np.ndarray:
    """The array the engine reads: of one of the given dimensionalities and of a native bool,
    integer or float dtype it can test.

    Masked elements are background: a mask says the data there is not to be trusted, and
    dropping it silently would thin what the caller excluded.
    """
    if isinstance(image, (str, bytes, os.PathLike)):
        raise TypeError(
            f"{function} takes a picture as an array, not a file name ({image!r}): read the file"
            " first, or use skeletonizer.skeletonize_file to skeletonize it from file to file"
        )
    mask = np.ma.getmask(image) if isinstance(image, np.ma.MaskedArray) else np.ma.nomask
    array = np.asarray(np.ma.getdata(image))
    if array.ndim not in dimensions:
        volumes = " or a 3-D volume (planes, rows, columns)" if 3 in dimensions else ""
        raise ValueError(
            f"{function} expects a 2-D picture (rows, columns){volumes}, got an array of shape"
            f" {array.shape}" + (stack_hint if array.ndim == 3 else "")
        )
    if array.dtype.kind not in "biuf":
        raise TypeError(
            f"{function} expects a bool, integer or floating-point array, got dtype {array.dtype}"
        )
    if mask is not np.ma.nomask:
        array = (array != 0) & ~mask
    elif array.dtype.itemsize not in (1, 2, 4, 8):  # long double: no native width to test bits in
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

_VOLUME_BRANCH_DTYPE = np.dtype([
    ("component", np.int64), ("branch", np.int64),
    ("from_kind", "U8"), ("from_x", np.int64), ("from_y", np.int64), ("from_z", np.int64),
    ("to_kind", "U8"), ("to_x", np.int64), ("to_y", np.int64), ("to_z", np.int64),
    ("length", np.float64),
])

_KINDS = np.array(["end", "junction", "cycle"], "U8")


def _spacing(function: str, spacing: Any, array: np.ndarray) -> tuple[float, float, float]:
    """A volume's voxel size as (planes, rows, columns); pictures take none."""
    if array.ndim == 2:
        if spacing is not None:
            raise ValueError(
                f"{function} takes spacing= for volumes; a picture is measured in pixels"
                " (graph(skeleton, spacing=...) scales a picture's lengths)"
            )
        return (1.0, 1.0, 1.0)
    if spacing is None:
        return (1.0, 1.0, 1.0)
    try:
        values = tuple(float(value) for value in spacing)
    except (TypeError, ValueError):
        values = ()
    if len(values) != 3 or not all(0 < value < float("inf") for value in values):
        raise ValueError(
            f"spacing must be three positive numbers (planes, rows, columns), not {spacing!r}"
        )
    return values  # type: ignore[return-value]


def analyze(
    skeleton: npt.ArrayLike, *, spacing: tuple[float, float, float] | None = None
) -> tuple[dict[str, int | float], np.recarray]:
    """Count and measure the end points, junctions, branches and loops of a skeleton.

    A picture's skeleton is first made minimal: the staircase corners that thinning leaves on slanted
    lines, which no 8-connection needs, are dropped, so that only true branchings count as
    junctions. End points have one neighbour; junctions are where three or more branches meet,
    touching junction cells being one junction; branches run between them. A closed loop with
    neither is an isolated loop. Loops are counted as the graph's independent cycles: per piece,
    branches - (end points + junctions) + 1, and 1 for each isolated loop; so a ring with a tail
    has one loop, a figure eight or a theta two, a tree none.

    A volume's skeleton is measured as it is, under 26-adjacency: voxels with one neighbour of
    their 26 are end points, with three or more junction voxels, touching ones one junction, and
    a junction that only two branch ends meet joins them into one branch. Lengths are in the
    unit of `spacing`, each step the length of its offset scaled by it; a cube's wire frame has
    8 junctions, 12 branches and 5 loops.

    Parameters
    ----------
    skeleton : array_like, 2-D or 3-D
        A skeleton, rows first, or planes first for a volume, such as `thin` returns; any dtype
        and layout `thin` takes, a nonzero element being a skeleton cell.
    spacing : sequence of 3 floats, optional
        Volumes only: a voxel's size along planes, rows and columns, each above 0; by default
        1 each.

    Returns
    -------
    figures : dict
        The command's ``--stats`` row: ``components`` (8-connected pieces; 26-connected in a
        volume), ``endpoints``,
        ``junctions``, ``branches``, ``loops`` (independent loops, isolated ones included),
        ``isolated_loops`` (int each) and ``length`` (float), the length of every branch and
        isolated loop, counting 1 for a side step and √2 for a diagonal one.
    branches : numpy.recarray
        The command's ``--branches`` rows, one per branch and then one per isolated loop, with
        the fields ``component`` and ``branch`` (numbered from 1),
        ``from_kind`` and ``to_kind`` (``"end"``, ``"junction"`` or, for an isolated loop,
        ``"cycle"``), ``from_x``, ``from_y``, ``to_x`` and ``to_y`` (column and row of a cell
        of each end; an isolated loop's first cell twice), and ``length``; a volume's also
        ``from_z`` and ``to_z``, the plane.

    Raises
    ------
    ValueError
        If the array is neither 2-D nor 3-D, or `spacing` is given for a picture or is not three
        positive numbers.
    TypeError
        If its dtype is not bool, integer or floating point.

    See Also
    --------
    prune : remove short spurs first.

    Warns
    -----
    UserWarning
        If `skeleton` is a mask that was never thinned: it is thinned first, as `thin` would,
        and measured then, so that blocks are not counted as tangles of junctions. A volume
        counts as never thinned when a thinning iteration would still remove voxels from it.

    Notes
    -----
    A mask counts as never thinned when a thinning pass of either kind would still remove
    cells from it and it has staircase corners that its minimal form would drop, as a
    thresholded picture has. What `thin` and `prune` return is always measured as it is,
    although thinning, which stops at the first pass that removes nothing, can leave small
    blocks that another pass of the other kind would thin. Shapes with no staircase corner,
    such as plain rectangles, are not recognised: thin them first. The GIL is released while
    analysing.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> tee = np.zeros((5, 12), bool)
    >>> tee[3, 1:11] = True
    >>> tee[1:3, 5] = True
    >>> figures, branches = skeletonizer.analyze(tee)
    >>> figures  # doctest: +NORMALIZE_WHITESPACE
    {'components': 1, 'endpoints': 3, 'junctions': 1, 'branches': 3, 'loops': 0,
     'isolated_loops': 0, 'length': 8.0}
    >>> for row in branches:
    ...     print(row.from_kind, row.from_x, row.from_y, row.to_kind, row.to_x, row.to_y, row.length)
    end 5 1 junction 5 2 1.0
    junction 5 2 end 1 3 3.0
    junction 5 2 end 10 3 4.0

    A volume's skeleton, its planes 2.5 apart and its voxels 0.5 wide:

    >>> rod = np.zeros((5, 5, 9), bool)
    >>> rod[1:4, 1:4, 1:8] = True
    >>> figures, branches = skeletonizer.analyze(skeletonizer.thin(rod), spacing=(2.5, 0.5, 0.5))
    >>> figures["endpoints"], figures["branches"], figures["length"]
    (2, 1, 2.0)
    >>> print(branches.from_x[0], branches.from_y[0], branches.from_z[0])
    2 2 2
    """
    array = _picture("analyze", skeleton, dimensions=(2, 3))
    scale = _spacing("analyze", spacing, array)
    if array.ndim == 3:
        figures, columns = _core.analyze_volume(array, scale)
        table = np.recarray(len(columns["length"]), _VOLUME_BRANCH_DTYPE)
    else:
        figures, columns = _core.analyze(array)
        table = np.recarray(len(columns["length"]), _BRANCH_DTYPE)
    table["branch"] = np.arange(1, len(table) + 1)
    for name, column in columns.items():
        table[name] = _KINDS[column] if name.endswith("_kind") else column
    return figures, table


def prune(
    skeleton: npt.ArrayLike, length: float, *, spacing: tuple[float, float, float] | None = None
) -> npt.NDArray[np.bool_]:
    """Remove the short spurs of a skeleton.

    Again and again, every branch shorter than `length` that runs from an end point to a
    junction is removed, unless it is the whole of its piece, and a junction left with two
    branches joins them into one. Where every branch at a junction is such a spur, the two
    longest stay, so no piece disappears. This is the command's ``--prune``. A picture's
    branches are those of its minimal skeleton under 8-adjacency, a volume's those of the
    skeleton itself under 26-adjacency (see `analyze`); in a volume the junction voxels that
    only a removed spur needed go with it.

    Parameters
    ----------
    skeleton : array_like, 2-D or 3-D
        A skeleton, rows first, or planes first for a volume, such as `thin` returns; any dtype
        and layout `thin` takes, a nonzero element being a skeleton cell.
    length : float
        The shortest spur kept, in pixels, counting 1 for a side step and √2 for a diagonal
        one; for a volume in the unit of `spacing`. At 0 nothing is pruned.
    spacing : sequence of 3 floats, optional
        Volumes only: a voxel's size along planes, rows and columns, each above 0; by default
        1 each.

    Returns
    -------
    pruned : ndarray of bool
        A new array of the skeleton's shape: the minimal skeleton (see `analyze`) without the
        spurs, True where it remains; for a volume, the skeleton without them.

    Raises
    ------
    ValueError
        If the array is neither 2-D nor 3-D, `length` is negative or not a number, or `spacing`
        is given for a picture or is not three positive numbers.
    TypeError
        If the array's dtype is not bool, integer or floating point.

    Warns
    -----
    UserWarning
        If `skeleton` is a mask that was never thinned (see `analyze`): it is thinned first.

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
    array = _picture("prune", skeleton, dimensions=(2, 3))
    scale = _spacing("prune", spacing, array)
    length = float(length)
    if not length >= 0:
        raise ValueError(f"prune expects a spur length of 0 or more pixels, got {length}")
    if array.ndim == 3:
        return _core.prune_volume(array, length, scale)
    return _core.prune(array, length)


class FileResult(NamedTuple):
    """What `skeletonize_file` did with one picture."""

    pixels: int
    """Pixels of the picture, every page counted."""
    outputs: list[str]
    """The files written: one per page."""
    warnings: list[str]
    """What the caller should know, in words: pages without shapes, grey pictures, erased
    pieces, a cut file kept."""
    figures: list[dict[str, int | float]] = []
    """With ``stats=True``: each page's figures as `analyze` gives them, with
    ``erased_pieces``, the pieces the thinning erased entirely."""
    branches: list[np.recarray] = []
    """With ``branches=True``: each page's branch table as `analyze` gives it."""


def skeletonize_file(
    src: str | os.PathLike[str],
    dst: str | os.PathLike[str],
    *,
    threshold: int | Literal["otsu"] = 255,
    invert: bool = False,
    style: Literal["red", "mask", "overlay"] = "red",
    format: str | None = None,
    threads: int | None = None,
    prune: float = 0.0,
    keep_pieces: bool = False,
    stats: bool = False,
    branches: bool = False,
    max_pixels: int = 2**32,
    max_pages: int = 1000,
    max_memory: int = 1024,
    allow_truncated: bool = False,
    progress: Callable[[str, int, int], object] | None = None,
) -> FileResult:
    """Skeletonize one picture file, as the ``skeletonize`` command does.

    Parameters
    ----------
    src : path-like
        The picture, its format recognised from its content: BMP, PNG, TIFF, GIF, WebP, PNM,
        JPEG, icons and metafiles. Every page of a TIFF is a picture of its own.
    dst : path-like
        The result. Further pages go to ``name-p2.ext`` and so on. An existing file is replaced
        only once the new one is complete. An existing folder, or a path ending with a
        separator, takes the result named after `src` with the format's extension.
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
    prune : float, optional
        Remove spurs shorter than this many pixels before drawing and measuring, as `prune`
        does; 0, the default, draws the thinned skeleton.
    keep_pieces : bool, optional
        Keep one cell of each piece the thinning erases entirely, as `thin` does.
    stats : bool, optional
        Measure each page's skeleton into `FileResult.figures`.
    branches : bool, optional
        List each page's branches into `FileResult.branches`.
    max_pixels : int, optional
        A page of more pixels than this is refused before it is decoded, so that a small file
        that claims or decompresses to a huge picture cannot exhaust memory.
    max_pages : int, optional
        A picture of more pages than this is refused.
    max_memory : int, optional
        A picture that is decoded whole (formats other than BMP, PNG, JPEG and TIFF rows) is
        refused before it is decoded if its pixels would take more MiB than this.
    allow_truncated : bool, optional
        Skeletonize what can be read of a file that ends before its data does, with a warning;
        by default such a file raises `ValueError`, as a picture with parts missing would
        give a wrong skeleton.
    progress : callable, optional
        Called as ``progress(phase, done, total)`` while a page is worked on, in the calling
        thread: ``"reading"`` and ``"writing"`` count rows of `total`, ``"thinning"`` counts
        passes (`total` 0), and ``"analysing"`` (with `stats`, `branches` or `prune`) is told
        once as it starts. Each phase's first and last step are told and, between them, a few
        a second; each page of a TIFF goes through the phases again, and the last call is the
        last page's ``("writing", total, total)``. An exception it raises ends the picture,
        writing nothing for its page.

    Returns
    -------
    FileResult
        The picture's pixels, the files written, the warnings (each also issued as a
        `UserWarning`) and, when asked for, the figures and branch tables.

    Raises
    ------
    OSError
        If `src` cannot be read or a result cannot be written.
    ValueError
        If `src` is not a valid picture or is past a limit, or an option's value is out of
        range.
    TypeError
        For a value of the wrong type.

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
    FileResult(pixels=5038848, outputs=['scan.png'], warnings=[], figures=[], branches=[])
    """
    options: dict[str, Any] = dict(
        threshold=threshold, invert=invert, style=style, prune=prune, keep_pieces=keep_pieces,
        stats=stats, branches=branches, max_pixels=max_pixels, max_pages=max_pages,
        max_memory=max_memory, allow_truncated=allow_truncated,
    )
    if format is not None:
        options["format"] = format
    if threads is not None:
        options["threads"] = threads
    if os.path.isdir(src):
        raise IsADirectoryError(
            f"{os.fsdecode(src)} is a folder: skeletonize_file takes one picture; pass the"
            " pictures of a folder to skeletonizer.dask.skeletonize_files"
        )
    destination = os.fsdecode(dst)
    if os.path.isdir(destination) or destination.endswith(os.sep):
        stem = os.path.splitext(os.path.basename(os.fsdecode(src)))[0]
        destination = os.path.join(destination, f"{stem}.{(format or 'bmp').lower()}")
    result = _skeletonize_file(src, destination, options, progress)
    for warning in result.warnings:
        warnings.warn(f"{os.fsdecode(src)}: {warning}", UserWarning, stacklevel=2)
    return result


def _branch_table(rows: list[tuple]) -> np.recarray:
    """A branch table as `analyze` returns it, from the file pipeline's rows."""
    table = np.recarray(len(rows), _BRANCH_DTYPE)
    table["branch"] = np.arange(1, len(rows) + 1)
    names = ("component", "from_kind", "from_x", "from_y", "to_kind", "to_x", "to_y", "length")
    for index, name in enumerate(names):
        table[name] = [row[index] for row in rows]
    return table


def _skeletonize_file(
    src: str | os.PathLike[str],
    dst: str | os.PathLike[str],
    options: dict[str, Any],
    progress: Callable[[str, int, int], object] | None = None,
) -> FileResult:
    from . import _files  # Qt is loaded only for files

    pixels, written, notes, pages = _files.skeletonize_file(
        os.fsencode(src), os.fsencode(dst), options, progress
    )
    outputs = [os.fsdecode(path) for path in written]
    figures = [page for page, _ in pages] if options.get("stats") else []
    tables = [_branch_table(rows) for _, rows in pages] if options.get("branches") else []
    return FileResult(pixels, outputs, notes, figures, tables)


# Last: they build on the above.
from ._lines import Line, graph, lines  # noqa: E402
