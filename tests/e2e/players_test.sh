#!/usr/bin/env bash
# The players in the real game: slot 1 on the arrow keys and slot 2 on W, A, S, D turn and drive
# their tanks on screen, forwards and backwards; slot 2 turns to face slot 1 and Space fires its
# gun until slot 1 is destroyed, and Escape on the result box leads back to the menu; a battle of
# computer tanks alone fights to its result box, whose Continue leads back to the menu.
# Usage: players_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"

hold() {  # key seconds
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# Clockwise steps from heading $1 to heading $2.
steps_clockwise() { echo $(((($2 - $1) % 36 + 36) % 36)); }

# How far down the screen the slot's tank is: the top row of the column of its start place where
# the screen differs from the field (nothing else stands in that column in these battles).
tank_top() {  # slot
  local x=${E2E_CELL_X[$1]} box
  e2e_screenshot "$E2E_DIR/column.png"
  box=$(/usr/bin/convert "$E2E_DIR/column.png" -crop "56x600+$x+0" +repage \
    \( "$GAME_DIR/pics/back.bmp" -crop "56x600+$x+0" +repage \) -compose difference -composite \
    -colorspace gray -threshold 10% -format '%@' info: 2>/dev/null)
  echo "${box##*+}"
}

# Waits until the slot's tank is at least 10 rows further down the screen than TOP.
wait_lower() {  # slot top
  local end now
  end=$(e2e_deadline)
  now=$(tank_top "$1")
  while [ "$now" -lt $(($2 + 10)) ]; do
    [ "$now" -ge $(($2 - 2)) ] || e2e_fail "the tank of slot $1 went up the screen (from row $2 to $now)"
    e2e_before "$end" || e2e_fail "the tank of slot $1 did not go down the screen (row $now, from $2)"
    sleep 0.1
    now=$(tank_top "$1")
  done
  e2e_log "the tank of slot $1 went down from row $2 to row $now"
}

# Start Game, and play once both tanks stand on heading 1 at their start places.
start_battle() {
  e2e_menu_button "$menu" start
  battle=$(e2e_wait_window "$BATTLE")
  e2e_wait_no_window "$MENU"
  e2e_wait_picture "$battle" "${E2E_CELL_X[1]}" "${E2E_CELL_Y[1]}" "$E2E_DIR/slot1_h1.ppm"
  e2e_wait_picture "$battle" "${E2E_CELL_X[2]}" "${E2E_CELL_Y[2]}" "$E2E_DIR/slot2_h1.ppm"
  xdotool windowfocus --sync "$battle" 2>/dev/null || true
}

e2e_init "$1"
e2e_draw_cells 1 2
# Headings must be told apart by their cells, or the checks below would prove nothing.
for slot in 1 2; do
  d=$(e2e_region_diff "$E2E_DIR/slot${slot}_h1.ppm" 0 0 "$E2E_DIR/slot${slot}_h2.ppm")
  [ "$d" -gt 20 ] || e2e_fail "headings 1 and 2 of slot $slot look alike ($d pixels differ)"
done

e2e_log "two people: only slots 1 and 2 take part; armour 1"
printf '0\r\n300\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_launch
menu=$(e2e_wait_window "$MENU")
for slot in 3 4 5 6 7 8; do e2e_set_slot "$menu" "$slot" none.bmp; done
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_no_window "$MENU"
e2e_log "play begins with both tanks pointing up at their start places"
e2e_wait_picture "$battle" "${E2E_CELL_X[1]}" "${E2E_CELL_Y[1]}" "$E2E_DIR/slot1_h1.ppm"
e2e_wait_picture "$battle" "${E2E_CELL_X[2]}" "${E2E_CELL_Y[2]}" "$E2E_DIR/slot2_h1.ppm"
xdotool windowfocus --sync "$battle" 2>/dev/null || true

e2e_log "Right arrow turns slot 1 clockwise; slot 2 stays"
hold Right 0.15
h1=$(e2e_settled_heading 1 5)
steps=$(steps_clockwise 1 "$h1")
e2e_log "slot 1 turned to heading $h1"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "Right turned slot 1 to heading $h1"
[ "$(e2e_settled_heading 2 1)" = 1 ] || e2e_fail "Right turned slot 2"

e2e_log "Left arrow turns slot 1 back anticlockwise"
hold Left 0.1
h1b=$(e2e_settled_heading 1 "$h1")
steps=$(steps_clockwise "$h1b" "$h1")
e2e_log "slot 1 turned back to heading $h1b"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "Left turned slot 1 from $h1 to $h1b"

e2e_log "A turns slot 2 anticlockwise, D clockwise; slot 1 stays"
hold a 0.15
h2=$(e2e_settled_heading 2 33)
steps=$(steps_clockwise "$h2" 1)
e2e_log "slot 2 turned to heading $h2"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "A turned slot 2 to heading $h2"
hold d 0.1
h2b=$(e2e_settled_heading 2 "$h2")
steps=$(steps_clockwise "$h2" "$h2b")
e2e_log "slot 2 turned back to heading $h2b"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "D turned slot 2 from $h2 to $h2b"
[ "$(e2e_settled_heading 1 "$h1b")" = "$h1b" ] || e2e_fail "A or D turned slot 1"

e2e_log "Up arrow drives slot 1 away from its start place; slot 2 stays"
hold Up 0.2
e2e_wait_gone 1 "$h1b"
[ "$(e2e_settled_heading 2 "$h2b")" = "$h2b" ] || e2e_fail "Up moved slot 2"

e2e_log "W drives slot 2 away from its start place"
hold w 0.2
e2e_wait_gone 2 "$h2b"

e2e_log "Escape brings the menu back"
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"

e2e_log "a second battle: D and A turn slot 2 to face slot 1, and Space fires until it is destroyed"
start_battle
e2e_turn_to 2 28 a d
xdotool keydown space
e2e_gone_within "$BATTLE" 20 || e2e_fail "slot 2's shells did not destroy slot 1"
xdotool keyup space
result=$(e2e_result_box)
e2e_log "Escape on the result box is Continue"
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
kept=$(ls -t "$GAME_DIR/replays/"*.vreplay | head -1)
env -u DISPLAY "$GAME_DIR/veltrach" --replay "$kept" --check >"$E2E_DIR/check.out" 2>&1 ||
  e2e_fail "the battle's replay does not check: $(cat "$E2E_DIR/check.out")"
grep -qx 'result: Player 2 Wins' "$E2E_DIR/check.out" ||
  e2e_fail "the battle ended otherwise than with slot 2 the winner: $(cat "$E2E_DIR/check.out")"

e2e_log "a third battle: Down drives slot 1 backwards, down the screen; slot 2 stays"
start_battle
top1=$(tank_top 1)
top2=$(tank_top 2)
hold Down 0.2
wait_lower 1 "$top1"
[ "$(tank_top 2)" = "$top2" ] || e2e_fail "Down moved slot 2"
e2e_log "S drives slot 2 backwards, down the screen"
hold s 0.2
wait_lower 2 "$top2"
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_exit_from_menu "$menu"

e2e_log "computer tanks alone, armour 1 and reload 1 ms"
printf '0\r\n1\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_set_slot "$menu" 1 comp.bmp
e2e_set_slot "$menu" 2 comp.bmp
e2e_log "the battle is fought out without a key pressed"
e2e_fight_out

result=$(e2e_result_box)
e2e_geometry "$result"
e2e_log "the result box shows its message, centred"
[ "$WIN_X" = 250 ] && [ "$WIN_Y" = 254 ] || e2e_fail "the result box is at ($WIN_X, $WIN_Y)"
e2e_screenshot "$E2E_DIR/shot.png"
/usr/bin/convert "$E2E_DIR/shot.png" -crop "297x33+$WIN_X+$((WIN_Y + 8))" +repage \
  -fuzz 25% -fill white +opaque black -format '%[fx:round(w*h*(1-mean))]' \
  info: >"$E2E_DIR/ink"
[ "$(cat "$E2E_DIR/ink")" -gt 50 ] || e2e_fail "the result box's label shows no text"

e2e_log "Continue leads back to the menu with the same set-up"
e2e_click "$result" $((72 + 80)) $((48 + 16))
menu=$(e2e_wait_window "$MENU")
e2e_expect_slot "$menu" 1 comp.bmp
e2e_expect_slot "$menu" 2 comp.bmp
e2e_exit_from_menu "$menu"

e2e_log "passed"
