#!/usr/bin/env bash
# Validates the AppStream metainfo as strictly as appstreamcli can, offline.
# Every error, warning, info and pedantic note fails, except one: the last
# part of the id is written as a D-Bus name is, AckermannUndHofstadter, and
# AppStream's pedantic level would have it in lower case.
# Usage: check_metainfo.sh METAINFO_FILE
set -euo pipefail

metainfo="$1"
id="$(basename "$metainfo" .metainfo.xml)"

status=0
output="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" || status=$?
echo "$output"
((status == 0)) || { echo "FAIL: appstreamcli validate exited with $status"; exit 1; }

notes="$(grep -E '^[EWIP]: ' <<<"$output" || true)"
unexpected="$(grep -vxF -e "P: $id:3: cid-contains-uppercase-letter" <<<"$notes" | grep . || true)"
if [[ -n "$unexpected" ]]; then
    echo "FAIL: appstreamcli has more to say than the id's upper-case letters:"
    echo "$unexpected"
    exit 1
fi
