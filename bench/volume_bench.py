"""skeletonizer.thin on volumes, one thread and two, against scikit-image's skeletonize_3d on
the same boolean volumes, in one process.

    /usr/bin/python3 bench/volume_bench.py [--sizes 128 256 512] [--repeats 5]

Needs the package installed (pip install --no-build-isolation .) and python3-skimage. Checks
that both give the same voxels, then prints medians, one thread and two taken in turn (and one
thread's processor time), and the memory one thread's call takes beyond its input (output
included). The machine's other load shows in every
number: run it on a quiet machine.
"""

import argparse
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from skimage.morphology import skeletonize_3d

import skeletonizer


def blobs(size: int, seed: int = 1) -> np.ndarray:
    """Smoothed noise cut at its 60th percentile: rounded blobs about a tenth of the side
    across, cut by every face."""
    rng = np.random.default_rng(seed)
    field = rng.random((size, size, size), np.float32)
    reach = max(1, size // 64)
    for axis in range(3):
        for _ in range(3):
            total = field.copy()
            for step in range(1, reach + 1):
                total += np.roll(field, step, axis) + np.roll(field, -step, axis)
            field = total / (2 * reach + 1)
    return field > np.quantile(field, 0.6)


def tube_network(size: int, tubes: int = 40, seed: int = 2) -> np.ndarray:
    """Straight tubes of radius 2 to 6 between random points, crossing one another, as vessels
    or fibres would."""
    rng = np.random.default_rng(seed)
    volume = np.zeros((size, size, size), bool)
    for _ in range(tubes):
        a, b = rng.uniform(0, size, 3), rng.uniform(0, size, 3)
        radius = rng.uniform(2, 6)
        low = np.maximum(np.floor(np.minimum(a, b) - radius), 0).astype(int)
        high = np.minimum(np.ceil(np.maximum(a, b) + radius) + 1, size).astype(int)
        grid = np.stack(np.meshgrid(*[np.arange(lo, hi) + 0.5 for lo, hi in zip(low, high)],
                                    indexing="ij"), -1)
        t = np.clip((grid - a) @ (b - a) / ((b - a) @ (b - a)), 0, 1)
        near = np.linalg.norm(grid - a - t[..., None] * (b - a), axis=-1) <= radius
        volume[tuple(slice(lo, hi) for lo, hi in zip(low, high))] |= near
    return volume


def seconds(function, volume: np.ndarray) -> float:
    start = time.perf_counter()
    function(volume)
    return time.perf_counter() - start


def processor_seconds(function, volume: np.ndarray) -> float:
    """The process's processor time for the call, all threads together: on a machine shared
    with other work it says more than the wall clock about one thread's own cost."""
    start = time.process_time()
    function(volume)
    return time.process_time() - start


def median_seconds(function, volume: np.ndarray, repeats: int) -> float:
    return statistics.median(seconds(function, volume) for _ in range(repeats))


# Run in a fresh interpreter, so that no memory freed by earlier calls is reused unseen.
PEAK = """
import sys, numpy, skeletonizer
def status(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field))
volume = numpy.load(sys.argv[1])
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = status("VmRSS:")
skeletonizer.thin(volume, threads=1)
print((status("VmHWM:") - before) / 1024)
"""


def peak_megabytes(volume: np.ndarray) -> float:
    """How far one thread's call raises the resident memory of a process holding the volume
    (Linux: the kernel's high-water mark is reset first)."""
    with tempfile.NamedTemporaryFile(suffix=".npy") as saved:
        np.save(saved.name, volume)
        answer = subprocess.run([sys.executable, "-c", PEAK, saved.name], check=True,
                                capture_output=True, text=True)
    return float(answer.stdout)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[128, 256])
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()

    volumes = {}
    for size in arguments.sizes:
        volumes[f"blobs {size}^3"] = blobs(size)
        volumes[f"tube network {size}^3"] = tube_network(size)
    print(f"{'volume':22} {'fill':>5} {'1 thread (ms)':>14} {'CPU':>7} {'2 threads':>10}"
          f" {'skeletonize_3d':>15} {'ratio 1':>8} {'ratio 2':>8} {'peak MB':>8}")
    for name, volume in volumes.items():
        ours = skeletonizer.thin(volume, threads=1)
        if not np.array_equal(ours, skeletonize_3d(volume) != 0):
            raise SystemExit(f"{name}: not the voxels skeletonize_3d gives")
        if not np.array_equal(ours, skeletonizer.thin(volume, threads=2)):
            raise SystemExit(f"{name}: two threads give other voxels than one")
        # In turn, so that the machine's load falls on both alike.
        ones, processor, twos = [], [], []
        for _ in range(arguments.repeats):
            ones.append(seconds(lambda v: skeletonizer.thin(v, threads=1), volume))
            processor.append(processor_seconds(lambda v: skeletonizer.thin(v, threads=1), volume))
            twos.append(seconds(lambda v: skeletonizer.thin(v, threads=2), volume))
        one, two = statistics.median(ones), statistics.median(twos)
        theirs = median_seconds(skeletonize_3d, volume, max(1, arguments.repeats // 2))
        peak = peak_megabytes(volume)
        print(f"{name:22} {volume.mean():5.0%} {one * 1e3:14.1f}"
              f" {statistics.median(processor) * 1e3:7.1f} {two * 1e3:10.1f}"
              f" {theirs * 1e3:15.0f} {theirs / one:7.1f}x {theirs / two:7.1f}x {peak:8.0f}")


if __name__ == "__main__":
    main()
