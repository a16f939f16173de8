"""Builds the extension through the project's CMake build, so the engine it links has one build
description (the one the program and the command line use) rather than a second list of sources."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
DECODER = "skeletonize-metafile-decoder"


def project_version() -> str:
    """The version project() gives in CMakeLists.txt, the one place the project keeps it."""
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*Skeletonizer\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError("CMakeLists.txt: no project(Skeletonizer VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        # ./test names its own tree, configured with SKEL_BUILD_PYTHON: nothing is compiled twice.
        given = os.environ.get("SKEL_CMAKE_BUILD_DIR")
        build_dir = Path(given) if given else Path(self.build_temp, "cmake")
        if not given:
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            options = ["-DCMAKE_BUILD_TYPE=Release", "-DSKEL_BUILD_TESTS=OFF",
                       "-DSKEL_BUILD_PYTHON=ON", f"-DPython_EXECUTABLE={sys.executable}"]
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *generator, *options],
                           check=True)
        target = Path(self.get_ext_fullpath(ext.name))
        module = ext.name.rpartition(".")[2]
        subprocess.run(["cmake", "--build", str(build_dir), "--target", module], check=True)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build_dir / "python" / target.name, target)
        if module == "_files":
            # Metafiles are decoded in a process of their own, by a program the extension looks
            # for beside itself.
            decoder = next((build_dir / "lib").rglob(DECODER))
            shutil.copy(decoder, target.parent / DECODER)


setup(
    version=project_version(),
    ext_modules=[Extension(f"skeletonizer.{module}", sources=[]) for module in ("_core", "_files")],
    cmdclass={"build_ext": CMakeBuild},
)
