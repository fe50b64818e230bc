# shellcheck shell=bash
# What the end-to-end scripts that listen to the taskbar entry share: a
# session bus of the script's own, with a listener that records every
# com.canonical.Unity.LauncherEntry Update on it. Sourced after harness.sh;
# sets bus_pid and monitor_pid and defines cleanup_own, which stops them.

readonly INTERFACE="com.canonical.Unity.LauncherEntry"
bus_pid=""
monitor_pid=""

stop() {  # stop PID: ends a process this script started
    [[ -n "$1" ]] || return 0
    kill "$1" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

cleanup_own() {
    stop "$monitor_pid"
    stop "$bus_pid"
}

# start_launcher_bus: starts the bus and its listener, and exports the bus's
# address as DBUS_SESSION_BUS_ADDRESS. The script has called
# isolated_environment, which gives the bus its private XDG_RUNTIME_DIR.
start_launcher_bus() {
    step "starting a session bus of our own"
    unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS
    setpriv --pdeathsig KILL dbus-daemon --session --nofork --nopidfile --print-address=3 \
        3>"$work/address" >"$work/bus.log" 2>&1 &
    bus_pid=$!
    address_known() {
        kill -0 "$bus_pid" 2>/dev/null || fail "dbus-daemon ended"
        [[ -s "$work/address" ]]
    }
    until_true 10 address_known || fail "dbus-daemon printed no address"
    DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/address")"
    export DBUS_SESSION_BUS_ADDRESS
    echo "bus $DBUS_SESSION_BUS_ADDRESS"

    setpriv --pdeathsig KILL dbus-monitor --session "type='signal',interface='$INTERFACE',member='Update'" \
        >"$work/monitor.log" 2>&1 &
    monitor_pid=$!
    # The monitor is listening once the bus has told it its own name.
    monitor_ready() {
        kill -0 "$monitor_pid" 2>/dev/null || fail "dbus-monitor ended"
        grep -q 'member=NameLost' "$work/monitor.log"
    }
    until_true 10 monitor_ready || fail "dbus-monitor did not start listening"
}

# updates: one line per Update heard, "URI PROGRESS VISIBLE".
updates() {
    awk '
        /member=Update/ { if (uri != "") print uri, progress, visible; uri = ""; progress = "-"; visible = "-"; inside = 1; next }
        /^signal|^method/ { if (uri != "") print uri, progress, visible; uri = ""; inside = 0; next }
        !inside { next }
        /^   string "application:/ { uri = $2; gsub(/"/, "", uri); next }
        /string "progress"/ { key = "progress"; next }
        /string "progress-visible"/ { key = "visible"; next }
        /variant/ && key == "progress" { progress = $NF; key = ""; next }
        /variant/ && key == "visible" { visible = $NF; key = ""; next }
        END { if (uri != "") print uri, progress, visible }
    ' "$work/monitor.log"
}

# all_updates_in: waits until every update sent so far has been heard: a
# marker sent after them has come.
all_updates_in() {
    local marker="marker-$BASHPID-$EPOCHREALTIME"
    timeout 10 dbus-send --session --type=signal /de/example/Marker "$INTERFACE.Update" string:"$marker" \
        dict:string:string:"progress","marker" || fail "could not send the marker"
    marker_heard() { grep -qF "string \"$marker\"" "$work/monitor.log"; }
    until_true 10 marker_heard || fail "the marker did not arrive"
}
