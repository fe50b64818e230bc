#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
# The program runs natively on a Wayland desktop through Qt's Wayland plugin.
if [[ "$purpose" == run || "$purpose" == test || "$purpose" == screenshot ]]; then
    packages+=(qt6-wayland)
fi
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
        orca speech-dispatcher
        openbox x11-xserver-utils imagemagick
        weston xwayland
        mutter kwin-wayland kwin-x11 kwin-style-breeze
    )
fi
# mutter hands out pictures of its screen only as screen casts over PipeWire.
if [[ "$purpose" == screenshot ]]; then
    packages+=(pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base
               gstreamer1.0-plugins-good)
fi
# The tests read numbers and the manual page under a German locale, and under
# one more whose number format is not C's; git makes one of the copies that
# must build the same package.
locales=()
if [[ "$purpose" == test ]]; then
    packages+=(locales git)
    locales=(de_DE.UTF-8 fr_FR.UTF-8)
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

# locale -a spells UTF-8 as utf8.
missing_locales=()
for name in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qx "${name%.UTF-8}.utf8" || missing_locales+=("$name")
done

if ((${#missing[@]} == 0 && ${#missing_locales[@]} == 0)); then
    exit 0
fi

as_root=()
if [[ "$(id -u)" != 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "deps.sh: ${#missing[@]} packages and ${#missing_locales[@]} locales are missing, which needs root, and there is no sudo: run  su -c 'bash $(realpath "$0") $purpose'  once, or install sudo" >&2
        exit 1
    fi
    as_root=(sudo)
fi
if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    # Through env, since sudo leaves the caller's environment behind: no
    # package may stop to ask a question. Another apt at work (an upgrade in
    # the background) is waited for, a quarter of an hour at most.
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
# Listed in /etc/locale.gen, the locales stay when the locales package
# regenerates them on an upgrade.
if ((${#missing_locales[@]} > 0)); then
    echo "Making the locales: ${missing_locales[*]}"
    for name in "${missing_locales[@]}"; do
        if ! grep -qx "$name UTF-8" /etc/locale.gen; then
            echo "$name UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
        fi
    done
    "${as_root[@]}" locale-gen >/dev/null
fi
