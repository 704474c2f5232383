#!/usr/bin/env bash
# Alt+Enter while the result box shows: the battle's window is already gone, so nothing on the
# screen changes (no black window comes up behind the box); the choice holds for the next
# battle, which starts in a window. On a 1280 x 1024 desktop with openbox, as window_test.sh.
# Usage: result_box_switch_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

E2E_SCREEN=1280x1024x24
e2e_init "$1"
# Armour 1 and reload 1 ms: eight computer tanks decide a battle in seconds.
printf '0\r\n1\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
export VELTRACH_EVENT_LOG="$E2E_DIR/events"
EVENTS=$VELTRACH_EVENT_LOG
: >"$EVENTS"
e2e_launch
menu=$(e2e_wait_window "$E2E_MENU")
e2e_set_slot "$menu" 1 comp.bmp
e2e_set_slot "$menu" 2 comp.bmp
e2e_start_wm

e2e_log "a battle of eight computer tanks, fought out"
e2e_fight_out
box=$(e2e_result_box)

# The screen with the box up, once two looks in a row agree (the box may still be painting).
end=$(e2e_deadline)
e2e_screenshot "$E2E_DIR/before.png"
until e2e_screen_shows 0 0 0 "$E2E_DIR/before.png" >/dev/null; do
  e2e_before "$end" || e2e_fail "the screen does not settle with the result box up"
  e2e_screenshot "$E2E_DIR/before.png"
done

e2e_log "Alt+Enter over the result box"
# The box has no caption for the window manager to focus it by: a click beside its text does.
e2e_click "$box" 10 10
xdotool key alt+Return
end=$(e2e_deadline)
until grep -q '^chose a window$' "$EVENTS"; do
  e2e_before "$end" || e2e_fail "the game did not take Alt+Enter over the result box"
  sleep 0.05
done
# The key is handled before the windows are brought up to date; a later look sees any drawing.
e2e_result_box >/dev/null
e2e_screen_shows 0 0 0 "$E2E_DIR/before.png" >/dev/null ||
  e2e_fail "the screen changed after Alt+Enter over the result box: ${E2E_MATCH_OUT##*: }"

e2e_log "Continue; the next battle starts in a window, as chosen"
e2e_key space
menu=$(e2e_wait_window "$E2E_MENU")
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "Veltrach")
end=$(e2e_deadline)
until e2e_geometry "$battle" && [ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ]; do
  e2e_before "$end" || e2e_fail "the battle is ${WIN_W} x ${WIN_H}, not in an 800 x 600 window"
  sleep 0.1
done
e2e_key Escape
menu=$(e2e_wait_window "$E2E_MENU")
e2e_exit_from_menu "$menu"
e2e_log "passed"
