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
        (lambda: skeletonizer.analyze(np.zeros((2, 3, 4))), r"shape \(2, 3, 4\) \(analyze each"),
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
