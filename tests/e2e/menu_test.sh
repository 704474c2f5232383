#!/usr/bin/env bash
# The menu in a real window: its size and place, the slot pictures changing under clicks, the
# options window saving the settings file, the about box, Exit, a start without a display or on a
# screen the X server does not have, the command line, and the options window showing the
# choices saved when the game starts again.
# Usage: menu_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
PICS=""

e2e_init "$1"
PICS="$GAME_DIR/pics"

# The pictures must tell the slot states apart, or the checks below would prove nothing.
for pair in "p1h.bmp comp.bmp" "p2h.bmp comp.bmp" "comp.bmp none.bmp"; do
  set -- $pair
  d=$(e2e_region_diff "$PICS/$1" 0 0 "$PICS/$2")
  [ "$d" -gt 100 ] || e2e_fail "$1 and $2 are too alike to tell apart ($d pixels differ)"
done

e2e_log "the menu comes up at its size, centred"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_geometry "$menu"
[ "$WIN_W" = 567 ] && [ "$WIN_H" = 416 ] || e2e_fail "menu client area is ${WIN_W} x ${WIN_H}"
[ "$WIN_X" = 116 ] && [ "$WIN_Y" = 92 ] || e2e_fail "menu is at ($WIN_X, $WIN_Y), not centred"

e2e_log "slots start as two people and six computers"
e2e_expect_slot "$menu" 1 p1h.bmp
e2e_expect_slot "$menu" 2 p2h.bmp
for slot in 3 4 5 6 7 8; do e2e_expect_slot "$menu" "$slot" comp.bmp; done

e2e_log "clicking slot pictures changes who drives"
e2e_click_slot "$menu" 1
e2e_expect_slot "$menu" 1 comp.bmp
e2e_click_slot "$menu" 2
e2e_expect_slot "$menu" 2 comp.bmp
e2e_click_slot "$menu" 5
e2e_expect_slot "$menu" 5 none.bmp
e2e_click_slot "$menu" 8
e2e_expect_slot "$menu" 8 none.bmp
e2e_click_slot "$menu" 1
e2e_expect_slot "$menu" 1 p1h.bmp
e2e_click_slot "$menu" 5
e2e_expect_slot "$menu" 5 comp.bmp
# The slots nobody clicked kept their pictures.
for slot in 3 4 6 7; do e2e_expect_slot "$menu" "$slot" comp.bmp; done

e2e_log "Options: Change reload time, Change armour, Save writes the file, Back"
e2e_menu_button "$menu" options
options=$(e2e_wait_window "Game Options")
e2e_wait_no_window "$MENU"
e2e_geometry "$options"
[ "$WIN_W" = 438 ] && [ "$WIN_H" = 166 ] || e2e_fail "options client area is ${WIN_W} x ${WIN_H}"
e2e_click "$options" $((224 + 72 + 64)) $((0 + 32 + 16))  # reload time 300 -> 400
e2e_click "$options" $((8 + 72 + 64)) $((80 + 32 + 16))   # armour 20 -> 40
e2e_click "$options" $((8 + 16 + 8)) $((0 + 48 + 8))          # OFF
sleep 0.3
# Nothing is written before Save.
e2e_wait_file "$GAME_DIR/dxinfo.dat" '0\r\n300\r\n20\r\n' 1
e2e_click "$options" $((352 + 40)) $((128 + 16))
e2e_wait_file "$GAME_DIR/dxinfo.dat" '1\r\n400\r\n40\r\n'
e2e_click "$options" $((224 + 40)) $((128 + 16))
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Game Options"
# The slot set-up survived the visit.
e2e_expect_slot "$menu" 1 p1h.bmp
e2e_expect_slot "$menu" 2 comp.bmp

e2e_log "About opens, OK closes it"
e2e_menu_button "$menu" about
about=$(e2e_wait_window "About Veltrach")
e2e_wait_no_window "$MENU"
e2e_geometry "$about"
[ "$WIN_W" = 332 ] && [ "$WIN_H" = 166 ] || e2e_fail "about client area is ${WIN_W} x ${WIN_H}"
e2e_click "$about" $((104 + 48)) $((128 + 16))
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "About Veltrach"

e2e_log "Exit ends the program with status 0"
e2e_exit_from_menu "$menu"

e2e_log "without a display the program says so in one line and fails"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$GAME_DIR/veltrach" \
  >"$E2E_DIR/nodisplay.out" 2>"$E2E_DIR/nodisplay.err" || status=$?
[ "$status" = 1 ] || e2e_fail "without a display the status was $status"
[ "$(wc -l <"$E2E_DIR/nodisplay.err")" = 1 ] || e2e_fail "without a display it said: $(cat "$E2E_DIR/nodisplay.err")"
grep -q '^veltrach: cannot open the display' "$E2E_DIR/nodisplay.err" ||
  e2e_fail "without a display it said: $(cat "$E2E_DIR/nodisplay.err")"
[ ! -s "$E2E_DIR/nodisplay.out" ] || e2e_fail "without a display it wrote to standard output"
# The settings file was left alone by the failed start.
e2e_wait_file "$GAME_DIR/dxinfo.dat" '1\r\n400\r\n40\r\n' 1

e2e_log "a screen the X server does not have is named as such"
status=0
DISPLAY="$DISPLAY.3" "$GAME_DIR/veltrach" >"$E2E_DIR/screen.out" 2>"$E2E_DIR/screen.err" || status=$?
[ "$status" = 1 ] || e2e_fail "on a missing screen the status was $status"
grep -qx "veltrach: cannot open the display (the X server at DISPLAY=$DISPLAY.3 has no screen 3 (it has only screen 0))" \
  "$E2E_DIR/screen.err" || e2e_fail "on a missing screen it said: $(cat "$E2E_DIR/screen.err")"

e2e_log "the command line: --help and --version print and end, anything else is refused"
run_with() {  # expected-status args...
  local expected=$1
  shift
  status=0
  "$GAME_DIR/veltrach" "$@" >"$E2E_DIR/args.out" 2>"$E2E_DIR/args.err" || status=$?
  [ "$status" = "$expected" ] || e2e_fail "veltrach $* ended with status $status"
}
run_with 0 --help
grep -q '^Usage: veltrach \[OPTION\]\.\.\.$' "$E2E_DIR/args.out" || e2e_fail "--help printed: $(cat "$E2E_DIR/args.out")"
[ ! -s "$E2E_DIR/args.err" ] || e2e_fail "--help wrote to standard error: $(cat "$E2E_DIR/args.err")"
run_with 0 --version
[ "$(cat "$E2E_DIR/args.out")" = "veltrach 4.5" ] || e2e_fail "--version printed: $(cat "$E2E_DIR/args.out")"
for args in --fullscreen dxinfo.dat; do
  run_with 2 "$args"
  [ ! -s "$E2E_DIR/args.out" ] || e2e_fail "veltrach $args wrote to standard output"
  grep -q "^veltrach: .*\"$args\"$" "$E2E_DIR/args.err" && grep -q '^Usage: veltrach' "$E2E_DIR/args.err" ||
    e2e_fail "veltrach $args said: $(cat "$E2E_DIR/args.err")"
done
# None of them opened a window or touched the settings.
e2e_wait_file "$GAME_DIR/dxinfo.dat" '1\r\n400\r\n40\r\n' 1

e2e_log "after a restart the options window shows the choices saved: speed ON, sound OFF, then ON"
# The options window opened in a new run of the game, once painted.
options_after_restart() {  # picture
  e2e_launch
  menu=$(e2e_wait_window "$MENU")
  e2e_menu_button "$menu" options
  options=$(e2e_wait_window "Game Options")
  e2e_window_picture "$options" "$1"
}
# The options window once a click has changed it from the picture BEFORE.
options_changed() {  # before picture
  local end
  end=$(e2e_deadline)
  e2e_window_picture "$options" "$2"
  while cmp -s "$1" "$2"; do
    e2e_before "$end" || e2e_fail "the options window does not show the choice clicked"
    sleep 0.1
    e2e_window_picture "$options" "$2"
  done
}
save_and_exit() {  # settings file, printf format
  e2e_click "$options" $((352 + 40)) $((128 + 16))
  e2e_wait_file "$GAME_DIR/dxinfo.dat" "$1"
  e2e_click "$options" $((224 + 40)) $((128 + 16))
  e2e_exit_from_menu "$(e2e_wait_window "$MENU")"
}
expect_same() {  # picture picture what
  local d
  d=$(/usr/bin/compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${d%% *}" = 0 ] || e2e_fail "after a restart the options window shows other choices than $3 ($d pixels differ)"
}
options_after_restart "$E2E_DIR/options_off.ppm"
e2e_click "$options" $((8 + 16 + 8)) $((24 + 8))             # Moderate Game Speed ON
e2e_click "$options" $((224 + 112 + 8)) $((81 + 20 + 10))    # Sound OFF
options_changed "$E2E_DIR/options_off.ppm" "$E2E_DIR/chosen_on_off.ppm"
save_and_exit '0\r\n400\r\n40\r\n1\r\n'
options_after_restart "$E2E_DIR/restarted_on_off.ppm"
expect_same "$E2E_DIR/chosen_on_off.ppm" "$E2E_DIR/restarted_on_off.ppm" "Moderate Game Speed ON, Sound OFF"
e2e_click "$options" $((224 + 16 + 8)) $((81 + 20 + 10))     # Sound ON
options_changed "$E2E_DIR/restarted_on_off.ppm" "$E2E_DIR/chosen_on_on.ppm"
save_and_exit '0\r\n400\r\n40\r\n0\r\n'
options_after_restart "$E2E_DIR/restarted_on_on.ppm"
expect_same "$E2E_DIR/chosen_on_on.ppm" "$E2E_DIR/restarted_on_on.ppm" "Moderate Game Speed ON, Sound ON"
e2e_click "$options" $((224 + 40)) $((128 + 16))
e2e_exit_from_menu "$(e2e_wait_window "$MENU")"

e2e_log "passed"
