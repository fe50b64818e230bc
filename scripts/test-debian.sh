#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's test command on another Debian release: in a chroot of
# that release, built with debootstrap from the mirror this machine's apt
# uses (or the one given), into which the checkout's last commit is cloned. Then a package built
# here, on this machine's release, is installed there, and the window's
# end-to-end test drives the installed program (a click on Berechnen computes
# A(2, 3) = 9, among the rest): a user's package keeps working after the
# upgrade.
#
# The chroot is kept between runs (under AH_CHROOT_CACHE, default
# /var/cache/ackermann-und-hofstadter), with the packages the tests need;
# each run starts from a fresh clone. Packages are installed with the
# network; the tests run in a network namespace of their own with only the
# loopback device, so that their X servers, which pick a free display, cannot
# meet the displays of this machine. The chroot's mounts live in a mount
# namespace of this script's own and are unmounted when it ends.
#
# Only committed work is tested. Needs root (through sudo when not root).
# Usage: scripts/test-debian.sh [--mirror URI] [RELEASE]   (default trixie, Debian 13)
#   --mirror URI  the Debian archive to build the chroot from (http, https
#                 or file); also AH_DEBIAN_MIRROR=URI. Without either, the
#                 first Debian archive in this machine's apt sources that
#                 serves this machine's release.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

usage="usage: scripts/test-debian.sh [--mirror URI] [RELEASE]"
mirror="${AH_DEBIAN_MIRROR:-}"
arguments=("$@")
while (($# > 0)); do
    case "$1" in
    --mirror)
        (($# >= 2)) || { echo "test-debian.sh: --mirror needs a URI; $usage" >&2; exit 2; }
        mirror="$2"
        shift 2
        ;;
    --mirror=*)
        mirror="${1#--mirror=}"
        shift
        ;;
    -*)
        echo "test-debian.sh: no option $1; $usage" >&2
        exit 2
        ;;
    *) break ;;
    esac
done
(($# <= 1)) || { echo "test-debian.sh: $usage" >&2; exit 2; }
release="${1:-trixie}"
[[ "$release" =~ ^[a-z]+$ ]] || {
    echo "test-debian.sh: '$release' is not a release's code name (trixie, bookworm, ...)" >&2
    exit 2
}

# The URI of the first Debian archive that apt on this machine reads this
# machine's release from; nothing when there is none.
host_mirror() {
    local codename files=()
    codename="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")"
    shopt -s nullglob
    files=(/etc/apt/sources.list.d/*.sources)
    if [[ -n "$codename" && ${#files[@]} -gt 0 ]]; then
        awk -v want="$codename" '
            BEGIN { RS = "" }
            {
                types = ""; uris = ""; suites = ""; enabled = "yes"
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^#/) continue
                    key = tolower(line); sub(/:.*/, "", key)
                    value = line; sub(/^[^:]*:[ \t]*/, "", value)
                    if (key == "types") types = value
                    else if (key == "uris") uris = value
                    else if (key == "suites") suites = value
                    else if (key == "enabled") enabled = tolower(value)
                }
                if (enabled != "no" && (" " types " ") ~ / deb / && (" " suites " ") ~ (" " want " ")) {
                    split(uris, u, /[ \t]+/)
                    print u[1]
                    exit
                }
            }' "${files[@]}"
    fi
    files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    if [[ -n "$codename" ]]; then
        for file in "${files[@]}"; do
            [[ -r "$file" ]] || continue
            # deb [options] URI SUITE COMPONENT...
            sed -E 's/\[[^]]*\]//' "$file" | awk -v want="$codename" '$1 == "deb" && $3 == want { print $2; exit }'
        done
    fi
}
if [[ -z "$mirror" ]]; then
    mirror="$(host_mirror | grep -E '^(https?|file)://' | head -n 1)"
    [[ -n "$mirror" ]] || {
        echo "test-debian.sh: no Debian archive for this machine's release in its apt sources; name one with --mirror URI or AH_DEBIAN_MIRROR" >&2
        exit 1
    }
elif ! [[ "$mirror" =~ ^(https?|file):// ]]; then
    echo "test-debian.sh: the mirror '$mirror' is no http, https or file URI" >&2
    exit 2
fi

if [[ "$(id -u)" != 0 ]]; then
    exec sudo --preserve-env=AH_CHROOT_CACHE,AH_DEBIAN_MIRROR bash "$0" "${arguments[@]}"
fi
scripts/deps.sh chroot || exit 1

# Mounts made in a private mount namespace vanish with it, even when the
# script is killed before its clean-up can run.
if [[ -z "${AH_CHROOT_NAMESPACE:-}" ]]; then
    AH_CHROOT_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "${arguments[@]}"
fi

started=$SECONDS
elapsed() { printf '%d min %02d s' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)); }

cache="${AH_CHROOT_CACHE:-/var/cache/ackermann-und-hofstadter}"
root="$cache/debian-$release"
mkdir -p "$cache" || exit 1
# One run at a time uses a chroot.
exec 9>"$cache/debian-$release.lock"
flock -w 1800 9 || {
    echo "test-debian.sh: another run has held $cache/debian-$release.lock for half an hour" >&2
    exit 1
}

# --- the chroot ----------------------------------------------------------------

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    mounted=()
}
scratch=""
cleanup() {
    unmount_all
    [[ -n "$scratch" ]] && rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

if [[ ! -e "$root/.complete" ]]; then
    echo "--- building a Debian $release chroot in $root from $mirror"
    rm -rf "$root" "$root.new"
    # git, as on any machine the project is cloned on.
    if ! debootstrap --variant=minbase --include=git,ca-certificates "$release" "$root.new" "$mirror" \
        >"$cache/debootstrap-$release.log" 2>&1; then
        tail -n 30 "$cache/debootstrap-$release.log"
        echo "test-debian.sh: debootstrap $release failed ($(elapsed))" >&2
        exit 1
    fi
    # Packages installed in the chroot start no services.
    printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
    chmod 755 "$root.new/usr/sbin/policy-rc.d"
    touch "$root.new/.complete"
    mv "$root.new" "$root"
    echo "--- chroot built in $(elapsed)"
fi

bind() { # SOURCE TARGET MOUNT-OPTIONS...
    mkdir -p "$root$2"
    mount "${@:3}" "$1" "$root$2" || exit 1
    mounted+=("$root$2")
}
bind proc /proc -t proc
bind sysfs /sys -t sysfs -o ro
bind /dev /dev --bind
bind /dev/pts /dev/pts --bind
bind /dev/shm /dev/shm --bind
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# What runs in the chroot does not hold the lock: a process it leaves
# behind must not stop the next run.
in_chroot() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" 9>&-
}
# The same with no network but the loopback device.
in_chroot_offline() {
    unshare --net -- bash -c 'ip link set lo up && exec "$@"' in_chroot_offline \
        chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" 9>&-
}

head="$(git rev-parse HEAD)" || exit 1
project=/root/ackermann-und-hofstadter
echo "--- cloning $head into the chroot's $project"
rm -rf "$root$project"
git clone --quiet --no-hardlinks "$PWD" "$root$project" &&
    git -C "$root$project" checkout --quiet --detach "$head" || exit 1
# A package left behind by a run that was killed is not the one to test.
in_chroot dpkg --purge ackermann-und-hofstadter >/dev/null 2>&1

echo "--- installing what the tests need ($(elapsed))"
in_chroot bash -c "cd $project && scripts/deps.sh test" || {
    echo "test-debian.sh: installing the packages in the chroot failed ($(elapsed))" >&2
    exit 1
}

# --- the README's test command -------------------------------------------------

scratch="$(mktemp -d)"
echo "--- bash scripts/test.sh in Debian $release ($(elapsed))"
in_chroot_offline bash -c "cd $project && bash scripts/test.sh" 2>&1 | tee "$scratch/test.log"
closing="$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?$' "$scratch/test.log" | tail -n 1)"
passed=0
failed=1
skipped=0
if [[ -n "$closing" ]]; then
    read -r _ passed _ failed _ skipped _ <<<"${closing//,/}"
    skipped="${skipped:-0}"
else
    echo "test-debian.sh: scripts/test.sh in Debian $release ended without its closing line" >&2
fi
echo "--- Debian $release: $closing ($(elapsed))"

# --- this machine's package after the upgrade ----------------------------------

package_works() {
    echo "--- building this machine's package ($(elapsed))"
    local here="$scratch/source" debs
    git clone --quiet "$PWD" "$here" && git -C "$here" checkout --quiet --detach "$head" || return 1
    (cd "$here" && bash scripts/package.sh >"$scratch/package.log" 2>&1 9>&-) || {
        tail -n 30 "$scratch/package.log"
        return 1
    }
    debs=("$here"/build/release/ackermann-und-hofstadter_*.deb)
    mkdir -p "$root/root/host-package"
    rm -f "$root"/root/host-package/*.deb
    cp "${debs[-1]}" "$root/root/host-package/" || return 1
    echo "--- installing ${debs[-1]##*/} into Debian $release ($(elapsed))"
    # The chroot's package lists may be older than its mirror: read again
    # when what the package needs cannot be had.
    local install='DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./root/host-package/*.deb'
    in_chroot bash -c "$install" >"$scratch/install.log" 2>&1 ||
        in_chroot bash -c "apt-get update -qq && $install" >"$scratch/install.log" 2>&1 || {
        cat "$scratch/install.log"
        return 1
    }
    # The window's end-to-end test, on the installed program; its helper that
    # closes the window comes from the build of the test command above.
    local wm_close="$project/build/ci/tests/e2e/wm_close"
    [[ -x "$root$wm_close" ]] || {
        echo "no $wm_close: the test command's build failed"
        return 1
    }
    in_chroot_offline /usr/bin/python3 "$project/tests/e2e/window_e2e.py" /usr/bin/ackermann-und-hofstadter "$wm_close"
}
if package_works; then
    passed=$((passed + 1))
    echo "--- Debian $release: the package built on this machine passes the window's test, A(2, 3) = 9 among it"
else
    failed=$((failed + 1))
    echo "FAIL: the package built on this machine does not work in Debian $release"
fi
in_chroot dpkg --purge ackermann-und-hofstadter >/dev/null 2>&1

echo "Debian $release, in $(elapsed):"
echo "tests: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
