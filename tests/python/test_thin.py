import subprocess

import numpy as np
import pytest
from conftest import overlaps_in_two_threads, random_masks, read_red, write_bmp

import skeletonizer


def grid(rows: list[str], border: int = 2) -> np.ndarray:
    cells = np.array([[c == "#" for c in row] for row in rows], bool)
    return np.pad(cells, border)


# shape, skeleton in the shape's frame, cells removed by each pass
EXAMPLES = {
    "no foreground": (["...", "...", "..."], ["...", "...", "..."], [0]),
    "single cell": (["#"], ["#"], [0]),
    "horizontal line": (["######"], ["######"], [0]),
    "two-thick staircase": (
        ["##....", ".##...", "..##..", "...##.", "....##"],
        ["##....", ".##...", "..##..", "...##.", "....##"],
        [0],
    ),
    "2 x 2 block": (["##", "##"], ["..", ".."], [4, 0]),
    "3 x 3 square": (["###"] * 3, [".#.", "##.", "..."], [6, 0]),
    "bar 9 wide": (["#########"] * 3, [".........", "#######..", "........."], [12, 8, 0]),
    "bar 9 tall": (["###"] * 9, [".#."] * 7 + ["..."] * 2, [12, 8, 0]),
    "rectangle 5 x 7": (["#####"] * 7, ["....."] + ["..#.."] * 3 + ["....."] * 3, [12, 9, 7, 4, 0]),
}


@pytest.mark.parametrize("shape, skeleton, passes", EXAMPLES.values(), ids=EXAMPLES.keys())
def test_worked_examples(shape, skeleton, passes):
    result, counts = skeletonizer.thin(grid(shape), return_passes=True)
    np.testing.assert_array_equal(result, grid(skeleton))
    assert counts == passes


def test_same_as_the_command_line_on_random_masks(tmp_path, skeletonize_exe):
    masks = random_masks(seed=11)
    sources = []
    for i, mask in enumerate(masks):
        sources.append(tmp_path / f"mask{i}.bmp")
        write_bmp(sources[-1], mask)
    out = tmp_path / "out"
    subprocess.run([skeletonize_exe, *sources, "-o", out], check=True, capture_output=True)
    for source, mask in zip(sources, masks):
        expected = read_red(out / source.name)
        np.testing.assert_array_equal(skeletonizer.thin(mask), expected, source.name)


def test_result_is_a_new_bool_array_and_the_input_is_untouched():
    image = grid(["###"] * 3).astype(np.uint8)
    before = image.copy()
    result = skeletonizer.thin(image)
    assert result.dtype == np.bool_ and result.shape == image.shape and result.flags.c_contiguous
    np.testing.assert_array_equal(image, before)


@pytest.mark.parametrize("shape", [(0, 0), (0, 5), (4, 0)])
def test_empty_pictures(shape):
    result, passes = skeletonizer.thin(np.zeros(shape), return_passes=True)
    assert result.shape == shape and passes == [0]


def mask_and_values(dtype: np.dtype) -> tuple[np.ndarray, np.ndarray]:
    """A thick blob mask and the same picture in dtype, with awkward values on either side."""
    rng = np.random.default_rng(3)
    mask = np.zeros((90, 150), bool)
    for _ in range(40):
        y, x = rng.integers(0, 90), rng.integers(0, 150)
        mask[y : y + rng.integers(2, 25), x : x + rng.integers(2, 25)] = True
    if dtype.kind == "b":
        foreground, background = [True], [False]
    elif dtype.kind == "f":
        tiny = np.finfo(dtype).smallest_subnormal
        foreground, background = [1, -1, tiny, -tiny, np.nan, np.inf], [0.0, -0.0]
    else:
        info = np.iinfo(dtype)
        high_bit_only = info.min if dtype.kind == "i" else 1 << (dtype.itemsize * 8 - 1)
        foreground, background = [1, info.max, high_bit_only], [0]
    picks = rng.integers(0, 1 << 16, mask.shape)
    values = np.where(mask, np.array(foreground, dtype)[picks % len(foreground)],
                      np.array(background, dtype)[picks % len(background)])
    return mask, values.astype(dtype)


DTYPES = [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
          np.uint64, np.float16, np.float32, np.float64, np.longdouble, ">i4", ">u8", ">f4", ">f8"]
LAYOUTS = {
    "C order": lambda a: np.ascontiguousarray(a),
    "Fortran order": lambda a: np.asfortranarray(a),
    "strided view": lambda a: np.repeat(np.repeat(a, 2, 0), 3, 1)[::2, ::3],
    "reversed view": lambda a: np.ascontiguousarray(a[::-1, ::-1])[::-1, ::-1],
    "transposed": lambda a: np.ascontiguousarray(a.T).T,
    "plane of a 3-D array": lambda a: np.stack([a, (a == 0).astype(a.dtype)], 2)[:, :, 0],
}


@pytest.mark.parametrize("dtype", DTYPES, ids=str)
@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_dtype_and_layout_thins_like_its_bool_mask(dtype, layout):
    mask, values = mask_and_values(np.dtype(dtype))
    expected = skeletonizer.thin(mask)
    assert expected.sum() < mask.sum()
    np.testing.assert_array_equal(skeletonizer.thin(layout(values)), expected)


def test_keep_pieces_leaves_a_cell_of_each_erased_piece():
    # Two full stops, one in the corner, and a bar that keeps a line of its own.
    image = np.zeros((8, 20), bool)
    image[0:2, 0:2] = image[4:6, 6:8] = True
    image[3:6, 10:19] = True
    plain = skeletonizer.thin(image)
    kept, passes = skeletonizer.thin(image, keep_pieces=True, return_passes=True)
    assert not plain[0:2, 0:2].any() and not plain[4:6, 6:8].any()
    np.testing.assert_array_equal(np.argwhere(kept & ~plain), [[0, 0], [4, 6]])
    assert passes == skeletonizer.thin(image, return_passes=True)[1]


@pytest.mark.parametrize("function", [skeletonizer.thin, lambda a: skeletonizer.analyze(a)[0]])
def test_masked_elements_are_background(function):
    bar = grid(["#########"] * 3)
    # Every element is 255; only the mask leaves the bar.
    masked = np.ma.masked_array(np.full(bar.shape, 255, np.uint8), mask=~bar)
    unmasked = np.where(bar, 255, 0).astype(np.uint8)
    np.testing.assert_equal(function(masked), function(unmasked))
    assert np.ma.getmask(masked).any(), "the input keeps its mask"


def test_nested_lists_are_converted():
    np.testing.assert_array_equal(skeletonizer.thin([[0, 1, 1], [0, 1, 1]]), [[0, 0, 0], [0, 0, 0]])


@pytest.mark.parametrize(
    "image, error, message",
    [
        (np.uint8(1), ValueError, r"2-D picture .* shape \(\)"),
        (np.zeros(5), ValueError, r"2-D picture .* shape \(5,\)"),
        (np.zeros((2, 3, 4, 5)), ValueError, r"or a 3-D volume .* shape \(2, 3, 4, 5\)"),
        (np.zeros((3, 3), complex), TypeError, "floating-point array, got dtype complex128"),
        (np.array([["a"]]), TypeError, "got dtype <U1"),
        ([[1, None]], TypeError, "got dtype object"),
    ],
    ids=["0-D", "1-D", "4-D", "complex", "text", "objects"],
)
def test_refuses_what_is_not_a_numeric_picture_or_volume(image, error, message):
    with pytest.raises(error, match=message):
        skeletonizer.thin(image)


def test_threads_thin_two_pictures_at_once():
    pictures = [np.ones((1500, 1500), bool), np.ones((1500, 1500), bool)]
    assert overlaps_in_two_threads(skeletonizer.thin, pictures, "thin"), (
        "thin never ran in two threads at once: the GIL is held while thinning")
