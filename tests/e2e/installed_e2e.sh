#!/usr/bin/env bash
# Drives an installed program the way a user first tries it: types 2 and 3
# into the Ackermann panel, clicks Berechnen and reads A(2, 3) = 9 from its
# result field. Run by scripts/test-debian.sh on a package built for an
# older release, it shows that the package still works after the upgrade:
# a click that reaches no handler leaves the field as it was.
#
# Usage: installed_e2e.sh PROGRAM   (e.g. /usr/bin/ackermann-und-hofstadter)

set -uo pipefail

readonly TOTAL_SECONDS=60
readonly MAIN_TITLE="Ackermann und Hofstadter"
# Centres of the controls in client-area pixels.
readonly -a EDIT1=(64 66) EDIT2=(168 66) EDIT3=(116 130) BUTTON1=(72 100)

program="${1:?usage: installed_e2e.sh PROGRAM}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" installed-e2e Xvfb xdotool xclip xwininfo timeout setpriv

# The error box's caption is the program's file name, capitalised.
boxes() {
    local name
    name="$(basename "$program")"
    visible_windows_named "${name^}"
}

click() { # click X Y: left click at client-area position X, Y of the main window
    xdo mousemove --window "$main" "$1" "$2" click 1
}

start_xvfb 1920 1080
unset WAYLAND_DISPLAY XAUTHORITY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
    QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

step "starting $program"
setpriv --pdeathsig KILL "$program" >"$work/app.log" 2>&1 &
app_pid=$!
main_window_shown() {
    program_running || fail "the program ended at start"
    main="$(visible_windows_named "$MAIN_TITLE")"
    [[ -n "$main" ]]
}
until_true 20 main_window_shown || fail "no window \"$MAIN_TITLE\" appeared"
xdo windowfocus --sync "$main"

step "A(2, 3) = 9 by a click on Berechnen"
select_all_and_type "${EDIT1[@]}" 2
select_all_and_type "${EDIT2[@]}" 3
click "${BUTTON1[@]}"
result_is_nine() {
    read_field "${EDIT3[@]}"
    [[ "$text" == 9 ]]
}
until_true 15 result_is_nine || fail "the result field shows \"$text\" after the click, expected \"9\""
[[ -z "$(boxes)" ]] || fail "an error box is open after A(2, 3)"
# Qt reports a handler it could not call on the program's output.
if grep -q 'QMetaMethod' "$work/app.log"; then
    fail "Qt could not call a handler: $(grep 'QMetaMethod' "$work/app.log")"
fi
echo "A(2, 3) = 9"
