#!/usr/bin/python3
"""The command line beside its yardsticks in one run: medians of runs taken in turn, wall time
and peak memory (/usr/bin/time), printed as Markdown tables.

  bench/side-by-side.py [--skeletonize PATH] [--repeats 5] [--size 20000] [--folder DIR]
                        [--only io analysis threads]

io:       a SIZE x SIZE picture of discs and bands as grey PNG, TIFF (Deflate) and JPEG, to a
          mask PNG and an overlay PNG, beside `vips copy` decoding and re-encoding the same
          picture (Debian's libvips-tools).
analysis: --stats --branches beside the mask alone, on 4096 x 4096 strokes, blobs and noise.
threads:  --threads 1 beside --threads 2, neither pinned, on 4096 x 4096 disc, square, blobs.
Needs numpy; the pictures are made once in FOLDER and kept."""
import argparse
import os
import statistics
import subprocess
import sys
import time
import zlib
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent


def write_grey_png(path, picture):
    """An 8-bit grey PNG of a bool or uint8 array."""
    pixels = np.where(picture, 255, 0).astype(np.uint8) if picture.dtype == bool else picture
    height, width = pixels.shape
    raw = np.concatenate([np.zeros((height, 1), np.uint8), pixels], axis=1).tobytes()

    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 0, 0, 0, 0])
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def discs(size, count, radius, rng):
    picture = np.zeros((size, size), bool)
    for y, x, r in zip(rng.integers(0, size, count), rng.integers(0, size, count),
                       rng.integers(radius // 4, radius, count)):
        top, left = max(y - r, 0), max(x - r, 0)
        yy, xx = np.ogrid[top:min(y + r, size), left:min(x + r, size)]
        picture[top:y + r, left:x + r] |= (yy - y) ** 2 + (xx - x) ** 2 < r * r
    return picture


def strokes(size, rng):
    picture = np.zeros((size, size), bool)
    for _ in range(size // 8):
        y0, x0 = rng.integers(0, size, 2)
        angle, length, width = rng.uniform(0, np.pi), rng.integers(50, 600), rng.integers(3, 16)
        steps = np.linspace(0, length, length)
        ys = np.clip((y0 + steps * np.sin(angle)).astype(int), 0, size - 1)
        xs = np.clip((x0 + steps * np.cos(angle)).astype(int), 0, size - 1)
        for dy in range(width):
            picture[np.clip(ys + dy - width // 2, 0, size - 1), xs] = True
    return picture


def engine_pictures(folder):
    size = 4096
    rng = np.random.default_rng(7)
    yy, xx = np.ogrid[:size, :size]
    middle = size // 2
    made = {
        "strokes": lambda: strokes(size, rng),
        "blobs": lambda: discs(size, 600, 120, rng),
        "noise": lambda: rng.random((size, size)) < 0.5,
        "disc": lambda: (yy - middle) ** 2 + (xx - middle) ** 2 < 2000 ** 2,
        "square": lambda: (abs(yy - middle) < 2000) & (abs(xx - middle) < 2000),
    }
    paths = {}
    for name, make in made.items():
        paths[name] = folder / f"{name}.png"
        if not paths[name].exists():
            write_grey_png(paths[name], np.broadcast_to(make(), (size, size)))
    return paths


def large_pictures(folder, size):
    source = folder / f"large-{size}.png"
    if not source.exists():
        subprocess.run([sys.executable, HERE / "large-png.py", str(size), str(size), source],
                       check=True)
    paths = {}
    for kind, suffix in (("PNG", ".png"), ("TIFF", ".tif[compression=deflate]"),
                         ("JPEG", ".jpg[Q=90]")):
        path = folder / f"grey-{size}{suffix.split('[')[0]}"
        if not path.exists():
            subprocess.run(["vips", "copy", source, f"{path}{suffix[len(path.suffix):]}"],
                           check=True)
        paths[kind] = path
    return paths


def measure(command):
    """Wall seconds and peak megabytes of one run: the seconds from our own clock, as time(1)
    gives hundredths, a tenth of a run of the smaller pictures."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *map(str, command)],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(map(str, command))}\n{done.stderr}")
    return seconds, int(done.stderr.split()[-1]) / 1024


def in_turn(commands, repeats):
    """Each command's median seconds and megabytes, the commands run one after another."""
    runs = {name: [] for name in commands}
    for _ in range(repeats):
        for name, command in commands.items():
            runs[name].append(measure(command))
    return {name: (statistics.median(s for s, _ in r), statistics.median(m for _, m in r))
            for name, r in runs.items()}


def io_table(skeletonize, folder, size, repeats):
    print(f"\n{size} x {size} grey picture, medians of {repeats}:\n")
    print("| picture | `vips copy` to PNG | mask PNG | overlay PNG | mask / vips | overlay / vips |")
    print("|---|---|---|---|---|---|")
    out = folder / "out"
    for kind, path in large_pictures(folder, size).items():
        got = in_turn({
            "vips": ["vips", "copy", path, f"{out}-vips.png"],
            "mask": [skeletonize, path, "-o", f"{out}-mask.png", "--style", "mask"],
            "overlay": [skeletonize, path, "-o", f"{out}-overlay.png", "--style", "overlay"],
        }, repeats)
        cells = [f"{got[n][0]:.2f} s, {got[n][1]:.0f} MB" for n in ("vips", "mask", "overlay")]
        ratios = [f"{got[n][0] / got['vips'][0]:.2f}×" for n in ("mask", "overlay")]
        print(f"| {kind} | " + " | ".join(cells + ratios) + " |")


def analysis_table(skeletonize, folder, repeats):
    print(f"\n4096 x 4096, mask PNG, medians of {repeats}:\n")
    print("| picture | mask alone | with `--stats --branches` | time | memory |")
    print("|---|---|---|---|---|")
    pictures = engine_pictures(folder)
    for name in ("strokes", "blobs", "noise"):
        base = [skeletonize, pictures[name], "-o", folder / "out-analysis.png", "--style", "mask"]
        got = in_turn({
            "alone": base,
            "analysis": base + ["--stats", folder / "stats.csv", "--branches",
                                folder / "branches.csv"],
        }, repeats)
        (t1, m1), (t2, m2) = got["alone"], got["analysis"]
        print(f"| {name} | {t1:.3f} s, {m1:.0f} MB | {t2:.3f} s, {m2:.0f} MB | {t2 / t1:.2f}× "
              f"| {m2 / m1:.2f}× |")


def threads_table(skeletonize, folder, repeats):
    print(f"\n4096 x 4096, mask PNG, unpinned, medians of {repeats}:\n")
    print("| picture | 1 thread | 2 threads | speed-up |")
    print("|---|---|---|---|")
    pictures = engine_pictures(folder)
    for name in ("disc", "square", "blobs"):
        base = [skeletonize, pictures[name], "-o", folder / "out-threads.png", "--style", "mask"]
        got = in_turn({n: base + ["--threads", str(n)] for n in (1, 2)}, repeats)
        print(f"| {name} | {got[1][0]:.3f} s | {got[2][0]:.3f} s | "
              f"{got[1][0] / got[2][0]:.2f}× |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--skeletonize", default=HERE.parent / "build" / "cli" / "skeletonize")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--size", type=int, default=20000)
    parser.add_argument("--folder", type=Path, default=Path("bench-pictures"))
    parser.add_argument("--only", nargs="+", choices=["io", "analysis", "threads"],
                        default=["io", "analysis", "threads"])
    arguments = parser.parse_args()
    arguments.folder.mkdir(parents=True, exist_ok=True)
    os.environ.pop("DISPLAY", None)
    if "io" in arguments.only:
        io_table(arguments.skeletonize, arguments.folder, arguments.size, arguments.repeats)
    if "analysis" in arguments.only:
        analysis_table(arguments.skeletonize, arguments.folder, arguments.repeats)
    if "threads" in arguments.only:
        threads_table(arguments.skeletonize, arguments.folder, arguments.repeats)


if __name__ == "__main__":
    main()
