#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds a release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: run this from a desktop session (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
    exit 1
fi

scripts/deps.sh run

build="${BUILD_DIR:-build/release}"
scripts/build.sh release "$build"
exec "$build/app/ackermann-und-hofstadter"
