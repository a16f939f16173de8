#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# shell expect of it: both programs, the command's module found where it
# was installed, a valid desktop entry with its icon that opens the pictures
# it is given, and a manual page that knows every option the command offers.
set -euo pipefail

build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

for program in Skeletonizer skeletonize; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done

# Qt's GUI library would double the command's start-up; only pictures read
# whole, here a PBM, load it, from the installed module.
ldd "$prefix/bin/skeletonize" | grep -q libQt6Gui && fail "skeletonize loads Qt's GUI library at start"
printf 'P1\n3 3\n0 1 0\n1 1 1\n0 1 0\n' >"$prefix/plus.pbm"
"$prefix/bin/skeletonize" "$prefix/plus.pbm" -o "$prefix/plus.bmp" >/dev/null ||
    fail "the installed skeletonize cannot read a PBM"

entry=$prefix/share/applications/skeletonizer.desktop
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
    grep -qx 'Exec=Skeletonizer %f' "$entry" || fail "the desktop entry does not pass the file to open"
    grep -qE '^MimeType=(.*;)?image/bmp;' "$entry" || fail "the desktop entry does not offer to open bitmaps"
    grep -qE '^Categories=(.*;)?Graphics;' "$entry" || fail "the desktop entry is not in Graphics"
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    icon=$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg
    grep -q '<svg' "$icon" 2>/dev/null || fail "no SVG icon named $icon_name"
else
    fail "no desktop entry"
fi

manual=$prefix/share/man/man1/skeletonize.1
if [ -f "$manual" ]; then
    version=$("$prefix/bin/skeletonize" --version | awk '{print $2}')
    grep -qF "Skeletonizer $version" "$manual" || fail "the manual page is not of version $version"
    for option in $("$prefix/bin/skeletonize" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qF -- "${option//-/\\-}" "$manual" || fail "the manual page lacks $option"
    done
else
    fail "no manual page skeletonize.1"
fi

[ "$failures" -eq 0 ] && echo "installed and checked in $prefix"
exit "$failures"
