#!/usr/bin/env bash
# The players in the real game: slot 1 on the arrow keys and slot 2 on W, A, S, D turn and drive
# their tanks on screen, and a battle of computer tanks alone fights to its result box, whose
# Continue leads back to the menu.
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

e2e_init "$1"
e2e_draw_cells 1 2
# Headings must be told apart by their cells, or the checks below would prove nothing.
for slot in 1 2; do
  d=$(e2e_region_diff "$E2E_DIR/slot${slot}_h1.ppm" 0 0 "$E2E_DIR/slot${slot}_h2.ppm")
  [ "$d" -gt 20 ] || e2e_fail "headings 1 and 2 of slot $slot look alike ($d pixels differ)"
done

e2e_log "two people: only slots 1 and 2 take part"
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
