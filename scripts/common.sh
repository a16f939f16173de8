# Shared by ./run and ./test: installs what is missing, then configures and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
PACKAGES=(
    g++ cmake ninja-build pkg-config clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libisal-dev libpng-dev libjpeg-dev libtiff-dev libgdal-dev gdal-bin qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libemf2svg-dev libwmf-dev libseccomp-dev
    fonts-wqy-microhei
    desktop-file-utils man-db dpkg-dev file lintian
    python3-dev python3-venv python3-pip python3-setuptools python3-wheel pybind11-dev
    python3-numpy python3-dask python3-distributed python3-pytest python3-skimage
    python3-tifffile python3-pil python3-gdal python3-networkx imagemagick librsvg2-bin
)

install_missing() {
    local missing=()
    for pkg in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja "$@"
    cmake --build "$BUILD_DIR"
}
