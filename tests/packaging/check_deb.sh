#!/usr/bin/env bash
# Builds the Debian package from the build tree in a scratch directory and
# checks its control fields and its contents with dpkg-deb.
# Usage: check_deb.sh BUILD_DIR VERSION
set -euo pipefail

build="$1"
version="$2"
id=ackermann-und-hofstadter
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
deb="$scratch/${id}_${version}_${arch}.deb"
if [[ ! -f "$deb" ]]; then
    echo "FAIL: no ${deb##*/}; cpack wrote:"
    ls "$scratch"
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }

[[ "$(field Package)" == "$id" ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == math ]] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[[ "$(field Recommends)" == *qt6-translations-l10n* ]] || fail "Recommends: $(field Recommends)"

# dpkg-shlibdeps writes each library package with the version the program
# needs; a hand-written list would lack the versions.
depends="$(field Depends)"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ "$depends" =~ (^|,\ )"$library"\ \(\>=\ [^\)]+\) ]] || fail "Depends lacks '$library (>= ...)': $depends"
done

description="$(field Description)"
[[ "$(head -n 1 <<<"$description")" == *Ackermann*Hofstadter* ]] || fail "Description's synopsis: $description"
grep -q 'Rekursion' <<<"$description" || fail "Description has no German paragraph: $description"

# Contents: path and mode of each entry; every file belongs to root.
dpkg-deb -c "$deb" >"$scratch/contents"
listing() { awk '{ print $1, $2, $NF }' "$scratch/contents"; }
expect_file() { # mode, path
    listing | grep -qxF -e "$1 root/root ./$2" || fail "no $1 root/root ./$2 in the package"
}
expect_file -rwxr-xr-x "usr/bin/$id"
expect_file -rw-r--r-- "usr/share/applications/$id.desktop"
expect_file -rw-r--r-- "usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 256; do
    expect_file -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
expect_file -rw-r--r-- "usr/share/icons/hicolor/scalable/apps/$id.svg"
owners="$(listing | awk '{ print $2 }' | sort -u)"
[[ "$owners" == root/root ]] || fail "entries not owned by root/root: $owners"

# The packaged program is the built one, stripped.
dpkg-deb -x "$deb" "$scratch/unpacked"
kind="$(file -b "$scratch/unpacked/usr/bin/$id")"
[[ "$kind" == ELF* && "$kind" == *", stripped"* ]] || fail "usr/bin/$id is not a stripped program: $kind"

if ((failures)); then
    echo "--- control"
    dpkg-deb -f "$deb"
    echo "--- contents"
    cat "$scratch/contents"
    exit 1
fi
echo "${deb##*/}: Depends: $depends"
