import subprocess

import numpy as np
import pytest
import tifffile
from conftest import overlaps_in_two_threads
from skimage.morphology import skeletonize_3d

import skeletonizer


def reference(volume: np.ndarray) -> np.ndarray:
    return skeletonize_3d(volume) != 0


def boxes_and_balls(rng, shape, count):
    """Thick shapes, some sticking out through the faces."""
    volume = np.zeros(shape, bool)
    grid = np.indices(shape)
    for _ in range(count):
        low = [rng.integers(-8, side) for side in shape]
        size = [rng.integers(1, 30) for _ in shape]
        if rng.random() < 0.5:
            volume[tuple(slice(max(lo, 0), max(lo + s, 0)) for lo, s in zip(low, size))] = True
        else:
            centre = [lo + s / 2 for lo, s in zip(low, size)]
            distance = sum(((g + 0.5 - c) / (s / 2)) ** 2 for g, c, s in zip(grid, centre, size))
            volume |= distance <= 1
    return volume


def tubes(rng, shape, count, thickness):
    """Random walks `thickness` voxels across, wandering through the faces."""
    volume = np.zeros(shape, bool)
    for _ in range(count):
        point = np.array([rng.integers(0, side) for side in shape])
        for _ in range(rng.integers(10, 120)):
            volume[tuple(slice(p, p + thickness) for p in point)] = True
            point += rng.integers(-1, 2, 3)
            point = np.clip(point, -thickness + 1, np.array(shape) - 1)
    return volume


def random_volume(seed: int) -> np.ndarray:
    """Noise, thick and thin shapes, at widths across word boundaries."""
    rng = np.random.default_rng(seed)
    width = [1, 2, 63, 64, 65, 127, 129][seed % 7] if seed % 2 == 0 else int(rng.integers(3, 100))
    shape = (int(rng.integers(1, 24)), int(rng.integers(1, 24)), width)
    kind = seed % 4
    if kind == 0:
        return rng.random(shape) < rng.uniform(0.2, 0.9)
    if kind == 1:
        return boxes_and_balls(rng, shape, int(rng.integers(1, 6)))
    if kind == 2:
        return tubes(rng, shape, int(rng.integers(1, 6)), int(rng.integers(1, 3)))
    return (boxes_and_balls(rng, shape, 3) | tubes(rng, shape, 3, 2)) ^ (rng.random(shape) < 0.05)


@pytest.mark.parametrize("seed", range(120))
def test_random_volumes_thin_as_scikit_image_does(seed):
    volume = random_volume(seed)
    np.testing.assert_array_equal(skeletonizer.thin(volume), reference(volume), f"seed {seed}")


@pytest.mark.parametrize("seed", range(40))
def test_single_slices_thin_as_scikit_image_does(seed):
    # One slice deep is thinned in its plane only; between empty slices, in all six directions.
    rng = np.random.default_rng(seed)
    volume = rng.random((1, *rng.integers(1, 40, 2))) < rng.uniform(0.3, 0.9)
    for case in (volume, np.pad(volume, ((1, 1), (0, 0), (0, 0)))):
        np.testing.assert_array_equal(skeletonizer.thin(case), reference(case))


def blobs(shape, seed):
    """Smoothed noise cut at a level: rounded blobs of many sizes, touching every face."""
    rng = np.random.default_rng(seed)
    field = rng.random(shape)
    for axis in range(3):
        for _ in range(4):
            field = (np.roll(field, 1, axis) + field + np.roll(field, -1, axis)) / 3
    return field > np.quantile(field, 0.6)


def tube_network(shape, seed):
    """Straight tubes of radius 2 to 5 between random points, crossing one another."""
    rng = np.random.default_rng(seed)
    grid = np.indices(shape).reshape(3, -1).T + 0.5
    volume = np.zeros(len(grid), bool)
    for _ in range(12):
        a, b = rng.uniform(0, shape), rng.uniform(0, shape)
        t = np.clip((grid - a) @ (b - a) / ((b - a) @ (b - a)), 0, 1)
        volume |= np.linalg.norm(grid - a - t[:, None] * (b - a), axis=1) <= rng.uniform(2, 5)
    return volume.reshape(shape)


@pytest.mark.parametrize(
    "volume",
    [blobs((40, 50, 70), 1), blobs((64, 64, 64), 2), tube_network((48, 60, 66), 3)],
    ids=["blobs 40 x 50 x 70", "blobs 64^3", "tube network"],
)
def test_blob_and_tube_volumes_thin_as_scikit_image_does(volume):
    np.testing.assert_array_equal(skeletonizer.thin(volume), reference(volume))


LAYOUTS = {
    "Fortran order": np.asfortranarray,
    "strided view": lambda a: np.repeat(a, 2, 2)[:, :, ::2],
    "reversed view": lambda a: np.ascontiguousarray(a[::-1, ::-1, ::-1])[::-1, ::-1, ::-1],
    "transposed": lambda a: np.ascontiguousarray(a.transpose(2, 1, 0)).transpose(2, 1, 0),
}


@pytest.mark.parametrize("dtype", [np.uint8, np.int16, np.float32, ">f8", np.uint64])
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_dtype_and_layout_thins_like_its_bool_mask(dtype, layout):
    mask = blobs((9, 20, 70), 4)
    values = np.where(mask, 7, 0).astype(dtype)
    np.testing.assert_array_equal(skeletonizer.thin(layout(values)), skeletonizer.thin(mask))


@pytest.mark.parametrize("threads", [1, 2, 3])
def test_any_number_of_threads_thins_alike(threads):
    volume = blobs((70, 90, 130), 5)
    np.testing.assert_array_equal(skeletonizer.thin(volume, threads=threads), reference(volume))


def test_iterations_counted_for_a_volume():
    rod = np.zeros((5, 5, 9), bool)
    rod[1:4, 1:4, 1:8] = True
    skeleton, iterations = skeletonizer.thin(rod, return_passes=True)
    assert iterations[-1] == 0 and sum(iterations) == rod.sum() - skeleton.sum()


@pytest.mark.parametrize("shape", [(0, 0, 0), (0, 4, 5), (3, 0, 5), (3, 4, 0)])
def test_empty_volumes(shape):
    assert skeletonizer.thin(np.zeros(shape, bool)).shape == shape


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: skeletonizer.thin(np.zeros((2, 3, 4, 5))),
         r"2-D picture \(rows, columns\) or a 3-D volume .* shape \(2, 3, 4, 5\)"),
        (lambda: skeletonizer.thin(np.ones((3, 3, 3)), keep_pieces=True), "2-D pictures only"),
        (lambda: skeletonizer.analyze(np.zeros((2, 3, 4, 5))), r"or a 3-D volume .* \(2, 3, 4, 5\)"),
        (lambda: skeletonizer.thin(np.ones((3, 3, 3)), threads=0), "threads must be 1 to 1024"),
    ],
    ids=["4-D", "keep_pieces", "analyze", "no threads"],
)
def test_refusals(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_threads_thin_two_volumes_at_once():
    volumes = [np.ones((120, 120, 120), bool), np.ones((120, 120, 120), bool)]
    assert overlaps_in_two_threads(skeletonizer.thin, volumes, "thin_volume"), (
        "thin never ran in two threads at once: the GIL is held while thinning volumes")


@pytest.mark.parametrize("style", ["mask", "red"])
def test_the_command_lines_volume_is_scikit_images_skeleton(tmp_path, skeletonize_exe, style):
    rng = np.random.default_rng(20)
    volume = boxes_and_balls(rng, (11, 30, 70), 4) | tubes(rng, (11, 30, 70), 3, 3)
    # Grey slices: the threshold is the command's, the shapes the same.
    slices = np.where(volume, 200, rng.integers(0, 100, volume.shape)).astype(np.uint8)
    tifffile.imwrite(tmp_path / "stack.tif", slices)
    result = tmp_path / "skeleton.tif"
    subprocess.run([skeletonize_exe, "--volume", "--threshold", "150", "--style", style,
                    tmp_path / "stack.tif", "-o", result], check=True, capture_output=True)
    with tifffile.TiffFile(result) as tiff:
        pages = np.stack([page.asarray() for page in tiff.pages])
    if style == "red":
        colours = {tuple(c) for c in np.unique(pages.reshape(-1, 3), axis=0).tolist()}
        assert colours <= {(0, 0, 0), (255, 0, 0)}
        pages = pages[..., 0]
    np.testing.assert_array_equal(pages != 0, reference(volume))


def line(volume, start, step, count):
    """Sets `count` steps of `step` from `start`, both ends included."""
    for i in range(count + 1):
        volume[tuple(np.add(start, np.multiply(step, i)))] = True


def wire_frame():
    """The twelve edges of a cube 9 voxels wide: 8 corners and 12 edges, 5 independent loops."""
    volume = np.zeros((11, 11, 11), bool)
    for a in (1, 9):
        for b in (1, 9):
            volume[a, b, 1:10] = volume[a, 1:10, b] = volume[1:10, a, b] = True
    return volume


def test_a_cubes_wire_frame_and_a_rod_are_measured_in_the_spacings_units():
    # Thinning cuts the frame's corners; each corner's three voxels are one junction.
    figures, branches = skeletonizer.analyze(skeletonizer.thin(wire_frame()))
    assert figures == {"components": 1, "endpoints": 0, "junctions": 8, "branches": 12,
                       "loops": 5, "isolated_loops": 0, "length": 12 * 6.0}
    assert set(branches.from_kind) == {"junction"} and len(branches) == 12
    rod = np.zeros((20, 3, 3), bool)
    rod[1:19, 1, 1] = True  # along the planes
    figures, branches = skeletonizer.analyze(rod, spacing=(2.5, 0.5, 0.5))
    assert figures["length"] == pytest.approx(17 * 2.5)
    assert branches.dtype.names == ("component", "branch", "from_kind", "from_x", "from_y",
                                    "from_z", "to_kind", "to_x", "to_y", "to_z", "length")
    assert (branches.from_z[0], branches.to_z[0]) == (1, 18)
    diagonal = np.zeros((6, 6, 6), bool)
    line(diagonal, (0, 0, 0), (1, 1, 1), 5)
    figures, _ = skeletonizer.analyze(diagonal, spacing=[3, 0.5, 2])
    assert figures["length"] == pytest.approx(5 * np.sqrt(9 + 0.25 + 4))


def degrees(skeleton):
    """Each voxel's count of its 26 neighbours."""
    padded = np.pad(skeleton, 1).astype(np.int8)
    total = sum(np.roll(padded, (dz, dy, dx), (0, 1, 2))
                for dz in (-1, 0, 1) for dy in (-1, 0, 1) for dx in (-1, 0, 1))
    return (total - padded)[1:-1, 1:-1, 1:-1]


@pytest.mark.parametrize(
    "volume",
    [blobs((40, 50, 70), 6), tube_network((48, 60, 66), 7), random_volume(12)],
    ids=["blobs", "tube network", "noise"],
)
def test_thinned_volumes_figures_agree_with_counts_of_their_voxels(volume):
    from scipy import ndimage

    skeleton = skeletonizer.thin(volume)
    figures, branches = skeletonizer.analyze(skeleton)
    pieces = ndimage.label(skeleton, np.ones((3, 3, 3)))[1]
    assert figures["components"] == pieces
    assert figures["endpoints"] == np.count_nonzero(skeleton & (degrees(skeleton) == 1))
    assert figures["length"] == pytest.approx(branches.length.sum())
    # Pruning only removes, and never a piece.
    pruned = skeletonizer.prune(skeleton, 4, spacing=(1, 1, 1))
    assert not (pruned & ~skeleton).any()
    after, _ = skeletonizer.analyze(pruned)
    assert after["components"] == figures["components"]
    assert after["endpoints"] <= figures["endpoints"]


@pytest.mark.parametrize("dtype", [np.uint8, np.float32, ">f8"])
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_dtype_and_layout_is_measured_like_its_bool_skeleton(dtype, layout):
    skeleton = skeletonizer.thin(tube_network((20, 30, 70), 8))
    values = layout(np.where(skeleton, 3, 0).astype(dtype))
    figures, branches = skeletonizer.analyze(values, spacing=(2, 1, 1))
    expected_figures, expected_branches = skeletonizer.analyze(skeleton, spacing=(2, 1, 1))
    assert figures == expected_figures
    np.testing.assert_array_equal(branches, expected_branches)
    np.testing.assert_array_equal(skeletonizer.prune(values, 5), skeletonizer.prune(skeleton, 5))


def test_a_spur_is_pruned_by_its_length_in_the_spacings_unit():
    spurred = np.zeros((14, 3, 70), bool)
    spurred[1, 1, 1:69] = True
    spurred[1:12, 1, 30] = True
    # Thinning cuts the corner: the rod runs through the spur's first voxel off it.
    skeleton = skeletonizer.thin(spurred)
    assert not skeleton[1, 1, 30] and skeleton[2:12, 1, 30].all()
    rod = skeleton.copy()
    rod[3:12, 1, 30] = False  # the spur is nine steps long
    np.testing.assert_array_equal(skeletonizer.prune(skeleton, 12), rod)
    np.testing.assert_array_equal(skeletonizer.prune(skeleton, 12, spacing=(2, 1, 1)), skeleton)
    figures, _ = skeletonizer.analyze(skeletonizer.prune(skeleton, 12))
    assert (figures["endpoints"], figures["junctions"], figures["branches"]) == (2, 0, 1)


def test_a_volume_that_is_not_a_skeleton_is_thinned_first_with_a_warning():
    volume = blobs((20, 30, 40), 9)
    skeleton = skeletonizer.thin(volume)
    removed = int(volume.sum() - skeleton.sum())
    with pytest.warns(UserWarning, match=f"^analyze\\(\\) was given .* removing {removed} voxels"):
        figures, _ = skeletonizer.analyze(volume)
    assert figures == skeletonizer.analyze(skeleton)[0]
    with pytest.warns(UserWarning, match="^prune\\(\\) was given"):
        np.testing.assert_array_equal(skeletonizer.prune(volume, 3), skeletonizer.prune(skeleton, 3))


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: skeletonizer.analyze(np.zeros((4, 4)), spacing=(1, 1, 1)), "spacing= for volumes"),
        (lambda: skeletonizer.prune(np.zeros((4, 4)), 2, spacing=(1, 1)), "spacing= for volumes"),
        (lambda: skeletonizer.analyze(np.zeros((3, 3, 3)), spacing=(1, 1)), "three positive"),
        (lambda: skeletonizer.analyze(np.zeros((3, 3, 3)), spacing=(1, 0, 1)), "three positive"),
        (lambda: skeletonizer.prune(np.zeros((3, 3, 3)), 1, spacing=(1, -2, 1)), "three positive"),
        (lambda: skeletonizer.analyze(np.zeros((3, 3, 3)), spacing="abc"), "three positive"),
        (lambda: skeletonizer.analyze(np.zeros((3, 3, 3)), spacing=(1, 1, np.nan)),
         "three positive"),
    ],
    ids=["2-D analyze", "2-D prune", "two numbers", "zero", "negative", "text", "nan"],
)
def test_spacing_refusals(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize("name", ["analyze", "prune"])
def test_threads_analyse_two_volumes_at_once(name):
    function = getattr(skeletonizer, name)
    arguments = () if name == "analyze" else (10,)
    # Noise thins to a dense tangle, long enough to measure for calls to overlap.
    noise = np.random.default_rng(3).random((2, 100, 100, 100)) < 0.5
    volumes = [skeletonizer.thin(volume) for volume in noise]
    assert overlaps_in_two_threads(function, volumes, f"{name}_volume", *arguments), (
        f"{name} never ran in two threads at once: the GIL is held while measuring volumes")
