#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# shell expect of it: both programs, the command's module and the metafile
# decoder found where they were installed, a valid desktop entry with its
# icon that opens the pictures it is given, and a manual page that knows
# every option the command offers.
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

# Metafiles are decoded by a program of their own, found from the installed
# module: here a black rectangle on white.
decoder=$(find "$prefix" -name skeletonize-metafile-decoder -perm -u+x)
[ -n "$decoder" ] || fail "the metafile decoder is not installed"
printf '%b' \
    '\x01\x00\x00\x00\x58\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\x63\x00\x00\x00\x31\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
    '\xe8\x03\x00\x00\xf4\x01\x00\x00\x20\x45\x4d\x46\x00\x00\x01\x00' \
    '\x90\x00\x00\x00\x04\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\xe8\x03\x00\x00\xe8\x03\x00\x00' \
    '\x64\x00\x00\x00\x64\x00\x00\x00\x25\x00\x00\x00\x0c\x00\x00\x00' \
    '\x04\x00\x00\x80\x2b\x00\x00\x00\x18\x00\x00\x00\x0a\x00\x00\x00' \
    '\x0a\x00\x00\x00\x5a\x00\x00\x00\x28\x00\x00\x00\x0e\x00\x00\x00' \
    '\x14\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x14\x00\x00\x00' >"$prefix/drawing.emf"
"$prefix/bin/skeletonize" "$prefix/drawing.emf" -o "$prefix/drawing.bmp" >/dev/null ||
    fail "the installed skeletonize cannot read an EMF"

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
