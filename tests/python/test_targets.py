"""The engine's vector targets, forced through SKELETONIZER_TARGET in a fresh interpreter: the
package runs on a processor without AVX2 and every path it can take gives the same cells."""

import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

# Pictures and a volume from fixed seeds, thinned and analysed; the default target's answer is
# the reference.
SCRIPT = """
import sys
import numpy as np
import skeletonizer
rng = np.random.default_rng(7)
picture = rng.random((300, 257)) < 0.55
volume = rng.random((40, 45, 70)) < 0.6
skeleton = skeletonizer.thin(picture, threads=3)
figures, _ = skeletonizer.analyze(skeleton)
np.savez(sys.argv[1], picture=skeleton, volume=skeletonizer.thin(volume, threads=2),
         branches=figures["branches"], length=figures["length"])
"""


def run(tmp_path, target):
    out = tmp_path / f"{target or 'default'}.npz"
    env = dict(os.environ)
    env.pop("SKELETONIZER_TARGET", None)
    if target:
        env["SKELETONIZER_TARGET"] = target
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(out)], env=env,
                          capture_output=True, text=True)
    return done, out


def available_targets():
    targets = ["baseline"]
    cpuinfo = Path("/proc/cpuinfo")
    flags = cpuinfo.read_text() if cpuinfo.exists() else ""
    if " avx2" in flags:
        targets.append("avx2")
    if " avx512f" in flags and " avx512bw" in flags:
        targets.append("avx512")
    return targets


@pytest.mark.parametrize("target", available_targets())
def test_every_target_gives_the_default_targets_cells(tmp_path, target):
    done, reference = run(tmp_path, None)
    assert done.returncode == 0, done.stderr
    done, forced = run(tmp_path, target)
    assert done.returncode == 0, done.stderr
    with np.load(reference) as expected, np.load(forced) as actual:
        for name in expected.files:
            np.testing.assert_array_equal(actual[name], expected[name], err_msg=name)


def test_an_unknown_target_is_refused_with_those_the_processor_runs(tmp_path):
    done, _ = run(tmp_path, "sse9")
    assert done.returncode != 0
    assert "SKELETONIZER_TARGET=sse9 names no target; this processor runs baseline" in done.stderr
    assert "ValueError" in done.stderr
