#!/usr/bin/env bash
# Replays in the real game: a battle won with the keys is kept as a file; `--replay FILE` shows
# it full screen and ends in the same result box, and so does the menu's Replay button, through
# fast-forward and a pause that holds the battle where it is; Escape leaves a replay for the
# menu; `--replay FILE --check` plays it without a window and agrees with it, and refuses a
# damaged copy by name.
# Usage: replay_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"

e2e_init "$1"
# One hit destroys a tank, so one shot decides the battle.
printf '0\r\n300\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
export VELTRACH_EVENT_LOG="$E2E_DIR/events"
EVENTS=$VELTRACH_EVENT_LOG
e2e_draw_cells 1

e2e_log "a battle of two people: slot 1 turns to face slot 2 and fires"
e2e_launch
menu=$(e2e_wait_window "$MENU")
for slot in 3 4 5 6 7 8; do e2e_set_slot "$menu" "$slot" none.bmp; done
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_picture "$battle" "${E2E_CELL_X[1]}" "${E2E_CELL_Y[1]}" "$E2E_DIR/slot1_h1.ppm"
xdotool windowfocus --sync "$battle" 2>/dev/null || true
# Heading 10 points right, along the row where slot 2's tank stands.
e2e_turn_to 1 10
e2e_key Return
e2e_box_picture "$E2E_DIR/played.ppm"
kept=$(e2e_wait_event "$EVENTS" '^replay kept: ')
file=${kept#replay kept: }
[ -f "$file" ] || e2e_fail "the game said it kept $file, which is not there"
case $file in "$GAME_DIR/replays/"*.vreplay) ;; *) e2e_fail "the replay was kept as $file" ;; esac
e2e_log "kept as ${file#"$GAME_DIR/"}"
e2e_key Return
menu=$(e2e_wait_window "$MENU")
e2e_exit_from_menu "$menu"

same_box() {  # what
  local d
  e2e_box_picture "$E2E_DIR/replayed.ppm"
  d=$(/usr/bin/compare -metric AE "$E2E_DIR/played.ppm" "$E2E_DIR/replayed.ppm" null: 2>&1 || true)
  [ "${d%% *}" = 0 ] || e2e_fail "$1 ends in another result box ($d pixels differ)"
}

e2e_log "--replay shows it full screen and ends in the same result box"
e2e_launch --replay "$file"
battle=$(e2e_wait_window "$BATTLE")
e2e_geometry "$battle"
[ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ] || e2e_fail "the replay is shown ${WIN_W} x ${WIN_H}"
same_box "--replay"
e2e_key Return
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "--replay ended with status $GAME_STATUS"

e2e_log "the menu's Replay button plays it too: fast with Right, held still by Space"
: >"$EVENTS"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_menu_button "$menu" replay
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_no_window "$MENU"
xdotool windowfocus --sync "$battle" 2>/dev/null || true
xdotool keydown Right
e2e_wait_event "$EVENTS" '^replay fast at frame' >/dev/null
e2e_key space
paused=$(e2e_wait_event "$EVENTS" '^replay paused at frame')
# Right is let go while the replay is paused: running fast, the short battle could otherwise end
# before a busy machine delivered the release.
xdotool keyup Right
e2e_wait_event "$EVENTS" '^replay at its pace at frame' >/dev/null
e2e_key space
resumed=$(e2e_wait_event "$EVENTS" '^replay resumed at frame')
[ "${paused##* }" = "${resumed##* }" ] ||
  e2e_fail "the replay ran on while paused: $paused, then $resumed"
same_box "the Replay button"
e2e_key Return
menu=$(e2e_wait_window "$MENU")
e2e_running || e2e_fail "the game ended after the replay"

e2e_log "Replay again, paused so that it cannot end first: Escape leaves it for the menu"
: >"$EVENTS"
e2e_menu_button "$menu" replay
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_no_window "$MENU"
xdotool windowfocus --sync "$battle" 2>/dev/null || true
e2e_key space
e2e_wait_event "$EVENTS" '^replay paused at frame' >/dev/null
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"
e2e_running || e2e_fail "the game ended when the replay was left"
e2e_menu_button "$menu" exit
e2e_wait_exit

e2e_log "--check plays it without a window and agrees with it"
unset DISPLAY
status=0
"$GAME_DIR/veltrach" --replay "$file" --check >"$E2E_DIR/check.out" 2>"$E2E_DIR/check.err" ||
  status=$?
[ "$status" = 0 ] || e2e_fail "--check gave status $status: $(cat "$E2E_DIR/check.err")"
grep -qx 'result: Player 1 Wins' "$E2E_DIR/check.out" ||
  e2e_fail "--check said: $(cat "$E2E_DIR/check.out")"

e2e_log "--check refuses a damaged copy, naming it"
cp "$file" "$E2E_DIR/damaged.vreplay"
printf '\xff' | dd of="$E2E_DIR/damaged.vreplay" bs=1 seek=100 conv=notrunc 2>/dev/null
status=0
"$GAME_DIR/veltrach" --replay "$E2E_DIR/damaged.vreplay" --check >/dev/null \
  2>"$E2E_DIR/check.err" || status=$?
[ "$status" = 1 ] || e2e_fail "a damaged replay gave status $status"
grep -q "The replay $E2E_DIR/damaged.vreplay cannot be played: it is damaged" "$E2E_DIR/check.err" ||
  e2e_fail "a damaged replay was refused with: $(cat "$E2E_DIR/check.err")"

e2e_log "passed"
