#!/usr/bin/env bash
# A battle in the real full-screen window: Start Game takes the screen, the start delay shows the
# bare field, then the tanks of slots 1 and 2 stand at their start positions; Escape brings the
# menu back, and a second battle in the same run looks exactly like the first. A battle window
# destroyed by another program ends its battle, not the game.
# Usage: battle_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"

e2e_init "$1"
PICS="$GAME_DIR/pics"

e2e_picture_of_play "$E2E_DIR/play.png"
# The two pictures must differ, or telling the start delay from play would prove nothing.
d=$(e2e_region_diff "$E2E_DIR/play.png" 0 0 "$PICS/back.bmp")
[ "$d" -gt 500 ] || e2e_fail "the tanks hardly show on the field ($d pixels differ)"

e2e_launch
menu=$(e2e_wait_window "$MENU")

e2e_log "only slots 1 and 2 take part, so nothing moves on its own"
for slot in 3 4 5 6 7 8; do
  e2e_click_slot "$menu" "$slot"
  e2e_expect_slot "$menu" "$slot" none.bmp
done

play_and_escape() {  # battle number
  e2e_log "battle $1: Start Game goes full screen"
  e2e_menu_button "$menu" start
  battle=$(e2e_wait_window "$BATTLE")
  e2e_wait_no_window "$MENU"
  e2e_geometry "$battle"
  [ "$WIN_X" = 0 ] && [ "$WIN_Y" = 0 ] && [ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ] ||
    e2e_fail "the battle window is ${WIN_W} x ${WIN_H} at ($WIN_X, $WIN_Y), not the whole screen"

  e2e_log "battle $1: the start delay shows the bare field"
  e2e_wait_picture "$battle" 0 0 "$PICS/back.bmp"
  e2e_log "battle $1: then the tanks of slots 1 and 2 stand at their start positions"
  e2e_wait_picture "$battle" 0 0 "$E2E_DIR/play.png"
  e2e_screenshot "$E2E_DIR/battle$1.png"

  e2e_log "battle $1: Escape brings the menu back"
  xdotool windowfocus --sync "$battle" 2>/dev/null || true
  e2e_key Escape
  menu=$(e2e_wait_window "$MENU")
  e2e_wait_no_window "$BATTLE"
  e2e_running || e2e_fail "the game ended after Escape"
}

play_and_escape 1
play_and_escape 2

e2e_log "the second battle looks exactly like the first"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/battle1.png" "$E2E_DIR/battle2.png" null: 2>&1 || true)
[ "${d%% *}" = 0 ] || e2e_fail "the battles' screens differ in $d pixels"

# Another program destroying the battle window ends the battle as Escape does: once while the
# start delay shows the field, once in play, and the battle after that is drawn as ever.
destroy_battle() {  # when
  e2e_log "a battle window destroyed by another program $1 brings the menu back"
  e2e_menu_button "$menu" start
  battle=$(e2e_wait_window "$BATTLE")
  if [ "$1" = "in play" ]; then e2e_wait_picture "$battle" 0 0 "$E2E_DIR/play.png"; fi
  xdotool windowclose "$battle"
  menu=$(e2e_wait_window "$MENU")
  e2e_running || e2e_fail "the game ended when its battle window was destroyed $1"
}
destroy_battle "in the start delay"
destroy_battle "in play"
play_and_escape 3

e2e_log "Exit ends the program with status 0"
e2e_exit_from_menu "$menu"
[ "$(grep -c 'the window "Veltrach" was destroyed by another program' "$GAME_ERR")" = 2 ] ||
  e2e_fail "the game did not say twice that its battle window was destroyed"
e2e_expect_quiet_stderr 'the window "Veltrach" was destroyed by another program'

e2e_log "passed"
