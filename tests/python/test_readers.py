"""Every result format and style the command line writes opens, pixel for pixel, in the picture
readers that Debian packages: tifffile, PIL, GDAL, ImageMagick and, where installed, OpenCV."""

import subprocess

import numpy as np
import pytest
from conftest import write_png

import skeletonizer

RED = (255, 0, 0)
STYLES = ["red", "mask", "overlay"]
FORMATS = ["bmp", "png", "tif"]


def source_picture() -> np.ndarray:
    """White shapes that thin to lines, junctions and a cycle, on a grey that is no style's
    background, so that an overlay shows the picture through."""
    grey = np.full((48, 75), 90, np.uint8)  # not a multiple of 8 or 4: padded rows
    grey[5:20, 4:70] = 255
    grey[20:44, 30:42] = 255
    grey[26:44, 50:70] = 255
    grey[31:39, 56:64] = 90
    return grey


def expected_result(style: str, picture: np.ndarray, skeleton: np.ndarray) -> np.ndarray:
    if style == "mask":
        return np.repeat(np.where(skeleton, 255, 0).astype(np.uint8)[..., None], 3, axis=2)
    background = np.repeat(picture[..., None], 3, axis=2) if style == "overlay" else 0
    return np.where(skeleton[..., None], np.array(RED, np.uint8), background).astype(np.uint8)


def as_rgb(pixels: np.ndarray) -> np.ndarray:
    """A decoded picture as 8-bit RGB: one-bit masks read as 0 and 1 become black and white."""
    if pixels.ndim == 2:
        if pixels.dtype == bool or pixels.max(initial=0) <= 1:
            pixels = np.where(pixels, 255, 0)
        pixels = np.repeat(pixels[..., None], 3, axis=2)
    assert pixels.shape[2] in (3, 4), pixels.shape
    return pixels[..., :3].astype(np.uint8)


def read_tifffile(path):
    import tifffile

    return as_rgb(tifffile.imread(path))


def read_pil(path):
    from PIL import Image

    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))


def read_gdal(path):
    from osgeo import gdal

    gdal.UseExceptions()
    dataset = gdal.Open(str(path))
    band = dataset.GetRasterBand(1)
    pixels = dataset.ReadAsArray()
    if dataset.RasterCount == 1 and band.GetColorTable() is not None:
        table = band.GetColorTable()
        palette = np.array([table.GetColorEntry(i)[:3] for i in range(table.GetCount())])
        return palette[pixels].astype(np.uint8)
    return as_rgb(pixels if pixels.ndim == 2 else np.moveaxis(pixels, 0, 2))


def read_imagemagick(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout
    width, height = map(int, size.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(height, width, 3)


def read_opencv(path):
    cv2 = pytest.importorskip("cv2", reason="OpenCV (python3-opencv) is not installed")
    pixels = cv2.imread(str(path), cv2.IMREAD_COLOR)
    assert pixels is not None, "OpenCV could not read it"
    return pixels[..., ::-1]


# reader, the formats it reads, and the Debian package that offers it
READERS = {
    "tifffile": (read_tifffile, {"tif"}, "python3-tifffile"),
    "PIL": (read_pil, set(FORMATS), "python3-pil"),
    "GDAL": (read_gdal, set(FORMATS), "python3-gdal"),
    "ImageMagick": (read_imagemagick, set(FORMATS), "imagemagick"),
    "OpenCV": (read_opencv, set(FORMATS), "python3-opencv"),
}


@pytest.fixture(scope="module")
def results(tmp_path_factory, skeletonize_exe):
    """Each style in each format, written by the command line from one picture."""
    folder = tmp_path_factory.mktemp("results")
    picture = source_picture()
    write_png(folder / "source.png", picture)
    written = {}
    for style in STYLES:
        for extension in FORMATS:
            result = folder / f"{style}.{extension}"
            subprocess.run([skeletonize_exe, folder / "source.png", "--style", style,
                            "-o", result], check=True, capture_output=True)
            written[style, extension] = result
    skeleton = skeletonizer.thin(picture == 255)
    assert skeleton.any() and not skeleton.all()
    return written, {style: expected_result(style, picture, skeleton) for style in STYLES}


CASES = [pytest.param(reader, extension, style, id=f"{reader}-{style}.{extension}")
         for reader, (_, extensions, _) in READERS.items()
         for extension in FORMATS if extension in extensions
         for style in STYLES]


@pytest.mark.parametrize("reader, extension, style", CASES)
def test_reader_sees_the_result(results, reader, extension, style):
    read, _, package = READERS[reader]
    written, expected = results
    try:
        pixels = read(written[style, extension])
    except (ImportError, FileNotFoundError) as missing:
        pytest.fail(f"{reader} is missing ({missing}): install {package}")
    np.testing.assert_array_equal(pixels, expected[style], err_msg=f"{reader} on {style}")


def test_tiff_results_need_no_codec_beyond_zlib(results):
    """LZW needs imagecodecs, which Debian lacks; Deflate is zlib's."""
    import tifffile

    written, _ = results
    for style in STYLES:
        with tifffile.TiffFile(written[style, "tif"]) as tiff:
            assert tiff.pages[0].compression == tifffile.COMPRESSION.ADOBE_DEFLATE, style
