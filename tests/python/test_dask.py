import os
import subprocess

import dask.array as da
import numpy as np
import pytest
from conftest import random_masks, write_bmp, write_png
from distributed import Client, LocalCluster

import skeletonizer
from skeletonizer.dask import skeletonize_files, thin_stack, thin_volumes


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture
def batch(tmp_path):
    """Good pictures, a broken one, and one whose result name an earlier picture takes."""
    masks = random_masks(seed=5)
    folder = tmp_path / "in"
    (folder / "more").mkdir(parents=True)
    write_bmp(folder / "a.bmp", masks[6])
    write_png(folder / "b.png", masks[8])
    (folder / "broken.bmp").write_bytes(b"BM" + bytes(60))
    write_bmp(folder / "c.bmp", masks[7])
    write_bmp(folder / "more" / "a.bmp", masks[5])
    return [folder / name for name in ("a.bmp", "b.png", "broken.bmp", "c.bmp", "more/a.bmp")]


def test_files_on_two_workers_match_the_command_line(tmp_path, batch, client, skeletonize_exe):
    summary = skeletonize_files(batch, tmp_path / "out", client=client, invert=True)

    out = tmp_path / "out"
    assert summary.done == [str(out / name) for name in ("a.bmp", "b.bmp", "c.bmp")]
    assert summary.failed == {
        str(batch[2]): "Bitmap image is not valid",
        str(batch[4]): f"result {out / 'a.bmp'} is already taken by {batch[0]}",
    }
    assert summary.megapixels == pytest.approx((65 * 65 + 200 * 257 + 100 * 129) / 1e6)
    assert summary.seconds > 0 and not summary.warnings
    cli = subprocess.run([skeletonize_exe, *batch, "-o", tmp_path / "cli", "--invert"],
                         capture_output=True)
    assert cli.returncode == 1
    names = sorted(p.name for p in out.iterdir())
    assert names == sorted(p.name for p in (tmp_path / "cli").iterdir())
    for result in out.iterdir():
        assert result.read_bytes() == (tmp_path / "cli" / result.name).read_bytes(), result.name


def test_each_task_is_reported_as_it_ends(tmp_path, batch, client):
    told = []
    summary = skeletonize_files(batch, tmp_path / "out", client=client,
                                progress=lambda finished, total: told.append((finished, total)))
    # The fifth picture's result is refused before any task starts; the broken one's task fails.
    assert told == [(1, 4), (2, 4), (3, 4), (4, 4)]
    assert len(summary.done) == 3 and len(summary.failed) == 2


def test_file_names_that_are_not_utf8_survive_the_trip(tmp_path, client):
    source = tmp_path / os.fsdecode(b"caf\xe9.bmp")
    write_bmp(source, np.ones((4, 4), bool))
    summary = skeletonize_files([source], tmp_path / "out", client=client)
    assert summary.done == [str(tmp_path / "out" / os.fsdecode(b"caf\xe9.bmp"))]
    assert os.listdir(os.fsencode(tmp_path / "out")) == [b"caf\xe9.bmp"]


def test_files_without_a_client_start_and_stop_their_own_cluster(tmp_path, batch):
    write_bmp(batch[1].with_name("blank.bmp"), np.zeros((3, 3), bool))
    summary = skeletonize_files([batch[0], batch[1].with_name("blank.bmp")], tmp_path / "out")
    assert summary.done == [str(tmp_path / "out" / name) for name in ("a.bmp", "blank.bmp")]
    assert not summary.failed and list(summary.warnings) == [str(batch[1].with_name("blank.bmp"))]


def test_stack_is_thinned_picture_by_picture_on_the_cluster(client):
    pictures = np.stack([np.pad(mask[:60, :60], 1) for mask in random_masks(seed=9)[6:]])
    stack = da.from_array(pictures, chunks=(2, -1, -1))
    result = client.compute(thin_stack(stack)).result()
    assert result.dtype == bool
    np.testing.assert_array_equal(result, [skeletonizer.thin(p) for p in pictures])


@pytest.mark.parametrize(
    "array, message",
    [
        (da.ones((8, 8), chunks=4), r"3-D array\), got shape \(8, 8\)"),
        (da.ones((2, 8, 8), chunks=(1, 4, 8)), r"splits them between chunks .*rechunk"),
        (da.ones((2, 8, 8), chunks=(1, 8, 4)), r"splits them between chunks .*rechunk"),
    ],
    ids=["2-D", "rows split", "columns split"],
)
def test_stack_refuses_what_is_not_whole_pictures(array, message):
    with pytest.raises(ValueError, match=message):
        thin_stack(array)


def test_volumes_are_thinned_volume_by_volume_on_the_cluster(client):
    rng = np.random.default_rng(13)
    volumes = np.stack([(rng.random((8, 12, 70)) < 0.6) for _ in range(5)])
    stack = da.from_array(volumes, chunks=(2, -1, -1, -1))
    for threads in (1, None):
        result = client.compute(thin_volumes(stack, threads=threads)).result()
        assert result.dtype == bool
        np.testing.assert_array_equal(result, [skeletonizer.thin(v) for v in volumes])


@pytest.mark.parametrize(
    "array, message",
    [
        (da.ones((2, 8, 8), chunks=4), r"4-D array\), got shape \(2, 8, 8\)"),
        (da.ones((2, 8, 8, 8), chunks=(1, 4, 8, 8)), r"splits them between chunks .*rechunk"),
        (da.ones((2, 8, 8, 8), chunks=(1, 8, 8, 4)), r"splits them between chunks .*rechunk"),
    ],
    ids=["3-D", "planes split", "columns split"],
)
def test_volumes_refuse_what_is_not_whole_volumes(array, message):
    with pytest.raises(ValueError, match=message):
        thin_volumes(array)
