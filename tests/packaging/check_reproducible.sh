#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the package twice, as two people would who get the same sources:
# two copies in two folders of different names, the second made later (so
# every file time differs) and made a git checkout with a commit of this
# moment, the first a plain source tree; each built with the release preset
# in its own time zone and locale, and packed with cpack. The two packages
# must be the same bytes.
# The umask stays 022, as scripts/package.sh sets it: CPack gives the
# package's own members (debian-binary, control.tar, data.tar) the modes the
# umask leaves.
# Usage: check_reproducible.sh SOURCE_DIR JOBS
set -euo pipefail

source_dir="$1"
jobs="$2"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The files of the commit, and any new file not yet committed; no build
# trees, no git metadata.
sources() {
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$source_dir" ls-files -z --cached --others --exclude-standard
    else
        (cd "$source_dir" && find . -path ./build -prune -o -path ./.git -prune -o -type f -print0)
    fi
}

copy() { # folder, git or plain
    local copy="$scratch/$1"
    mkdir -p "$copy"
    # --touch: the files get the time of this copy, as a fresh checkout's do.
    sources | tar -C "$source_dir" --null --no-recursion -T - -cf - | tar -C "$copy" --touch -xf -
    if [[ "$2" == git ]]; then
        git -C "$copy" init -q &&
            git -C "$copy" add -A &&
            git -C "$copy" -c user.name=Check -c user.email=check@invalid commit -qm "a checkout of now" ||
            { echo "FAIL: could not make $1 a git checkout"; exit 1; }
    fi
}

build() { # folder, time zone, locale
    local copy="$scratch/$1"
    (
        cd "$copy"
        umask 022
        export TZ="$2" LC_ALL="$3"
        unset SOURCE_DATE_EPOCH
        cmake --preset release >"$copy.log" 2>&1 &&
            cmake --build --preset release --parallel "$jobs" >>"$copy.log" 2>&1 &&
            cpack --config build/release/CPackConfig.cmake -B "$copy.out" >>"$copy.log" 2>&1
    ) || { cat "$copy.log"; echo "FAIL: building in $1"; return 1; }
    debs=("$copy.out"/*.deb)
    ((${#debs[@]} == 1)) || { echo "FAIL: cpack in $1 wrote ${#debs[@]} packages"; return 1; }
}

# Two seconds apart, every file time of the second copy differs from the
# first's; the two then build side by side.
copy first plain
sleep 2
copy second-checkout git
build first UTC C.UTF-8 &
first=$!
build second-checkout Pacific/Kiritimati C &
second=$!
built=0
wait "$first" && built=$((built + 1))
wait "$second" && built=$((built + 1))
((built == 2)) || exit 1
one=("$scratch/first.out"/*.deb)
two=("$scratch/second-checkout.out"/*.deb)

if cmp -s "${one[0]}" "${two[0]}"; then
    echo "${one[0]##*/}: both builds give the same bytes, sha256 $(sha256sum "${one[0]}" | cut -d' ' -f1)"
    exit 0
fi

echo "FAIL: the two builds give different packages"
if command -v diffoscope >/dev/null; then
    diffoscope "${one[0]}" "${two[0]}" | head -n 200 || true
else
    for deb in "${one[0]}" "${two[0]}"; do
        ar tv "$deb"
        dpkg-deb -c "$deb" | sort -k6 >"$deb.contents"
        mkdir -p "$deb.x" && dpkg-deb -R "$deb" "$deb.x"
    done
    diff "${one[0]}.contents" "${two[0]}.contents" || true
    diff -r "${one[0]}.x" "${two[0]}.x" || true
fi
exit 1
