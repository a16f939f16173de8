"""Skeletonizing many pictures on a ``dask.distributed`` cluster, or stacks of pictures or of
volumes in a dask array.

Every worker needs this package installed. For files, the paths must mean the same on the
client and on every worker: a folder shared by all machines, or one machine.
"""

from __future__ import annotations

import os
import time
from collections.abc import Callable, Iterable
from dataclasses import dataclass, field
from typing import Any

import numpy as np

from . import FileResult, _skeletonize_file, thin

__all__ = ["BatchSummary", "skeletonize_files", "thin_stack", "thin_volumes"]


@dataclass
class BatchSummary:
    """What `skeletonize_files` did.

    Attributes
    ----------
    done : list of str
        The results written, in the order of their pictures (one per page).
    failed : dict of str to str
        Each picture that gave no result, with the reason.
    warnings : dict of str to list of str
        Pictures with pages that had no shape pixel, in words.
    megapixels : float
        Pixels of the pictures done, in millions.
    seconds : float
        Wall-clock time of the whole batch.
    """

    done: list[str] = field(default_factory=list)
    failed: dict[str, str] = field(default_factory=dict)
    warnings: dict[str, list[str]] = field(default_factory=dict)
    megapixels: float = 0.0
    seconds: float = 0.0




def skeletonize_files(
    paths: Iterable[str | os.PathLike[str]],
    out_dir: str | os.PathLike[str],
    *,
    client: Any = None,
    progress: Callable[[int, int], object] | None = None,
    **options: Any,
) -> BatchSummary:
    """Skeletonize picture files on a cluster, one task per picture.

    Parameters
    ----------
    paths : iterable of path-like
        The pictures, in any format `skeletonize_file` reads.
    out_dir : path-like
        The folder for the results, created when missing. Each result is named after its
        picture with the result format's extension (``.bmp`` by default), as the
        ``skeletonize`` command names it; a picture whose result would replace an earlier
        one's or a picture's fails.
    client : distributed.Client, optional
        The cluster to run on. By default a local cluster is started for the call and closed
        after it.
    progress : callable, optional
        Called here as ``progress(finished, total)`` each time a picture's task ends, in
        whatever order they end, succeeded or failed; `total` counts the tasks started.
    **options
        Passed to `skeletonize_file` for every picture.

    Returns
    -------
    BatchSummary
        The results written, the pictures that failed with their reasons, megapixels and
        seconds. A failure of one picture never stops the others.

    Examples
    --------
    >>> from distributed import Client
    >>> from skeletonizer.dask import skeletonize_files
    >>> summary = skeletonize_files(["a.bmp", "b.png"], "skeletons",
    ...                             client=Client("tcp://scheduler:8786"))  # doctest: +SKIP
    >>> summary.failed  # doctest: +SKIP
    {}
    """
    from distributed import Client

    from . import _files

    started = time.perf_counter()
    # The separator makes out_dir a folder even for one picture, as -o folder/ does.
    folder = os.path.join(os.fsdecode(out_dir), "")
    extension = str(options.get("format") or "bmp").lower()
    # The names go as the system's bytes and come back as str the way os.fsdecode makes them,
    # so that names that are not UTF-8 survive the trip.
    jobs = [
        (os.fsdecode(source), os.fsdecode(result), error)
        for source, result, error in _files.plan_outputs(
            [os.fsencode(p) for p in paths], os.fsencode(folder), extension
        )
    ]
    summary = BatchSummary()
    own_client = client is None
    if own_client:
        client = Client()
    try:
        # The options travel as one argument: submit() keeps keywords such as priority.
        futures = [
            None if error else client.submit(_skeletonize_file, source, result, options, pure=False)
            for source, result, error in jobs
        ]
        if progress is not None:
            from distributed import as_completed

            started_tasks = [future for future in futures if future is not None]
            for finished, _ in enumerate(as_completed(started_tasks), 1):
                progress(finished, len(started_tasks))
        pixels = 0
        for (source, result, error), future in zip(jobs, futures):
            if future is not None:
                try:
                    done: FileResult = future.result()
                    pixels += done.pixels
                    summary.done += done.outputs
                    if done.warnings:
                        summary.warnings[source] = done.warnings
                    continue
                except Exception as failure:  # a reader's error, or a worker lost under the task
                    error = str(failure) or type(failure).__name__
            summary.failed[source] = error
    finally:
        if own_client:
            client.close()
    summary.megapixels = pixels / 1e6
    summary.seconds = time.perf_counter() - started
    return summary


def _thin_block(block: np.ndarray) -> np.ndarray:
    return np.stack([thin(picture) for picture in block]) if len(block) else block.astype(bool)


def thin_stack(array: Any) -> Any:
    """Thin a stack of pictures held in a dask array, picture by picture.

    Parameters
    ----------
    array : dask.array.Array, 3-D
        Pictures stacked along the first axis. Each chunk must hold whole pictures: any
        chunking along the first axis, one chunk along the other two.

    Returns
    -------
    dask.array.Array of bool
        The skeletons, lazily, with the input's shape and chunks.

    Raises
    ------
    ValueError
        If the array is not 3-D or a picture is split between chunks.

    Examples
    --------
    >>> import dask.array as da
    >>> from skeletonizer.dask import thin_stack
    >>> stack = da.ones((4, 5, 5), dtype=bool, chunks=(1, 5, 5))
    >>> thin_stack(stack).sum(axis=(1, 2)).compute()
    array([3, 3, 3, 3])
    """
    if array.ndim != 3:
        raise ValueError(
            "thin_stack expects pictures stacked along the first axis (a 3-D array), "
            f"got shape {array.shape}"
        )
    if len(array.chunks[1]) > 1 or len(array.chunks[2]) > 1:
        raise ValueError(
            "thin_stack thins whole pictures, but this array splits them between chunks "
            f"(chunks {array.chunksize}); rechunk first: array.rechunk({{1: -1, 2: -1}})"
        )
    return array.map_blocks(_thin_block, dtype=bool)


def _thin_volumes_block(block: np.ndarray, threads: int | None) -> np.ndarray:
    if not len(block):
        return block.astype(bool)
    return np.stack([thin(volume, threads=threads) for volume in block])


def thin_volumes(array: Any, *, threads: int | None = 1) -> Any:
    """Thin volumes held in a dask array, volume by volume, one task per chunk of volumes.

    Parameters
    ----------
    array : dask.array.Array, 4-D
        Volumes (planes, rows, columns) stacked along the first axis. Each chunk must hold
        whole volumes: any chunking along the first axis, one chunk along the other three.
    threads : int or None, optional
        Threads thinning each volume within its task. The default, 1, leaves the cores to the
        cluster's tasks, as a worker runs as many as it has threads; ``None`` takes every core
        for each volume, for workers that run one task at a time. The result is the same for
        any number.

    Returns
    -------
    dask.array.Array of bool
        The skeletons, lazily, with the input's shape and chunks, each voxel for voxel what
        `skeletonizer.thin` gives its volume.

    Raises
    ------
    ValueError
        If the array is not 4-D or a volume is split between chunks.

    Examples
    --------
    >>> import dask.array as da
    >>> from skeletonizer.dask import thin_volumes
    >>> rods = da.zeros((4, 5, 5, 9), dtype=bool, chunks=(2, 5, 5, 9))
    >>> rods[:, 1:4, 1:4, 1:8] = True
    >>> thin_volumes(rods).sum(axis=(1, 2, 3)).compute()
    array([5, 5, 5, 5])
    """
    if array.ndim != 4:
        raise ValueError(
            "thin_volumes expects volumes stacked along the first axis (a 4-D array), "
            f"got shape {array.shape}"
        )
    if any(len(chunks) > 1 for chunks in array.chunks[1:]):
        raise ValueError(
            "thin_volumes thins whole volumes, but this array splits them between chunks "
            f"(chunks {array.chunksize}); rechunk first: array.rechunk({{1: -1, 2: -1, 3: -1}})"
        )
    return array.map_blocks(_thin_volumes_block, threads, dtype=bool)
