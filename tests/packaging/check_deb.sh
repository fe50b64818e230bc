#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree in a scratch directory and
# checks its control fields, its contents, the hardening of its program and
# what lintian says of it.
# Usage: check_deb.sh BUILD_DIR VERSION APP_ID PACKAGE "ICON SIZES"
set -euo pipefail

build="$1"
version="$2"
id="$3"
package="$4"
read -r -a sizes <<<"$5"
arch="$(dpkg --print-architecture)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi

# The name that "apt install ./ackermann-und-hofstadter_*.deb" finds.
deb="$scratch/${package}_${version}_${arch}.deb"
if [[ ! -f "$deb" ]]; then
    echo "FAIL: no ${deb##*/}; cpack wrote:"
    ls "$scratch"
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }

[[ "$(field Package)" == "$package" ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == math ]] || fail "Section: $(field Section)"
# The default names the project; a person who builds for others sets theirs.
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[[ "$(field Maintainer)" == "$(sed -n 's/^AH_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")" ]] ||
    fail "Maintainer is not the configured AH_PACKAGE_MAINTAINER: $(field Maintainer)"
recommends="$(field Recommends)"
for wanted in qt6-translations-l10n qt6-wayland; do
    [[ "$recommends" =~ (^|,\ )"$wanted"(,|$) ]] || fail "Recommends lacks $wanted: $recommends"
done

# dpkg-shlibdeps writes each library package with the version the program
# needs; a hand-written list would lack the versions. Since Debian 13 some
# library packages carry "t64" after their name (64-bit time_t).
depends="$(field Depends)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ "$depends" =~ (^|,\ )"$library"(t64)?\ \(\>=\ [^\)]+\) ]] ||
        fail "Depends lacks '$library (>= ...)' (or ${library}t64): $depends"
done
# The font the window asks for.
[[ "$depends" =~ (^|,\ )fonts-liberation(,|$) ]] || fail "Depends lacks fonts-liberation: $depends"

description="$(field Description)"
[[ "$(head -n 1 <<<"$description")" == *Ackermann*Hofstadter* ]] || fail "Description's synopsis: $description"
grep -q 'Rekursion' <<<"$description" || fail "Description has no German paragraph: $description"

# Contents: path and mode of each entry; every file belongs to root.
dpkg-deb -c "$deb" >"$scratch/contents"
listing() { awk '{ print $1, $2, $NF }' "$scratch/contents"; }
expect_file() { # mode, path
    listing | grep -qxF -e "$1 root/root ./$2" || fail "no $1 root/root ./$2 in the package"
}
expect_file -rwxr-xr-x "usr/bin/$package"
expect_file -rw-r--r-- "usr/share/applications/$id.desktop"
expect_file -rw-r--r-- "usr/share/metainfo/$id.metainfo.xml"
for size in "${sizes[@]}"; do
    expect_file -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
expect_file -rw-r--r-- "usr/share/icons/hicolor/scalable/apps/$id.svg"
expect_file -rw-r--r-- "usr/share/man/man1/$package.1.gz"
expect_file -rw-r--r-- "usr/share/man/de/man1/$package.1.gz"
expect_file -rw-r--r-- "usr/share/doc/$package/copyright"
expect_file -rw-r--r-- "usr/share/doc/$package/changelog.gz"
expect_file -rw-r--r-- "usr/share/lintian/overrides/$package"
owners="$(listing | awk '{ print $2 }' | sort -u)"
[[ "$owners" == root/root ]] || fail "entries not owned by root/root: $owners"
modes="$(listing | awk '$1 ~ /^d/ { print $1 }' | sort -u)"
[[ "$modes" == drwxr-xr-x ]] || fail "directories not drwxr-xr-x: $modes"

# The packaged program is the built one, stripped of its symbols and of the
# compiler's .comment, and hardened as Debian's hardening=+all asks: PIE,
# read-only relocations bound at start, stack protector, fortified libc
# calls. (-fcf-protection shows in the compile commands below.)
dpkg-deb -x "$deb" "$scratch/unpacked"
program="$scratch/unpacked/usr/bin/$package"
kind="$(file -b "$program")"
[[ "$kind" == ELF*"pie executable"* && "$kind" == *", stripped"* ]] || fail "usr/bin/$package is not a stripped PIE program: $kind"
sections="$(readelf -SW "$program")"
for section in .comment .symtab; do
    grep -qF " $section " <<<"$sections" && fail "usr/bin/$package keeps its $section section"
done
dynamic="$(readelf -dW "$program")"
grep -qE '\(FLAGS\) +BIND_NOW' <<<"$dynamic" || fail "usr/bin/$package is not linked with -z now"
grep -qE '\(FLAGS_1\) +Flags: .*\bPIE\b' <<<"$dynamic" || fail "usr/bin/$package is not a position-independent executable"
readelf -lW "$program" | grep -q GNU_RELRO || fail "usr/bin/$package has no read-only relocations (-z relro)"
imports="$(readelf --dyn-syms -W "$program")"
grep -q ' __stack_chk_fail' <<<"$imports" || fail "usr/bin/$package has no stack protector"
grep -qE ' __[a-z]+_chk(@| )' <<<"$imports" || fail "usr/bin/$package calls no fortified libc function"
# Every compile of the program's sources had the flags.
if [[ -f "$build/compile_commands.json" ]]; then
    for flag in -fstack-protector-strong -fcf-protection -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security; do
        missing="$(grep -F '"command":' "$build/compile_commands.json" | grep -E '/(calc|forms|ui|app|base)/' |
            grep -vcF -e " $flag " || true)"
        ((missing == 0)) || fail "$missing of the program's compile commands lack $flag"
    done
fi

# What a distribution checks. Lintian prints E: for errors, W: for
# warnings, I: for information and P: for pedantic notes; none is expected.
status=0
lintian --display-info --pedantic --display-experimental --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
tags="$(grep -E '^[EWIPX]: ' "$scratch/lintian.log" || true)"
if [[ -n "$tags" ]]; then
    fail "lintian --pedantic:"$'\n'"$tags"
elif ((status != 0)); then
    cat "$scratch/lintian.log"
    fail "lintian exited with $status"
fi

if ((failures)); then
    echo "--- control"
    dpkg-deb -f "$deb"
    echo "--- contents"
    cat "$scratch/contents"
    exit 1
fi
echo "${deb##*/}: Depends: $depends"
echo "lintian --display-info --pedantic --display-experimental: no tags"
