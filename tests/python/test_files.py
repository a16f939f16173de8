import errno
import inspect
import os
import subprocess

import numpy as np
import pytest
from conftest import random_masks, write_bmp, write_png

import skeletonizer


@pytest.fixture
def pictures(tmp_path):
    """A black and white BMP and a grey PNG of dark strokes on light paper."""
    masks = random_masks(seed=7)
    sources = tmp_path / "sources"
    sources.mkdir()
    write_bmp(sources / "noise.bmp", masks[7])
    rng = np.random.default_rng(1)
    paper = rng.integers(150, 256, masks[8].shape).astype(np.uint8)
    write_png(sources / "ink.png", np.where(masks[8], paper // 3, paper).astype(np.uint8))
    return sorted(sources.iterdir())


# keywords, and the command line's options that mean the same
OPTIONS = [
    pytest.param({}, [], id="defaults"),
    pytest.param({"invert": True, "threshold": "otsu"}, ["--invert", "--threshold", "otsu"],
                 id="ink by Otsu"),
    pytest.param({"threshold": np.uint8(128)}, ["--threshold", "128"], id="threshold"),
    pytest.param({"style": "mask"}, ["--style", "mask"], id="mask"),
    pytest.param({"style": "overlay"}, ["--style", "overlay"], id="overlay"),
    pytest.param({"format": "png"}, ["--format", "png"], id="PNG"),
    pytest.param({"format": "tiff"}, ["--format", "tiff"], id="TIFF"),
    pytest.param({"threads": 3}, ["--threads", "1"], id="threads"),
]


@pytest.mark.parametrize("keywords, flags", OPTIONS)
def test_same_bytes_as_the_command_line(tmp_path, pictures, skeletonize_exe, keywords, flags):
    cli = tmp_path / "cli"
    subprocess.run([skeletonize_exe, *pictures, "-o", cli, *flags], check=True,
                   capture_output=True)
    extension = keywords.get("format", "bmp")
    for source in pictures:
        result = tmp_path / f"{source.stem}.{extension}"
        done = skeletonizer.skeletonize_file(source, result, **keywords)
        height, width = (100, 129) if source.suffix == ".bmp" else (200, 257)
        assert done.pixels == height * width and done.outputs == [str(result)]
        assert result.read_bytes() == (cli / result.name).read_bytes(), source.name


def test_accepts_str_and_bytes_paths(tmp_path, pictures):
    skeletonizer.skeletonize_file(str(pictures[0]), str(tmp_path / "a.bmp"))
    skeletonizer.skeletonize_file(bytes(pictures[0]), bytes(tmp_path / "b.bmp"))
    assert (tmp_path / "a.bmp").read_bytes() == (tmp_path / "b.bmp").read_bytes()


def test_a_picture_without_shapes_warns(tmp_path):
    write_bmp(tmp_path / "blank.bmp", np.zeros((4, 4), bool))
    with pytest.warns(UserWarning, match="blank.bmp: ") as caught:
        done = skeletonizer.skeletonize_file(tmp_path / "blank.bmp", tmp_path / "out.bmp")
    assert done.warnings and str(caught[0].message).endswith(done.warnings[0])
    assert (tmp_path / "out.bmp").exists()


def test_keywords_and_defaults_are_the_table_of_options():
    from skeletonizer import _files

    parameters = inspect.signature(skeletonizer.skeletonize_file).parameters
    keywords = {name for name, p in parameters.items() if p.kind is p.KEYWORD_ONLY}
    assert keywords - {"progress"} == set(_files.KEYWORDS), "progress is the caller's, no option"
    for name, default in _files.DEFAULTS.items():
        assert parameters[name].default == default, name


# id: source, result, keywords, error, message
ERRORS = {
    "missing source": ("missing.bmp", "out.bmp", {}, OSError, "^Cannot open file .*missing.bmp: "),
    "result folder missing": ("good.bmp", "no/such/out.bmp", {}, OSError, "^Cannot create file"),
    "folder as source": (".", "out.bmp", {}, IsADirectoryError, "is a folder: skeletonize_file takes one picture"),
    "broken BMP": ("broken.bmp", "out.bmp", {}, ValueError, "^Bitmap image is not valid$"),
    "broken PNG": ("broken.png", "out.bmp", {}, ValueError, "^PNG image is not valid$"),
    "unknown option": ("good.bmp", "out.bmp", {"colour": "red"}, TypeError, "unexpected keyword"),
    "threshold too high": ("good.bmp", "out.bmp", {"threshold": 256}, ValueError, "0 to 255"),
    "threshold huge": ("good.bmp", "out.bmp", {"threshold": 10**30}, ValueError, "0 to 255"),
    "threshold 0.5": ("good.bmp", "out.bmp", {"threshold": 0.5}, ValueError, "not 0.5"),
    "threshold in words": ("good.bmp", "out.bmp", {"threshold": "high"}, ValueError, "not 'high'"),
    "threshold True": ("good.bmp", "out.bmp", {"threshold": True}, ValueError, "not True"),
    "invert 1": ("good.bmp", "out.bmp", {"invert": 1}, TypeError, "must be True or False"),
    "unknown style": ("good.bmp", "out.bmp", {"style": "blue"}, ValueError, "not 'blue'"),
    "style None": ("good.bmp", "out.bmp", {"style": None}, TypeError, "style must be a str"),
    "no threads": ("good.bmp", "out.bmp", {"threads": 0}, ValueError, "1 to 1024, not 0"),
    "threads 1.5": ("good.bmp", "out.bmp", {"threads": 1.5}, ValueError, "not 1.5"),
    "lossy format": ("good.bmp", "out.bmp", {"format": "jpg"}, ValueError, "lossy"),
    "over the pixel limit": ("good.bmp", "out.bmp", {"max_pixels": 15}, ValueError,
                             "4x4 pixels, more than the limit of 15 pixels; raise it with max_pixels="),
    "over the memory limit": ("wide.pgm", "out.bmp", {"max_memory": 1}, ValueError,
                              "which takes 2 MiB, more than the limit of 1 MiB; raise it with "
                              "max_memory="),
    "pixel limit 0": ("good.bmp", "out.bmp", {"max_pixels": 0}, ValueError, "max_pixels must be 1"),
    "page limit 1.5": ("good.bmp", "out.bmp", {"max_pages": 1.5}, ValueError, "not 1.5"),
    "unknown format": ("good.bmp", "out.bmp", {"format": "xyz"}, ValueError, "format 'xyz'"),
}


@pytest.mark.parametrize("source, result, options, error, message", ERRORS.values(),
                         ids=ERRORS.keys())
def test_errors_become_python_exceptions_and_write_nothing(
    tmp_path, source, result, options, error, message
):
    write_bmp(tmp_path / "good.bmp", np.ones((4, 4), bool))
    (tmp_path / "wide.pgm").write_bytes(b"P5 1024 300 255\n" + bytes(300 * 1024))  # read whole
    (tmp_path / "broken.bmp").write_bytes(b"BM" + bytes(60))
    (tmp_path / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(40))
    (tmp_path / "out.bmp").write_bytes(b"earlier result")
    with pytest.raises(error, match=message):
        skeletonizer.skeletonize_file(tmp_path / source, tmp_path / result, **options)
    assert (tmp_path / "out.bmp").read_bytes() == b"earlier result"


@pytest.mark.parametrize("picture, keywords", [
    ("shapes.png", {}),
    ("shapes.png", {"threshold": "otsu", "style": "overlay"}),
    ("shapes.bmp", {"style": "mask", "format": "tiff", "stats": True}),
    ("shapes.pgm", {}),  # read whole
])
def test_progress_runs_through_the_phases_and_ends_complete(tmp_path, picture, keywords):
    mask = random_masks(seed=3)[8]
    if picture.endswith(".png"):
        write_png(tmp_path / picture, mask)
    elif picture.endswith(".bmp"):
        write_bmp(tmp_path / picture, mask)
    else:
        header = f"P5 {mask.shape[1]} {mask.shape[0]} 255\n".encode()
        (tmp_path / picture).write_bytes(header + (mask * 255).astype(np.uint8).tobytes())
    told = []
    skeletonizer.skeletonize_file(tmp_path / picture, tmp_path / "out", progress=lambda *step:
                                  told.append(step), **keywords)
    order = ["reading", "thinning", "analysing", "writing"]
    phases = [order.index(phase) for phase, _, _ in told]
    analysing = {2} if keywords.get("stats") else set()
    assert phases == sorted(phases) and set(phases) == {0, 1, 3} | analysing, told
    for phase in order:
        counts = [(done, total) for p, done, total in told if p == phase]
        assert [done for done, _ in counts] == sorted(done for done, _ in counts), phase
    assert told[-1] == ("writing", mask.shape[0], mask.shape[0])


def test_an_exception_from_progress_ends_the_picture(tmp_path):
    write_png(tmp_path / "shapes.png", random_masks(seed=3)[8])

    def stop(phase, done, total):
        if phase == "writing":  # with the result half-written
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        skeletonizer.skeletonize_file(tmp_path / "shapes.png", tmp_path / "out.png", progress=stop)
    assert not list(tmp_path.glob("out.png*"))


def test_a_files_failure_carries_the_systems_errno(tmp_path):
    with pytest.raises(OSError) as missing:
        skeletonizer.skeletonize_file(tmp_path / "missing.bmp", tmp_path / "out.bmp")
    assert missing.value.errno == errno.ENOENT


def test_a_cut_file_fails_unless_truncation_is_allowed(tmp_path):
    write_png(tmp_path / "whole.png", np.pad(np.full((8, 8), 255, np.uint8), 4))
    skeletonizer.skeletonize_file(tmp_path / "whole.png", tmp_path / "whole.tif", style="mask")
    tiff = (tmp_path / "whole.tif").read_bytes()
    (tmp_path / "cut.tif").write_bytes(tiff[: len(tiff) * 6 // 10])
    with pytest.raises(ValueError, match="^TIFF image is truncated: .*allow_truncated=True keeps"):
        skeletonizer.skeletonize_file(tmp_path / "cut.tif", tmp_path / "out.bmp")
    # Allowed, the reader tries; this cut took the page's directory with it.
    with pytest.raises(ValueError, match="^TIFF image is not valid$"):
        skeletonizer.skeletonize_file(tmp_path / "cut.tif", tmp_path / "out.bmp",
                                      allow_truncated=True)
    assert not (tmp_path / "out.bmp").exists()


def test_every_option_is_a_keyword_with_its_figures(tmp_path, skeletonize_exe):
    tee = np.zeros((30, 40), bool)
    tee[10:14, 4:36] = True
    tee[14:26, 18:22] = True
    tee[2:4, 2:4] = True  # a speck the thinning erases
    write_png(tmp_path / "tee.png", tee.astype(np.uint8) * 255)
    (tmp_path / "out").mkdir()

    done = skeletonizer.skeletonize_file(tmp_path / "tee.png", tmp_path / "out", stats=True,
                                         branches=True, keep_pieces=True, prune=2)

    assert done.outputs == [str(tmp_path / "out" / "tee.bmp")]
    subprocess.run([skeletonize_exe, tmp_path / "tee.png", "-o", tmp_path / "cli.bmp",
                    "--keep-pieces", "--prune", "2", "--stats", tmp_path / "s.csv"], check=True,
                   capture_output=True)
    header, row = (tmp_path / "s.csv").read_text().splitlines()
    expected = dict(zip(header.split(",")[1:], row.split(",")[1:]))
    assert {k: str(v) if k != "length" else f"{v:.3f}" for k, v in done.figures[0].items()} \
        == expected
    assert len(done.branches[0]) == done.figures[0]["branches"]
    assert (tmp_path / "out" / "tee.bmp").read_bytes() == (tmp_path / "cli.bmp").read_bytes()
    with pytest.raises(TypeError, match="positional"):
        skeletonizer.skeletonize_file(tmp_path / "tee.png", tmp_path / "x.bmp", 128)


def test_a_file_name_given_to_thin_points_at_skeletonize_file():
    with pytest.raises(TypeError, match="not a file name .*skeletonize_file"):
        skeletonizer.thin("horse.png")


def test_names_that_are_not_utf8_are_read_and_written(tmp_path):
    write_bmp(tmp_path / "plain.bmp", np.pad(np.ones((6, 6), bool), 3))
    source = os.fsdecode(bytes(tmp_path) + b"/caf\xe9.bmp")
    os.rename(tmp_path / "plain.bmp", source)
    done = skeletonizer.skeletonize_file(source, os.fsdecode(bytes(tmp_path) + b"/r\xe9.bmp"))
    assert done.outputs == [os.fsdecode(bytes(tmp_path) + b"/r\xe9.bmp")]
    assert os.path.exists(bytes(tmp_path) + b"/r\xe9.bmp")
    with pytest.raises(OSError, match=r"missing\\xE9\.bmp"):
        skeletonizer.skeletonize_file(os.fsdecode(bytes(tmp_path) + b"/missing\xe9.bmp"),
                                      tmp_path / "x.bmp")
