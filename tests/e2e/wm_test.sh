#!/usr/bin/env bash
# The windows under a window manager (openbox, started here). Every window asks for no minimise,
# maximise or close box; openbox takes maximise away and keeps close and minimise whatever a
# window asks, so what the game does with those is checked too: the options window closed with
# the window manager's close key goes back to the menu with its changes kept, a minimised options
# window comes straight back, a window destroyed by another program is closed as from outside,
# and the menu destroyed that way ends the game as Exit does.
# Usage: wm_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU="Veltrach V4.5 - Direct X"

# The Motif hints ask for moving only (functions 0x4) with a border and a title (0x2 | 0x8), and
# the window manager offers no maximise.
expect_only_moving() {  # window name
  local hints actions
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null || true)
  echo "$hints" | grep -q '= 0x3, 0x4, 0xa, 0x0, 0x0$' || e2e_fail "$2 asks for: $hints"
  actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null || true)
  echo "$actions" | grep -q '_NET_WM_ACTION_MOVE' || e2e_fail "$2: openbox publishes no actions"
  if echo "$actions" | grep -q '_NET_WM_ACTION_MAXIMIZE'; then
    e2e_fail "$2 can be maximised: $actions"
  fi
}

# The window manager's keys act on the window it has given the focus: wait until that is WID.
focus_by_wm() {  # wid
  local end
  end=$(e2e_deadline)
  until [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; do
    e2e_before "$end" || e2e_fail "openbox never gave the focus to window $1"
    xdotool windowactivate "$1" 2>/dev/null || true
    sleep 0.1
  done
}

open_options() {  # menu
  e2e_click "$1" $((232 + 52)) $((320 + 16))
  e2e_wait_window "Game Options"
}

e2e_init "$1"
e2e_start_wm
e2e_launch
menu=$(e2e_wait_window "$MENU")
expect_only_moving "$menu" "the menu"

e2e_log "Options: armour 20 -> 40, then the window manager's close key acts as Back"
options=$(open_options "$menu")
expect_only_moving "$options" "the options window"
e2e_click "$options" $((8 + 72 + 64)) $((80 + 32 + 16))
focus_by_wm "$options"
xdotool key alt+F4
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Game Options"
e2e_running || e2e_fail "closing the options window ended the program"

e2e_log "the change is still in force: Options again, Save writes it"
options=$(open_options "$menu")
e2e_click "$options" $((352 + 40)) $((128 + 16))
e2e_wait_file "$GAME_DIR/dxinfo.dat" '0\r\n300\r\n40\r\n'

e2e_log "a minimised options window (no task-bar entry) comes straight back"
xdotool windowminimize "$options"
sleep 0.5
options=$(e2e_wait_window "Game Options" 5)

e2e_log "the options window destroyed by another program acts as Back"
xdotool windowclose "$options"
menu=$(e2e_wait_window "$MENU")
e2e_running || e2e_fail "the program ended"
options=$(open_options "$menu")
e2e_click "$options" $((224 + 40)) $((128 + 16))
menu=$(e2e_wait_window "$MENU")

e2e_log "the menu destroyed by another program acts as Exit"
xdotool windowclose "$menu"
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "status $GAME_STATUS"
grep -q 'was destroyed by another program' "$GAME_ERR" || e2e_fail "standard error does not say so"

e2e_log "passed"
