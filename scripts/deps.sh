#!/usr/bin/env bash
# Installs the Debian packages that building, testing, running and packaging
# need, and only those that are missing.
# The names are those both Debian 12 and Debian 13 know.
# Usage: scripts/deps.sh [run|test|screenshot|package|chroot]
set -euo pipefail

purpose="${1:-test}"
case "$purpose" in
run | test | screenshot | package | chroot) ;;
*)
    echo "deps.sh: no such purpose '$purpose' (run, test, screenshot, package or chroot)" >&2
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
        clang libclang-rt-dev llvm
        desktop-file-utils appstream lintian
        python3 librsvg2-bin
        python3-pyatspi at-spi2-core dbus-daemon
        openbox x11-xserver-utils imagemagick
    )
fi
if [[ "$purpose" == screenshot ]]; then
    packages+=(imagemagick openbox)
fi
# scripts/test-debian.sh: a chroot of another release, its network namespace.
if [[ "$purpose" == chroot ]]; then
    packages=(debootstrap iproute2 git util-linux)
fi

# A name is there when an installed package has it or provides it: Debian 13
# has some of the names above only as packages that others provide.
declare -A installed=()
while read -r name; do
    installed[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null | awk -F'|' '
    $1 ~ /^ii/ {
        print $2
        n = split($3, provided, ",")
        for (i = 1; i <= n; i++) {
            name = provided[i]
            sub(/^ +/, "", name)
            sub(/[ :(].*/, "", name)
            if (name != "") print name
        }
    }')
missing=()
for package in "${packages[@]}"; do
    [[ -n "${installed[$package]:-}" ]] || missing+=("$package")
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
