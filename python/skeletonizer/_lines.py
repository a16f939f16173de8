"""A skeleton's branches as lines and as a graph."""

from __future__ import annotations

from typing import Any, NamedTuple

import numpy as np
import numpy.typing as npt

from . import _core, _picture

_NODE_KINDS = ("end", "junction")


class Line(NamedTuple):
    """One branch or isolated loop of a skeleton, as `lines` gives it."""

    points: npt.NDArray[np.float64]
    """N x 2: the (x, y) of each point, x the column and y the row of a cell."""
    kind: str
    """``"branch"``, or ``"loop"`` for an isolated loop, whose last point is its first."""
    length: float
    """Along the cells, before any simplification: 1 a side step, √2 a diagonal one."""
    component: int
    """The 8-connected piece, numbered from 1 as `analyze` numbers them."""
    source: int
    """The node it starts at, as `graph` numbers nodes; -1 for a loop."""
    target: int
    """The node it ends at; -1 for a loop."""


def _columns(function, skeleton, simplify, smooth, spacing):
    array = _picture(function, skeleton, f" ({function} each picture of a stack on its own)")
    if spacing is not None:
        spacing = tuple(float(s) for s in spacing)
        if len(spacing) != 2 or not all(s > 0 and np.isfinite(s) for s in spacing):
            raise ValueError(f"spacing must be two positive numbers (rows, columns), got {spacing}")
    simplify = float(simplify)
    if not simplify >= 0:
        raise ValueError(f"simplify must be a tolerance of 0 or more pixels, got {simplify}")
    columns = _core.lines(array, simplify, bool(smooth), spacing)
    # The engine places a cell's centre at + 0.5; arrays index cells by their centres.
    columns["node_xy"] -= 0.5
    columns["points"] -= 0.5
    return columns


def lines(skeleton: npt.ArrayLike, simplify: float = 0.0, smooth: bool = False) -> list[Line]:
    """The branches and isolated loops of a skeleton as polylines.

    Parameters
    ----------
    skeleton : array_like, 2-D
        A skeleton, such as `thin` returns; any array `analyze` takes.
    simplify : float, optional
        A tolerance in pixels: each line keeps only the points it needs so that no cell's centre
        lies farther than this from it (Douglas-Peucker), its ends always kept. 0, the default,
        keeps every cell.
    smooth : bool, optional
        Move each point but a branch's ends towards where its neighbours along the line say the
        line runs, never more than half a pixel from its cell's centre: the staircases of a
        slanted line become a slope. Simplification then works on the smoothed line.

    Returns
    -------
    list of Line
        The branches as `analyze` lists them, then the isolated loops. A branch runs from its
        first node to its last through the centres of its cells; a junction of several cells is
        met at their centre (the tee below meets at the centre of its four junction cells).

    Raises
    ------
    ValueError
        If the array is not 2-D, or `simplify` is negative or not a number.
    TypeError
        If its dtype is not bool, integer or floating point.

    Warns
    -----
    UserWarning
        If `skeleton` was never thinned: it is thinned first (see `analyze`).

    Notes
    -----
    Coordinates are (x, y) = (column, row), where matplotlib's ``imshow`` draws the cell. The
    GIL is released while the lines are traced.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> tee = np.zeros((5, 12), bool)
    >>> tee[3, 1:11] = True
    >>> tee[1:3, 5] = True
    >>> for line in skeletonizer.lines(tee, simplify=0.5):
    ...     print(line.kind, line.length, line.points.tolist())
    branch 1.0 [[5.0, 1.0], [5.0, 2.75]]
    branch 3.0 [[5.0, 2.75], [1.0, 3.0]]
    branch 4.0 [[5.0, 2.75], [10.0, 3.0]]
    """
    return _lines_of(_columns("lines", skeleton, simplify, smooth, None))


def _lines_of(columns) -> list[Line]:
    starts = columns["line_starts"]
    return [
        Line(columns["points"][starts[i] : starts[i + 1]],
             "loop" if columns["line_from"][i] < 0 else "branch",
             float(columns["line_length"][i]), int(columns["line_component"][i]),
             int(columns["line_from"][i]), int(columns["line_to"][i]))
        for i in range(len(starts) - 1)
    ]


def graph(skeleton: npt.ArrayLike, spacing: tuple[float, float] | None = None) -> Any:
    """A skeleton as a graph of its end points, junctions and the branches between them.

    Parameters
    ----------
    skeleton : array_like, 2-D
        A skeleton, such as `thin` returns; any array `analyze` takes.
    spacing : (float, float), optional
        The size of a cell along the rows and along the columns, in any unit: positions and
        lengths are then in that unit. By default a cell is 1 by 1.

    Returns
    -------
    networkx.MultiGraph
        A node per end point and junction, with ``pos`` (x, y), ``kind`` (``"end"`` or
        ``"junction"``) and ``component``, numbered as the lines' ``source`` and ``target``;
        an edge per branch, with ``length`` and ``path`` (N x 2, the (x, y) of each point, from
        the edge's first node to its second). An isolated loop, which has neither, is a node
        of kind ``"loop"`` at its first cell with an edge back to itself. Two branches between
        the same junctions are two edges.

    Raises
    ------
    ValueError
        If the array is not 2-D or `spacing` is not two positive numbers.
    TypeError
        If its dtype is not bool, integer or floating point.

    Warns
    -----
    UserWarning
        If `skeleton` was never thinned: it is thinned first (see `analyze`).

    Notes
    -----
    Needs networkx. ``G.number_of_edges()`` is `analyze`'s ``branches`` plus its
    ``isolated_loops``; without a spacing, the edges' lengths are its branch lengths. The GIL
    is released while the graph is traced.

    Examples
    --------
    >>> import numpy as np
    >>> import skeletonizer
    >>> tee = np.zeros((5, 12), bool)
    >>> tee[3, 1:11] = True
    >>> tee[1:3, 5] = True
    >>> G = skeletonizer.graph(tee)
    >>> sorted(d for _, d in G.degree())
    [1, 1, 1, 3]
    >>> sum(length for _, _, length in G.edges(data="length"))
    8.0
    """
    import networkx as nx

    columns = _columns("graph", skeleton, 0.0, False, spacing)
    scale = np.array([1.0, 1.0]) if spacing is None else np.array(spacing[::-1], float)
    G = nx.MultiGraph()
    for node, (xy, kind, component) in enumerate(
        zip(columns["node_xy"] * scale, columns["node_kind"], columns["node_component"])
    ):
        G.add_node(node, pos=tuple(xy.tolist()), kind=_NODE_KINDS[kind], component=int(component))
    loops = len(G)
    for line in _lines_of(columns):
        path = line.points * scale
        source, target = line.source, line.target
        if line.kind == "loop":
            source = target = loops
            G.add_node(loops, pos=tuple(path[0].tolist()), kind="loop", component=line.component)
            loops += 1
        G.add_edge(source, target, length=line.length, path=path)
    return G
