"""The installed package's metadata, as pip shows it and package indexes read it."""

import re
from importlib import metadata

from conftest import ROOT

import skeletonizer


def project_version() -> str:
    """The version of project() in CMakeLists.txt, the one place the project keeps it."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*Skeletonizer\s+VERSION\s+([0-9.]+)", text)[1]


def test_every_version_is_the_projects():
    assert skeletonizer.__version__ == metadata.version("skeletonizer") == project_version()


def test_metadata_names_the_licence_and_carries_the_readme():
    fields = metadata.metadata("skeletonizer")
    assert fields["License"] == "BSD-3-Clause"
    assert "License :: OSI Approved :: BSD License" in fields.get_all("Classifier")
    assert fields["Requires-Python"] == ">=3.11"
    assert fields["Description-Content-Type"] == "text/markdown"
    whole = metadata.distribution("skeletonizer").read_text("METADATA")
    readme = (ROOT / "README.md").read_text()
    assert readme.split("\n\n")[1] in whole, "the README is the long description"


def test_the_licence_text_is_installed():
    licence = [file for file in metadata.files("skeletonizer") if file.name == "LICENSE"]
    assert len(licence) == 1
    text = licence[0].read_text()
    assert text.startswith("BSD 3-Clause License") and "The Skeletonizer developers" in text
