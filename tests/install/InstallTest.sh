#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# shell expect of it: both programs, the command's module and the metafile
# decoder found where they were installed, a valid desktop entry with its
# icon that opens the pictures it is given, and compressed manual pages for
# both, the command's knowing every option it offers.
set -euo pipefail
# Outputs are checked from variables: grep -q leaves a pipe early, which
# pipefail would count as a failure.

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
grep -q libQt6Gui <<<"$(ldd "$prefix/bin/skeletonize")" && fail "skeletonize loads Qt's GUI library at start"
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

# Manual pages are compressed as Debian ships them, without a name or a time
# stamp in the header (gzip -n), so that builds give the same bytes.
version=$("$prefix/bin/skeletonize" --version | awk '{print $2}')
for page in skeletonize Skeletonizer; do
    manual=$prefix/share/man/man1/$page.1.gz
    if [ ! -f "$manual" ]; then
        fail "no manual page $page.1.gz"
        continue
    fi
    [ "$(od -An -tx1 -j3 -N5 "$manual" | tr -d ' ')" = 0000000000 ] ||
        fail "$page.1.gz keeps a name or a time stamp"
    grep -qF "Skeletonizer $version" <<<"$(gzip -dc "$manual")" ||
        fail "the manual page $page.1 is not of version $version"
    # man-db's own check, which lintian also applies.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$manual" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "man warns of $page.1: $warnings"
done
manual=$(gzip -dc "$prefix/share/man/man1/skeletonize.1.gz" 2>/dev/null || true)
for option in $("$prefix/bin/skeletonize" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$manual" || fail "the manual page lacks $option"
done

[ "$failures" -eq 0 ] && echo "installed and checked in $prefix"
exit "$failures"
