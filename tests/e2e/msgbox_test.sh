#!/usr/bin/env bash
# The game's own message box on a bare X server (no window manager, no desktop dialog helper):
# a battle that cannot start for want of pics/back.bmp shows the box centred on the screen with
# its text drawn, OK and Enter close it and the menu comes back, a long message wraps inside the
# screen, and SIGTERM ends the program while a box is up.
# Usage: msgbox_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU="Veltrach V4.5 - Direct X"

e2e_init "$1"
rm "$GAME_DIR/pics/back.bmp"

# Checks that the box WID lies inside the 800 x 600 screen, centred, with grey face and dark text.
check_box() {
  local wid=$1 dark
  e2e_geometry "$wid"
  e2e_log "box at ($WIN_X, $WIN_Y), ${WIN_W} x ${WIN_H}"
  [ "$WIN_X" -ge 0 ] && [ "$WIN_Y" -ge 0 ] && [ $((WIN_X + WIN_W)) -le 800 ] &&
    [ $((WIN_Y + WIN_H)) -le 600 ] || e2e_fail "the box runs off the screen"
  [ $((WIN_X - (800 - WIN_W) / 2)) -ge -2 ] && [ $((WIN_X - (800 - WIN_W) / 2)) -le 2 ] ||
    e2e_fail "the box is not centred across"
  e2e_screenshot "$E2E_DIR/box.png"
  [ "$(e2e_pixel "$E2E_DIR/box.png" $((WIN_X + 4)) $((WIN_Y + 4)))" = "192,192,192" ] ||
    e2e_fail "the box face is not drawn"
  # Text: a few per cent of the text area is dark.
  dark=$(/usr/bin/convert "$E2E_DIR/box.png" -crop "$((WIN_W - 24))x$((WIN_H - 60))+$((WIN_X + 12))+$((WIN_Y + 12))" \
    +repage -colorspace gray -threshold 30% -format '%[fx:round(1000*(1-mean))]' info:)
  [ "$dark" -ge 20 ] && [ "$dark" -le 400 ] || e2e_fail "no text drawn in the box ($dark per mille dark)"
}

start_battle() {  # menu window
  e2e_click "$1" $((136 + 148)) $((376 + 16))
}

e2e_log "a missing back.bmp: Start Game shows the box, OK brings the menu back"
e2e_launch
menu=$(e2e_wait_window "$MENU")
start_battle "$menu"
box=$(e2e_wait_window "Veltrach")
check_box "$box"
grep -q "Cannot start the battle: bitmap $GAME_DIR/pics/back.bmp does not exist" "$GAME_ERR" ||
  e2e_fail "standard error lacks the message"
# OK sits at the bottom in the middle.
e2e_click "$box" $((WIN_W / 2)) $((WIN_H - 12 - 13))
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Veltrach"

e2e_log "again, and Enter closes the box"
start_battle "$menu"
box=$(e2e_wait_window "Veltrach")
xdotool key Return
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Veltrach"

e2e_log "SIGTERM ends the program while the box is up"
start_battle "$menu"
box=$(e2e_wait_window "Veltrach")
kill -TERM "$GAME_PID"
e2e_wait_exit 10
e2e_log "ended with status $GAME_STATUS"

e2e_log "a long message wraps inside the screen"
deep="$E2E_DIR/a-folder-with-a-long-name-for-the-game-to-live-in/and-another-long-folder-name-below-it/and-a-third-one-to-make-the-message-long"
mkdir -p "$deep"
mv "$GAME_DIR" "$deep/game"
GAME_DIR="$deep/game"
e2e_launch
menu=$(e2e_wait_window "$MENU")
start_battle "$menu"
box=$(e2e_wait_window "Veltrach")
check_box "$box"
[ "$WIN_H" -ge 100 ] || e2e_fail "a message of $(wc -c <"$GAME_ERR") characters fits in ${WIN_H} pixels"
[ "$WIN_W" -le 500 ] || e2e_fail "the box is ${WIN_W} pixels wide"
xdotool key Escape
menu=$(e2e_wait_window "$MENU")
e2e_click "$menu" $((464 + 48)) $((376 + 16))
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "Exit gave status $GAME_STATUS"

e2e_log "passed"
