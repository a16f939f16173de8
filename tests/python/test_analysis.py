import csv
import functools
import math
import subprocess

import numpy as np
import pytest
from conftest import overlaps_in_two_threads, random_masks, write_bmp

import skeletonizer


def stroke(picture: np.ndarray, a: tuple[float, float], b: tuple[float, float], radius: float):
    """Sets every cell whose centre lies within radius of the segment a-b, (x, y) each."""
    y, x = np.mgrid[: picture.shape[0], : picture.shape[1]] + 0.5
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = np.clip(((x - a[0]) * dx + (y - a[1]) * dy) / max(dx * dx + dy * dy, 1e-9), 0, 1)
    picture |= (x - a[0] - t * dx) ** 2 + (y - a[1] - t * dy) ** 2 <= radius * radius


def diagonal_stroke():
    picture = np.zeros((180, 200), bool)
    stroke(picture, (20, 20), (180, 160), 4.5)  # 9 wide, slope 7/8
    return picture


def plus():
    picture = np.zeros((160, 160), bool)
    picture[72:87, 20:140] = picture[20:140, 72:87] = True
    return picture


def tee():
    picture = np.zeros((160, 160), bool)
    picture[20:35, 20:140] = picture[20:140, 72:87] = True
    return picture


def ring():
    y, x = np.mgrid[:200, :200] + 0.5
    r = np.hypot(x - 100, y - 100)
    return (r >= 60) & (r <= 80)


def two_strokes_and_a_lone_pixel():
    picture = np.zeros((120, 200), bool)
    picture[10:19, 10:160] = True
    stroke(picture, (20, 40), (170, 100), 5)
    picture[110, 190] = True
    return picture


def ring_with_a_tail():
    y, x = np.mgrid[:200, :220] + 0.5
    r = np.hypot(x - 100, y - 100)
    picture = (r >= 40) & (r <= 56)
    picture[94:107, 150:200] = True
    return picture


def end_point_distance(branches):
    return math.hypot(branches.from_x[0] - branches.to_x[0], branches.from_y[0] - branches.to_y[0])


# picture, prune length (0: none), components, end points, junctions, branches, loops,
# isolated loops, and the length's reference with the share of it the length must lie in
FIXTURES = {
    "diagonal stroke": (diagonal_stroke, 0, (1, 2, 0, 1, 0, 0), end_point_distance, 1.0, 1.04),
    "plus": (plus, 5, (1, 4, 1, 4, 0, 0), None, 0, 0),
    "T": (tee, 5, (1, 3, 1, 3, 0, 0), None, 0, 0),
    "ring": (ring, 0, (1, 0, 0, 0, 1, 1), lambda _: 2 * math.pi * 70, 0.97, 1.08),
    "two strokes and a lone pixel":
        (two_strokes_and_a_lone_pixel, 5, (3, 4, 0, 2, 0, 0), None, 0, 0),
    # One loop, through the junction of its tail.
    "ring with a tail": (ring_with_a_tail, 0, (1, 1, 1, 2, 1, 0), None, 0, 0),
}
COUNTS = ["components", "endpoints", "junctions", "branches", "loops", "isolated_loops"]


def analysis(picture: np.ndarray, prune_length: float):
    skeleton = skeletonizer.thin(picture)
    return skeletonizer.analyze(skeletonizer.prune(skeleton, prune_length) if prune_length else skeleton)


@pytest.mark.parametrize("make, prune_length, counts, reference, low, high", FIXTURES.values(),
                         ids=FIXTURES.keys())
def test_pictures_with_known_figures(make, prune_length, counts, reference, low, high):
    figures, branches = analysis(make(), prune_length)
    assert [figures[key] for key in COUNTS] == list(counts)
    assert len(branches) == figures["branches"] + figures["isolated_loops"]
    assert figures["length"] == pytest.approx(branches.length.sum())
    if reference:
        assert low <= figures["length"] / reference(branches) <= high


def read_csv(path):
    with open(path, newline="") as table:
        return list(csv.DictReader(table))


@pytest.mark.parametrize("make, prune_length", [(f[0], f[1]) for f in FIXTURES.values()],
                         ids=FIXTURES.keys())
def test_same_tables_as_the_command_line(tmp_path, skeletonize_exe, make, prune_length):
    picture = make()
    write_bmp(tmp_path / "picture.bmp", picture)
    command = [skeletonize_exe, tmp_path / "picture.bmp", "-o", tmp_path / "out.bmp",
               "--stats", tmp_path / "stats.csv", "--branches", tmp_path / "branches.csv"]
    if prune_length:
        command += ["--prune", str(prune_length)]
    subprocess.run(command, check=True, capture_output=True)
    figures, branches = analysis(picture, prune_length)
    [stats] = read_csv(tmp_path / "stats.csv")
    assert [int(stats[key]) for key in COUNTS] == [figures[key] for key in COUNTS]
    assert float(stats["length"]) == pytest.approx(figures["length"], abs=5e-4)
    rows = read_csv(tmp_path / "branches.csv")
    assert len(rows) == len(branches)
    for row, branch in zip(rows, branches):
        for name in branches.dtype.names:
            if name == "length":
                assert float(row[name]) == pytest.approx(branch.length, abs=5e-4)
            else:
                assert row[name] == str(branch[name]), name


def test_pruning_keeps_a_piece_that_is_all_spurs_and_leaves_the_input_alone():
    skeleton = skeletonizer.thin(plus())
    before = skeleton.copy()
    pruned = skeletonizer.prune(skeleton, 1000)
    np.testing.assert_array_equal(skeleton, before)
    assert pruned.dtype == np.bool_ and pruned.shape == skeleton.shape
    figures, _ = skeletonizer.analyze(pruned)
    assert (figures["components"], figures["endpoints"], figures["junctions"]) == (1, 2, 0)


def test_pruning_nothing_gives_the_minimal_skeleton_analyze_measures():
    for mask in random_masks(seed=5):
        skeleton = skeletonizer.thin(mask)
        minimal = skeletonizer.prune(skeleton, 0)
        assert not (minimal & ~skeleton).any()
        assert skeletonizer.analyze(minimal)[0] == skeletonizer.analyze(skeleton)[0]
        np.testing.assert_array_equal(skeletonizer.prune(minimal, 0), minimal)


def thresholded_blobs(seed: int) -> np.ndarray:
    """A grey picture cut at a level, as masks from real pictures are: ragged edges."""
    rng = np.random.default_rng(seed)
    smooth = np.cumsum(np.cumsum(rng.standard_normal((90, 120)), 0), 1)
    return smooth > np.median(smooth)


def test_a_mask_that_is_not_a_skeleton_is_thinned_first_with_a_warning():
    for mask in [thresholded_blobs(1), thresholded_blobs(2), *random_masks(seed=9)[5::2]]:
        skeleton = skeletonizer.thin(mask)
        removed = int(mask.sum() - skeleton.sum())
        with pytest.warns(UserWarning, match=f"^analyze\\(\\) was given a mask that is not a "
                                             f"skeleton and thinned it first, removing {removed} "):
            figures, branches = skeletonizer.analyze(mask)
        assert figures == skeletonizer.analyze(skeleton)[0] and figures["branches"] > 0
        with pytest.warns(UserWarning, match="^prune\\(\\) was given"):
            pruned = skeletonizer.prune(mask, 5)
        np.testing.assert_array_equal(pruned, skeletonizer.prune(skeleton, 5))


def test_what_thin_and_prune_return_is_measured_as_it_is(recwarn):
    # Thinning stops at the first pass that removes nothing, so another pass of the other kind
    # could still remove cells from its result; pruning can leave cells either kind would.
    for mask in random_masks(seed=11):
        skeleton = skeletonizer.thin(mask)
        for minimal in (skeletonizer.prune(skeleton, 0), skeletonizer.prune(skeleton, 5)):
            skeletonizer.analyze(minimal)
            skeletonizer.prune(minimal, 3)
        skeletonizer.analyze(skeleton)
    assert not recwarn.list, [str(w.message) for w in recwarn.list]


@pytest.mark.parametrize("shape", [(0, 0), (0, 5), (4, 0), (3, 3)])
def test_empty_pictures(shape):
    figures, branches = skeletonizer.analyze(np.zeros(shape))
    assert figures == dict.fromkeys(COUNTS, 0) | {"length": 0.0}
    assert len(branches) == 0 and "from_kind" in branches.dtype.names
    assert skeletonizer.prune(np.zeros(shape), 5).shape == shape


LAYOUTS = {
    "Fortran order": lambda a: np.asfortranarray(a),
    "strided view": lambda a: np.repeat(np.repeat(a, 2, 0), 3, 1)[::2, ::3],
    "reversed view": lambda a: np.ascontiguousarray(a[::-1, ::-1])[::-1, ::-1],
}


@pytest.mark.parametrize("dtype", [np.uint8, np.int32, np.float32, ">f8", np.longdouble], ids=str)
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_dtype_and_layout_reads_like_its_bool_mask(dtype, layout):
    skeleton = skeletonizer.thin(two_strokes_and_a_lone_pixel())
    values = layout(np.where(skeleton, -7, 0).astype(dtype))
    figures, branches = skeletonizer.analyze(values)
    expected_figures, expected_branches = skeletonizer.analyze(skeleton)
    assert figures == expected_figures
    np.testing.assert_array_equal(branches, expected_branches)
    np.testing.assert_array_equal(skeletonizer.prune(values, 5), skeletonizer.prune(skeleton, 5))


@pytest.mark.parametrize("function", [skeletonizer.analyze,
                                      functools.partial(skeletonizer.prune, length=5)],
                         ids=["analyze", "prune"])
@pytest.mark.parametrize(
    "image, error, message",
    [
        (np.uint8(1), ValueError, r"2-D picture .* shape \(\)"),
        (np.zeros((2, 3, 4, 5)), ValueError, r"or a 3-D volume .* shape \(2, 3, 4, 5\)"),
        (np.zeros((3, 3), complex), TypeError, "floating-point array, got dtype complex128"),
    ],
    ids=["0-D", "4-D", "complex"],
)
def test_refuses_what_is_not_a_2d_numeric_picture_or_volume(function, image, error, message):
    with pytest.raises(error, match=message):
        function(image)


@pytest.mark.parametrize("length", [-1, float("nan")])
def test_refuses_a_prune_length_below_zero(length):
    with pytest.raises(ValueError, match="spur length of 0 or more pixels"):
        skeletonizer.prune(np.zeros((3, 3), bool), length)


@pytest.mark.parametrize("name", ["analyze", "prune"])
def test_threads_analyse_two_skeletons_at_once(name):
    function = getattr(skeletonizer, name)
    arguments = () if name == "analyze" else (10,)
    noise = np.random.default_rng(7).random((2, 1500, 1500)) < 0.5
    skeletons = [skeletonizer.thin(picture) for picture in noise]
    assert overlaps_in_two_threads(function, skeletons, name, *arguments), (
        f"{name} never ran in two threads at once: the GIL is held inside")
