#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the program as a release build (no tests,
# no benchmarks), packs it into a Debian package with cpack and says how to
# install it.
#
# The package is reproducible: its times are the release date in
# packaging/changelog (CMakeLists.txt), whether the sources are a git
# checkout or not, and the umask is fixed, as cpack gives the package's own
# members the modes the umask leaves.
# Usage: scripts/package.sh   (BUILD_DIR, default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

scripts/deps.sh package

build="${BUILD_DIR:-build/release}"
scripts/build.sh release "$build"
(cd "$build" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log" >&2; exit 1; }

debs=("$build"/ackermann-und-hofstadter_*.deb)
deb="${debs[-1]}"
as_root=""
[[ "$(id -u)" == 0 ]] || as_root="sudo "
echo
echo "Built $deb"
# apt takes a file for a package name only with a slash in its path.
[[ "$deb" == /* ]] || deb="./$deb"
echo "Install it with:  ${as_root}apt install $deb"
echo "Remove it with:   ${as_root}apt remove ackermann-und-hofstadter"
