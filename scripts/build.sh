#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one of the CMake presets, on every core. The folder
# is the preset's own (build/PRESET) unless one is given; an existing build
# is brought up to date, not made again.
# Usage: scripts/build.sh PRESET [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:?usage: scripts/build.sh PRESET [BUILD_DIR]}"
build="${2:-build/$preset}"
cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
