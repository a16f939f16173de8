import math

import networkx as nx
import numpy as np
import pytest
from conftest import random_masks

import skeletonizer


def skeletons():
    for mask in random_masks(seed=21):
        yield skeletonizer.thin(mask)
    ring = np.zeros((9, 9), bool)
    ring[2, 3:6] = ring[6, 3:6] = ring[3:6, 2] = ring[3:6, 6] = True
    yield ring


def test_the_graph_agrees_with_the_figures():
    for skeleton in skeletons():
        figures, branches = skeletonizer.analyze(skeleton)
        G = skeletonizer.graph(skeleton)
        kinds = [kind for _, kind in G.nodes(data="kind")]
        assert kinds.count("end") == figures["endpoints"]
        assert kinds.count("junction") == figures["junctions"]
        assert kinds.count("loop") == figures["isolated_loops"]
        assert G.number_of_edges() == figures["branches"] + figures["isolated_loops"]
        assert sorted(line.component for line in skeletonizer.lines(skeleton)) == sorted(
            branches.component)
        lengths = sorted(length for _, _, length in G.edges(data="length"))
        assert lengths == pytest.approx(sorted(branches.length), abs=1e-12)
        # Loops independent of each other: edges - nodes + pieces.
        assert (G.number_of_edges() - len(G) + nx.number_connected_components(G)
                == figures["loops"])
        for u, v, path in G.edges(data="path"):
            ends = {tuple(path[0]), tuple(path[-1])}
            assert ends == {G.nodes[u]["pos"], G.nodes[v]["pos"]}


def test_spacing_scales_positions_and_lengths():
    bars = np.zeros((9, 8), bool)
    bars[1, 1:7] = True  # 5 steps along a row
    bars[3:8, 5] = True  # 4 steps down a column
    plain = skeletonizer.graph(bars)
    scaled = skeletonizer.graph(bars, spacing=(2.0, 3.0))
    assert sorted(l for *_, l in plain.edges(data="length")) == [4.0, 5.0]
    assert sorted(l for *_, l in scaled.edges(data="length")) == [4 * 2.0, 5 * 3.0]
    assert sorted(p for _, p in scaled.nodes(data="pos")) == [
        (3.0, 2.0), (15.0, 6.0), (15.0, 14.0), (18.0, 2.0)]
    # A cell of 1 by 1 gives the lengths analyze gives.
    for skeleton in skeletons():
        unit = skeletonizer.graph(skeleton, spacing=(1, 1))
        assert sorted(l for *_, l in unit.edges(data="length")) == pytest.approx(
            sorted(l for *_, l in skeletonizer.graph(skeleton).edges(data="length")), abs=1e-9)


def test_smoothed_lines_stay_within_half_a_cell_and_keep_their_figures():
    for skeleton in skeletons():
        for whole, smooth in zip(skeletonizer.lines(skeleton),
                                 skeletonizer.lines(skeleton, smooth=True)):
            assert whole._replace(points=None) == smooth._replace(points=None)
            assert np.all(np.hypot(*(smooth.points - whole.points).T) <= 0.5 + 1e-12)


def test_lines_follow_the_cells_and_simplify_within_the_tolerance():
    for skeleton in skeletons():
        traced = skeletonizer.lines(skeleton)
        simple = skeletonizer.lines(skeleton, simplify=1.0)
        assert len(traced) == len(simple)
        for whole, kept in zip(traced, simple):
            assert whole._replace(points=None) == kept._replace(points=None)
            np.testing.assert_array_equal(kept.points[[0, -1]], whole.points[[0, -1]])
            assert len(kept.points) <= len(whole.points)
            if whole.kind == "loop":
                np.testing.assert_array_equal(whole.points[0], whole.points[-1])
            # Cells lie on the line: inner points are cell centres, whole numbers.
            assert np.all(whole.points[1:-1] == np.round(whole.points[1:-1]))
    straight = np.zeros((3, 20), bool)
    straight[1, 2:18] = True
    (line,) = skeletonizer.lines(straight, simplify=0.1)
    assert line.points.tolist() == [[2.0, 1.0], [17.0, 1.0]] and line.length == 15.0
    (line,) = skeletonizer.lines(straight, simplify=0.1, smooth=True)
    assert line.points.tolist() == [[2.0, 1.0], [17.0, 1.0]] and line.length == 15.0


@pytest.mark.parametrize("call, message", [
    (lambda: skeletonizer.lines(np.zeros((3, 3)), simplify=-1), "simplify must be"),
    (lambda: skeletonizer.lines(np.zeros((3, 3)), simplify=math.nan), "simplify must be"),
    (lambda: skeletonizer.graph(np.zeros((3, 3)), spacing=(1, 0)), "spacing must be"),
    (lambda: skeletonizer.graph(np.zeros((3, 3)), spacing=(1, 2, 3)), "spacing must be"),
    (lambda: skeletonizer.graph(np.zeros((2, 3, 3))), "2-D picture"),
])
def test_bad_arguments_are_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call()
