#!/usr/bin/env bash
# Installs the Debian packages that building, testing, running and packaging
# need, and only those that are missing.
# Usage: scripts/deps.sh [run|test|screenshot|package]
set -euo pipefail

purpose="${1:-test}"
case "$purpose" in
run | test | screenshot | package) ;;
*)
    echo "deps.sh: no such purpose '$purpose' (run, test, screenshot or package)" >&2
    exit 2
    ;;
esac

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-translations-l10n
    libqt6opengl6-dev libgl-dev libxkbcommon-dev
    fonts-liberation libxcb1-dev libtbb-dev
)
# cpack's DEB generator reads the program's libraries with file and
# dpkg-shlibdeps.
if [[ "$purpose" == test || "$purpose" == package ]]; then
    packages+=(dpkg-dev file)
fi
if [[ "$purpose" == test || "$purpose" == screenshot ]]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xdotool xclip x11-utils xauth libx11-dev
        clang libclang-rt-14-dev llvm-14
        desktop-file-utils appstream lintian
        python3 librsvg2-bin
        python3-pyatspi at-spi2-core dbus-daemon
        orca speech-dispatcher
        openbox x11-xserver-utils imagemagick
    )
fi
if [[ "$purpose" == screenshot ]]; then
    packages+=(imagemagick openbox)
fi

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [[ "$(id -u)" != 0 ]]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
