#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch DESTDIR, once for each of two
# prefixes, and checks that the program, its desktop entry, its icons, its
# metainfo, its manual pages, its copyright and its changelog land where the
# desktop, man and Debian look for them, that the entry points at the
# installed program and icon, and that nothing for developers slips in.
# Usage: check_install.sh BUILD_DIR PACKAGING_SOURCE_DIR APP_ID PACKAGE "ICON SIZES"
set -euo pipefail

build="$1"
sources="$2"
id="$3"
package="$4"
read -r -a sizes <<<"$5"

# shellcheck source=appstream_notes.sh
source "$(dirname "$0")/appstream_notes.sh"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expect_same() { # installed file, source file
    if [[ ! -f "$1" ]]; then
        fail "missing ${1#"$scratch"/}"
    elif ! cmp -s "$1" "$2"; then
        fail "${1#"$scratch"/} differs from $2"
    fi
}

expect_compressed() { # installed file, source file
    if [[ ! -f "$1" ]]; then
        fail "missing ${1#"$scratch"/}"
    elif ! gzip -dc "$1" | cmp -s - "$2"; then
        fail "${1#"$scratch"/} is not $2, compressed"
    fi
}

for prefix in /usr /opt/$package; do
    root="$scratch/root${prefix//\//_}"
    DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
        { cat "$scratch/install.log"; fail "cmake --install --prefix $prefix"; continue; }
    top="$root$prefix"
    share="$top/share"

    program="$top/bin/$package"
    [[ -f "$program" && -x "$program" ]] || fail "no executable program at ${program#"$scratch"/}"

    expect_same "$share/applications/$id.desktop" "$sources/$id.desktop"
    expect_same "$share/metainfo/$id.metainfo.xml" "$sources/$id.metainfo.xml"
    for size in "${sizes[@]}"; do
        expect_same "$share/icons/hicolor/${size}x${size}/apps/$id.png" \
            "$sources/icons/hicolor/${size}x${size}/apps/$package.png"
    done
    expect_same "$share/icons/hicolor/scalable/apps/$id.svg" "$sources/icons/$package.svg"
    expect_compressed "$share/man/man1/$package.1.gz" "$sources/man/$package.1"
    expect_compressed "$share/man/de/man1/$package.1.gz" "$sources/man/de/$package.1"
    expect_same "$share/doc/$package/copyright" "$sources/copyright"
    expect_compressed "$share/doc/$package/changelog.gz" "$sources/changelog"

    # What the desktop does with the entry: run Exec from PATH and find Icon
    # in the theme.
    entry="$share/applications/$id.desktop"
    if [[ -f "$entry" ]]; then
        exec_line="$(sed -n 's/^Exec=//p' "$entry")"
        [[ -x "$top/bin/${exec_line%% *}" ]] || fail "Exec=$exec_line is not an installed program"
        icon="$(sed -n 's/^Icon=//p' "$entry")"
        compgen -G "$share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
            fail "Icon=$icon is not in the installed hicolor theme"
    fi

    # Only the program and its data: no headers, libraries or CMake
    # packages of the libraries it is built from.
    stray="$(cd "$root" && find . -type f ! -path ".$prefix/bin/$package" ! -path ".$prefix/share/*" | sort)"
    [[ -z "$stray" ]] || fail "unexpected files installed under $prefix:"$'\n'"$stray"
done

# The installed tree as software centres read it: metainfo, desktop entry
# and icon together, strict but for the notes appstream_notes.sh allows.
status=0
appstreamcli validate-tree --pedantic --no-net "$scratch/root_usr" >"$scratch/tree.log" 2>&1 || status=$?
unexpected="$(unexpected_appstream_notes "$sources/$id.metainfo.xml" "$scratch/tree.log")"
if ((status != 0)) || [[ -n "$unexpected" ]]; then
    cat "$scratch/tree.log"
    fail "appstreamcli validate-tree"
fi

if ((failures)); then
    exit 1
fi
echo "installed tree complete under /usr and /opt/$package"
