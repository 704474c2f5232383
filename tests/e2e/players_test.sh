#!/usr/bin/env bash
# The players in the real game: slot 1 on the arrow keys and slot 2 on W, A, S, D turn and drive
# their tanks on screen, and a battle of computer tanks alone fights to its result box, whose
# Continue leads back to the menu.
# Usage: players_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"

# Where the sprite cells of slots 1 and 2 sit on screen at their start places: 29 pixels up and
# left of the centres (200, 100) and (600, 101).
declare -A CELL_X=([1]=171 [2]=571)
declare -A CELL_Y=([1]=71 [2]=72)

# What each slot's tank looks like at its start place on each heading: its cell of the sheet,
# black left transparent, laid over the field. One convert per slot keeps this quick.
draw_expected_cells() {
  local slot h args
  for slot in 1 2; do
    args=()
    for h in $(seq 1 36); do
      args+=(\( mpr:sheet -crop "56x58+$(((h - 1) * 58))+$(((slot - 1) * 58))" +repage
        -transparent black mpr:field +swap -composite -depth 8
        -write "ppm:$E2E_DIR/slot${slot}_h$h.ppm"
        +delete \))
    done
    /usr/bin/convert "$PICS/back.bmp" -crop "56x58+${CELL_X[$slot]}+${CELL_Y[$slot]}" +repage \
      -write mpr:field +delete "$PICS/tanks.bmp" -write mpr:sheet +delete "${args[@]}" mpr:field null:
  done
}

# The heading the slot's tank shows at its start place now, or nothing if no cell matches. The
# cells nearest NEAR come first, as a turn seldom goes far.
heading_now() {  # slot near
  local k files=() shown
  for k in $(seq 0 18); do
    files+=("$E2E_DIR/slot$1_h$((($2 - 1 + k) % 36 + 1)).ppm")
    files+=("$E2E_DIR/slot$1_h$((($2 - 1 - k + 36) % 36 + 1)).ppm")
  done
  shown=$(e2e_screen_shows "${CELL_X[$1]}" "${CELL_Y[$1]}" 0 "${files[@]}") || return 0
  shown=${shown##*_h}
  echo "${shown%.ppm}"
}

# Waits until the tank of the slot stands still at its start place, and prints its heading.
settled_heading() {  # slot near
  local end h last=""
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    h=$(heading_now "$1" "${last:-$2}")
    if [ -n "$h" ] && [ "$h" = "$last" ]; then
      echo "$h"
      return 0
    fi
    last=$h
    sleep 0.1
  done
  e2e_fail "the tank of slot $1 shows no heading at its start place"
}

# Waits until the slot's tank, last seen on heading H, has left its start place.
wait_gone() {  # slot h
  local end status
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    status=0
    e2e_screen_shows "${CELL_X[$1]}" "${CELL_Y[$1]}" 0 "$E2E_DIR/slot$1_h$2.ppm" >/dev/null ||
      status=$?
    [ "$status" = 1 ] && return 0
    sleep 0.1
  done
  e2e_fail "the tank of slot $1 is still at its start place"
}

hold() {  # key seconds
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# Clockwise steps from heading $1 to heading $2.
steps_clockwise() { echo $(((($2 - $1) % 36 + 36) % 36)); }

e2e_init "$1"
PICS="$GAME_DIR/pics"
draw_expected_cells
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
e2e_wait_picture "$battle" "${CELL_X[1]}" "${CELL_Y[1]}" "$E2E_DIR/slot1_h1.ppm"
e2e_wait_picture "$battle" "${CELL_X[2]}" "${CELL_Y[2]}" "$E2E_DIR/slot2_h1.ppm"
xdotool windowfocus --sync "$battle" 2>/dev/null || true

e2e_log "Right arrow turns slot 1 clockwise; slot 2 stays"
hold Right 0.15
h1=$(settled_heading 1 5)
steps=$(steps_clockwise 1 "$h1")
e2e_log "slot 1 turned to heading $h1"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "Right turned slot 1 to heading $h1"
[ "$(settled_heading 2 1)" = 1 ] || e2e_fail "Right turned slot 2"

e2e_log "Left arrow turns slot 1 back anticlockwise"
hold Left 0.1
h1b=$(settled_heading 1 "$h1")
steps=$(steps_clockwise "$h1b" "$h1")
e2e_log "slot 1 turned back to heading $h1b"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "Left turned slot 1 from $h1 to $h1b"

e2e_log "A turns slot 2 anticlockwise, D clockwise; slot 1 stays"
hold a 0.15
h2=$(settled_heading 2 33)
steps=$(steps_clockwise "$h2" 1)
e2e_log "slot 2 turned to heading $h2"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "A turned slot 2 to heading $h2"
hold d 0.1
h2b=$(settled_heading 2 "$h2")
steps=$(steps_clockwise "$h2" "$h2b")
e2e_log "slot 2 turned back to heading $h2b"
[ "$steps" -ge 1 ] && [ "$steps" -le 17 ] || e2e_fail "D turned slot 2 from $h2 to $h2b"
[ "$(settled_heading 1 "$h1b")" = "$h1b" ] || e2e_fail "A or D turned slot 1"

e2e_log "Up arrow drives slot 1 away from its start place; slot 2 stays"
hold Up 0.2
wait_gone 1 "$h1b"
[ "$(settled_heading 2 "$h2b")" = "$h2b" ] || e2e_fail "Up moved slot 2"

e2e_log "W drives slot 2 away from its start place"
hold w 0.2
wait_gone 2 "$h2b"

e2e_log "Escape brings the menu back"
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"
e2e_menu_button "$menu" exit
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "Exit gave status $GAME_STATUS"

e2e_log "computer tanks alone, armour 1 and reload 1 ms"
printf '0\r\n1\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_set_slot "$menu" 1 comp.bmp
e2e_set_slot "$menu" 2 comp.bmp
e2e_log "the battle is fought out without a key pressed"
e2e_fight_out

# The result box has no caption: find it by its size.
result=""
end=$(e2e_deadline)
while [ -z "$result" ] && e2e_before "$end"; do
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
    # A window may be gone by the time it is asked for its size.
    geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
    WIDTH="" HEIGHT=""
    eval "$geometry"
    if [ "$WIDTH" = 300 ] && [ "$HEIGHT" = 91 ]; then result=$id; fi
  done
  sleep 0.1
done
[ -n "$result" ] || e2e_fail "no result box after the battle"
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
e2e_menu_button "$menu" exit
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "Exit gave status $GAME_STATUS"

e2e_log "passed"
