# What the end-to-end scripts that drive the program in their own X server
# share: a scratch folder, clean-up of every process they start, bounded
# waits and failure reports. Sourced, after setting TOTAL_SECONDS, with the
# name of the scratch folder and the tools the script needs:
#   source "$(dirname "$0")/harness.sh" NAME TOOL...
# The script sets xvfb_pid, app_pid and app_rc as it starts and ends things
# (start_xvfb and start_openbox set theirs).
# A script with processes of its own defines cleanup_own to stop them, and
# lists in fail_logs the logs in $work (NAME for NAME.log) a failure shows.

xvfb_size=()
if [[ "${1:-}" == --xvfb ]]; then # run as a program: see run_xvfb
    xvfb_size=("$2" "$3")
    set -- xvfb Xvfb setpriv
    TOTAL_SECONDS=30
fi
readonly MAIN_TITLE="Ackermann und Hofstadter"
harness_name="$1"
shift
for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; scripts/deps.sh test installs it" >&2
        exit 1
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/$harness_name.XXXXXX")" || exit 1
xvfb_pid=""
openbox_pid=""
app_pid=""
app_rc=""
fail_logs=()

cleanup() {
    if [[ -n "$app_pid" && -z "$app_rc" ]]; then
        kill "$app_pid" 2>/dev/null
        sleep 0.2
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    if declare -F cleanup_own >/dev/null; then cleanup_own; fi
    if [[ -n "$openbox_pid" ]]; then
        kill "$openbox_pid" 2>/dev/null
        wait "$openbox_pid" 2>/dev/null
    fi
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

start_time=$SECONDS

# Prints what was on the screen and what the program wrote, then fails.
fail() {
    echo "FAIL: $*" >&2
    if [[ -n "${DISPLAY:-}" ]]; then
        echo "--- windows on $DISPLAY:" >&2
        timeout 5 xwininfo -root -tree 2>&1 | grep -v '^\s*$' >&2
    fi
    if [[ -s "$work/app.log" ]]; then
        echo "--- program output:" >&2
        cat "$work/app.log" >&2
    fi
    for log in "${fail_logs[@]}"; do
        if [[ -s "$work/$log.log" ]]; then
            echo "--- $log:" >&2
            tail -n 60 "$work/$log.log" >&2
        fi
    done
    exit 1
}

step() {
    echo "--- $*"
}

# describe_exit CODE: how a shell reports an exit status.
describe_exit() {
    if (($1 > 128)); then echo "signal $(($1 - 128)) ($(kill -l $(($1 - 128)) 2>/dev/null))"; else echo "exit code $1"; fi
}

# deadline SECONDS: sets $end to SECONDS from now, or to the end of the run
# if that comes first.
deadline() {
    local run_end=$((start_time + TOTAL_SECONDS))
    ((SECONDS < run_end)) || fail "the run took longer than $TOTAL_SECONDS s"
    end=$((SECONDS + $1))
    ((end < run_end)) || end=$run_end
}

# until_true SECONDS COMMAND...: polls COMMAND until it succeeds.
until_true() {
    local end
    deadline "$1"
    shift
    while ((SECONDS <= end)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# isolated_environment: the program is to see only the display, platform
# and bus the script gives it, at 96 dots per inch and unscaled, whatever the
# session that runs the script has set, and a runtime folder of its own.
isolated_environment() {
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
        QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

xdo() {
    timeout 10 xdotool "$@" || fail "xdotool $* failed"
}

program_running() {
    local stat
    stat="$(cat "/proc/$app_pid/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"        # the state follows the parenthesised command name
    [[ -n "$stat" && "${stat:0:1}" != Z ]]
}

program_ended() {
    ! program_running
}

# Whether a thread of the calculation (the program names them "Berechnung")
# is running or waiting for a core; read with builtins only, so that polling
# costs no process of its own.
calculation_running() {
    local task comm stat
    for task in /proc/"$app_pid"/task/*; do
        read -r comm <"$task/comm" 2>/dev/null || continue
        [[ "$comm" == Berechnung ]] || continue
        read -r stat <"$task/stat" 2>/dev/null || continue
        stat="${stat##*) }"
        [[ "${stat:0:1}" == [RD] ]] && return 0
    done
    return 1
}

# wait_for_exit SECONDS WHAT: waits for the program to end, WHAT being what
# ends it, and sets $app_rc.
wait_for_exit() {
    until_true "$1" program_ended || fail "the program still runs $1 s after $2"
    wait "$app_pid"
    app_rc=$?
}

# Ids of the visible windows whose name is exactly $1 (xdotool's own name
# match ignores case, so the exact comparison is ours).
visible_windows_named() {
    local id
    for id in $(timeout 5 xdotool search --onlyvisible --name . 2>/dev/null); do
        [[ "$(timeout 5 xdotool getwindowname "$id" 2>/dev/null)" == "$1" ]] && echo "$id"
    done
}

# wait_for_main_window SECONDS: waits for the started program's one window
# named $MAIN_TITLE and sets $main to it; fails should the program end first.
wait_for_main_window() {
    main_window_shown() {
        program_running || fail "the program ended at start with $(wait "$app_pid"; describe_exit $?)"
        main="$(visible_windows_named "$MAIN_TITLE")"
        [[ -n "$main" ]]
    }
    until_true "$1" main_window_shown || fail "no window \"$MAIN_TITLE\" appeared"
    [[ "$(wc -w <<<"$main")" == 1 ]] || fail "more than one window \"$MAIN_TITLE\": $main"
}

box_is_open() {
    box="$(boxes)"
    [[ -n "$box" ]]
}

no_box_is_open() {
    [[ -z "$(boxes)" ]]
}

focus_is() {
    [[ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" == "$1" ]]
}

# click X Y: a left click at client-area position X, Y of the main window.
click() {
    xdo mousemove --window "$main" "$1" "$2" click 1
}

# select_all_and_type X Y TEXT: replaces a field's text as a user does it
# with the mouse: click into it, select everything, type.
select_all_and_type() {
    click "$1" "$2"
    xdo key ctrl+a
    xdo type --delay 30 -- "$3"
}

# start_ackermann_4_1: in the window $main, types 4 and 1 into Edit1 and
# Edit2 and clicks Button1 (at their client-area centres), as a user does
# with the mouse.
start_ackermann_4_1() {
    xdo mousemove --window "$main" 64 66 click 1
    xdo key ctrl+a
    xdo type --delay 30 -- 4
    xdo mousemove --window "$main" 168 66 click 1
    xdo key ctrl+a
    xdo type --delay 30 -- 1
    xdo mousemove --window "$main" 72 100 click 1
}

clipboard() {
    timeout 3 xclip -o -selection clipboard 2>/dev/null
}

clipboard_is() {
    [[ "$(clipboard)" == "$1" ]]
}

clipboard_is_not() {
    [[ "$(clipboard)" != "$1" ]]
}

# put_into_clipboard TEXT: xclip serves the text until the program has taken it.
put_into_clipboard() {
    printf '%s' "$1" | timeout 5 xclip -i -selection clipboard >/dev/null 2>&1
    until_true 5 clipboard_is "$1" || fail "could not put a text into the clipboard"
}

# read_field X Y: sets $text to the text of the field at X, Y, read by
# clicking into it (the script's click), selecting all and copying. The
# clipboard first holds a marker of ours, so an old clipboard content is never
# taken for the field's text. An empty field copies nothing, so it cannot be
# read this way. While a calculation is still ending the window takes no
# clicks; the click and the copy are then made again, for up to 5 s.
reads=0
read_field() {
    reads=$((reads + 1))
    local marker="clipboard-marker-$$-$reads" end
    put_into_clipboard "$marker"
    deadline 5
    while ((SECONDS <= end)); do
        click "$1" "$2"
        xdo key ctrl+a ctrl+c
        if until_true 1 clipboard_is_not "$marker"; then
            text="$(clipboard)"
            return 0
        fi
    done
    [[ -n "$(boxes)" ]] && fail "an error box is open while reading the field at $1,$2"
    fail "copying the field at $1,$2 put nothing into the clipboard"
}

# start_xvfb WIDTH HEIGHT: a private X server at 96 dots per inch, as
# $DISPLAY. -displayfd: the server picks a free display and writes its
# number once it accepts connections; it is killed should the script be
# killed before its clean-up can run. The one start of Xvfb for every script
# that drives the program, the Python ones too (run_xvfb below).
start_xvfb() {
    step "starting Xvfb"
    : >"$work/display"
    setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -dpi 96 \
        -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display_ready() {
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
        grep -q '^[0-9][0-9]*$' "$work/display"
    }
    until_true 20 display_ready || fail "Xvfb did not report a display"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    echo "display $DISPLAY"
}

# start_openbox: openbox as the window manager of $DISPLAY, ready once it
# names its process on the root window (proof that this is our server).
start_openbox() {
    setpriv --pdeathsig KILL openbox --sm-disable >"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    fail_logs+=(openbox)
    openbox_ready() { [[ "$(timeout 5 xprop -root _OPENBOX_PID 2>/dev/null)" == *" = $openbox_pid" ]]; }
    until_true 20 openbox_ready || fail "openbox did not start"
}

# run_xvfb WIDTH HEIGHT: start_xvfb for a program in another language, which
# runs this file as
#   bash harness.sh --xvfb WIDTH HEIGHT
# reads the display from the first line of its output and ends it (SIGTERM)
# to stop the server.
run_xvfb() {
    start_xvfb "$1" "$2" >&2
    echo "$DISPLAY"
    wait "$xvfb_pid"
}

if ((${#xvfb_size[@]} > 0)); then
    run_xvfb "${xvfb_size[@]}"
fi
