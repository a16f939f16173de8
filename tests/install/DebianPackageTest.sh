#!/usr/bin/env bash
# Makes the Debian packages as `cpack -G DEB` does and checks them as Debian
# would: lintian finds no error and no warning but those the README explains,
# the licence is named, each package holds what Debian asks of it, nothing
# runs ldconfig, and the Python module imports from where the package puts it.
set -euo pipefail
# Outputs are checked from variables: grep -q leaves a pipe early, which
# pipefail would count as a failure.

build_dir=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

(cd "$build_dir" && cpack -G DEB -B "$out" >/dev/null)
programs=$(echo "$out"/skeletonizer_*.deb)
[ -f "$programs" ] || { echo "FAIL: cpack made no skeletonizer package" >&2; exit 1; }
python=$(find "$out" -maxdepth 1 -name 'python3-skeletonizer_*.deb')
packages=("$programs" ${python:+"$python"})

# Warnings a maintainer waives, each explained in the README's packaging section.
waived='initial-upload-closes-no-bugs'
report=$(lintian "${packages[@]}" 2>/dev/null || true)
echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
unexplained=$(grep '^W: ' <<<"$report" | grep -vE ": ($waived) " || true)
[ -z "$unexplained" ] || fail "lintian warns of what the README does not explain"

for deb in "${packages[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    grep -q 'BSD-3-Clause' <<<"$(dpkg-deb -f "$deb" Description)" || fail "$name does not name its licence"
    files=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for file in copyright changelog.Debian.gz; do
        grep -qx "./usr/share/doc/$name/$file" <<<"$files" || fail "$name lacks $file"
    done
    grep -q ldconfig <<<"$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO)" &&
        fail "$name runs ldconfig, but installs no library"
    copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$name/copyright")
    [ "${copyright%%$'\n'*}" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
        fail "$name's copyright file is not machine-readable"
    for licence in BSD-3-Clause GPL-2 LGPL-3 LGPL-2+; do
        grep -qxF "License: $licence" <<<"$copyright" || fail "$name's copyright file lacks $licence"
    done
done

files=$(dpkg-deb -c "$programs" | awk '{print $6}')
for page in skeletonize Skeletonizer; do
    grep -qx "./usr/share/man/man1/$page.1.gz" <<<"$files" || fail "no compressed manual page $page.1"
done

if [ -n "$python" ]; then
    version=$(dpkg-deb -f "$programs" Version)
    grep -qF "skeletonizer (= $version)" <<<"$(dpkg-deb -f "$python" Depends)" ||
        fail "python3-skeletonizer does not depend on skeletonizer $version"
    root=$out/root
    dpkg-deb -x "$python" "$root"
    PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -B -c '
import numpy as np, skeletonizer
assert skeletonizer.__file__.startswith("'"$root"'"), skeletonizer.__file__
assert skeletonizer.thin(np.ones((5, 9), bool)).sum() == 5
' || fail "the system's Python cannot import skeletonizer from python3-skeletonizer"
fi

[ "$failures" -eq 0 ] && echo "packages made and checked in $out"
exit "$failures"
