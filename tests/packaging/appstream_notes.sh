# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What appstreamcli may say of the metainfo, and nothing more. Sourced by
# check_metainfo.sh and check_install.sh.
#  - The last part of the id is written as a D-Bus name is,
#    AckermannUndHofstadter, and AppStream's pedantic level would have it in
#    lower case.
#  - AppStream before 1.0 (Debian 12) does not know the <developer> element
#    that AppStream 1.0 (Debian 13) asks for in place of <developer_name>.

# unexpected_appstream_notes METAINFO LOG: prints the notes of appstreamcli's
# LOG (validate or validate-tree) on METAINFO that are not those above.
unexpected_appstream_notes() {
    local metainfo="$1" log="$2" id version allowed
    id="$(basename "$metainfo" .metainfo.xml)"
    allowed=("P: $id:3: cid-contains-uppercase-letter")
    version="$(appstreamcli --version | grep -oE '[0-9]+(\.[0-9]+)+' | head -n 1)"
    if [[ "${version%%.*}" == 0 ]]; then
        allowed+=("I: $id:$(grep -n -m 1 '<developer ' "$metainfo" | cut -d: -f1): unknown-tag developer")
    fi
    grep -E '^[[:space:]]*[EWIP]: ' "$log" | sed -E 's/^[[:space:]]+//' | grep -vxF "${allowed[@]/#/-e}" || true
}
