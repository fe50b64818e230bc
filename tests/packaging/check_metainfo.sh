#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Validates the AppStream metainfo as strictly as appstreamcli can, offline.
# Every error, warning, info and pedantic note fails, except those that
# appstream_notes.sh names.
# Usage: check_metainfo.sh METAINFO_FILE
set -euo pipefail

metainfo="$1"
# shellcheck source=appstream_notes.sh
source "$(dirname "$0")/appstream_notes.sh"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$log" 2>&1 || status=$?
cat "$log"
((status == 0)) || { echo "FAIL: appstreamcli validate exited with $status"; exit 1; }

unexpected="$(unexpected_appstream_notes "$metainfo" "$log")"
if [[ -n "$unexpected" ]]; then
    echo "FAIL: appstreamcli has more to say than appstream_notes.sh allows:"
    echo "$unexpected"
    exit 1
fi
