"""`skeletonize --lines` in each format against `--branches` alone, on a road-like mask, as
whole processes, alternating, medians.

    /usr/bin/python3 bench/lines_bench.py build/cli/skeletonize [--size 8000] [--repeats 5]

The mask is a jittered grid of roads 5 to 15 pixels wide with diagonals across it, as a
classified aerial picture gives. The machine's other load shows in every number: run it on a
quiet machine.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time

import numpy as np
from PIL import Image, ImageDraw


def road_mask(size: int, seed: int = 3) -> Image.Image:
    rng = np.random.default_rng(seed)
    picture = Image.new("L", (size, size), 0)
    draw = ImageDraw.Draw(picture)
    spacing = 250
    for along in range(spacing // 2, size, spacing):
        for vertical in (False, True):
            points = []
            for across in range(0, size + spacing, spacing // 2):
                offset = along + rng.normal(0, spacing / 10)
                points.append((offset, across) if vertical else (across, offset))
            draw.line(points, fill=255, width=int(rng.integers(5, 16)), joint="curve")
    for _ in range(size // 400):
        a, b = rng.uniform(0, size, 2), rng.uniform(0, size, 2)
        draw.line([tuple(a), tuple(b)], fill=255, width=int(rng.integers(5, 12)))
    return picture


def run(command: list[str]) -> float:
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("skeletonize")
    parser.add_argument("--size", type=int, default=8000)
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        mask = os.path.join(folder, "roads.png")
        road_mask(arguments.size).save(mask)
        base = [arguments.skeletonize, mask, "-o", os.path.join(folder, "skeleton.png"),
                "--branches", os.path.join(folder, "branches.csv")]
        variants = {"--branches": base}
        for suffix in ("geojson", "gpkg", "shp", "dxf", "svg", "graphml"):
            variants[suffix] = base + ["--lines", os.path.join(folder, "lines." + suffix)]
        times: dict[str, list[float]] = {name: [] for name in variants}
        for _ in range(arguments.repeats):
            for name, command in variants.items():
                times[name].append(run(command))
        reference = statistics.median(times["--branches"])
        print(f"{arguments.size}² roads, medians of {arguments.repeats}")
        for name, values in times.items():
            median = statistics.median(values)
            print(f"{name:>10}  {median:6.2f} s  {median / reference:4.2f}×")


if __name__ == "__main__":
    main()
