#!/usr/bin/env bash
# Playing in a window: on a 1280 x 1024 desktop with a window manager (openbox: full screen is
# the window manager's to give) a battle starts full screen, its frame scaled to fit; Alt+Enter
# puts it in an 800 x 600 window in the middle of the desktop (the largest whole scale that
# fits), Alt+Enter again back to full screen, F11 the same, each time with the frame drawn
# right. 400 presses of Alt+Enter in about 3 s make at most one switch a frame and leave nothing
# queued. The choice holds for the next battle, and Escape still returns to the menu. A scaled
# full-screen battle window destroyed from outside brings the menu back too, and the X errors
# that follow are told once.
# Usage: window_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"
E2E_SCREEN=1280x1024x24
# Full screen: 800 x 600 scaled by 1.6 to 1280 x 960, with bars of 32 rows above and below,
# each screen pixel the frame's pixel under its centre.

e2e_init "$1"

# The picture of play (slots 1 and 2 at their start positions), and the same scaled as the full
# screen shows it.
e2e_picture_of_play "$E2E_DIR/play.png"
/usr/bin/convert "$E2E_DIR/play.png" -sample 1280x960 -background black -gravity center \
  -extent 1280x1024 "$E2E_DIR/full.png"

# Waits until the full screen shows the scaled picture of play between black bars.
wait_full_screen() {
  local wid=$1 end
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    client_geometry "$wid"
    if [ "$WIN_X" = 0 ] && [ "$WIN_Y" = 0 ] && [ "$WIN_W" = 1280 ] && [ "$WIN_H" = 1024 ] &&
      e2e_screen_shows 0 0 0 "$E2E_DIR/full.png" >/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  e2e_fail "no full-screen frame: ${WIN_W} x ${WIN_H} at ($WIN_X, $WIN_Y), ${E2E_MATCH_OUT:-}"
}

# In a window: unscaled, its middle near the desktop's (the window manager's frame around it
# moves it a little).
centred() {
  [ "$WIN_W" = 800 ] && [ "$WIN_H" = 600 ] &&
    awk -v x="$WIN_X" -v y="$WIN_Y" 'BEGIN { dx = x + 400 - 640; dy = y + 300 - 512
      exit !(dx * dx <= 1600 && dy * dy <= 3600) }'
}

# Where the client area is on the screen, inside the window manager's frame.
client_geometry() {
  eval "$(xwininfo -id "$1" | awk -F: '
    /Absolute upper-left X/ { printf "WIN_X=%d\n", $2 } /Absolute upper-left Y/ { printf "WIN_Y=%d\n", $2 }
    /Width/ { printf "WIN_W=%d\n", $2 } /Height/ { printf "WIN_H=%d\n", $2 }')"
}

wait_window() {
  local wid=$1 end
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    client_geometry "$wid"
    if centred && e2e_screen_shows "$WIN_X" "$WIN_Y" 0 "$E2E_DIR/play.png" >/dev/null; then
      return 0
    fi
    sleep 0.2
  done
  e2e_fail "no 800 x 600 window in the middle showing play: ${WIN_W} x ${WIN_H} at ($WIN_X, $WIN_Y), ${E2E_MATCH_OUT:-}"
}

switch() {  # xdotool key
  xdotool windowfocus --sync "$battle" 2>/dev/null || true
  xdotool key "$1"
}

export VELTRACH_EVENT_LOG="$E2E_DIR/events"
EVENTS=$VELTRACH_EVENT_LOG
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_log "only slots 1 and 2 take part, so nothing moves on its own"
for slot in 3 4 5 6 7 8; do
  e2e_click_slot "$menu" "$slot"
  e2e_expect_slot "$menu" "$slot" none.bmp
done

# The window manager comes now: the menu's pictures were checked without its frame in the way.
command -v openbox >/dev/null || e2e_fail "openbox is not installed (scripts/install-deps)"
openbox >"$E2E_DIR/openbox.log" 2>&1 &
end=$(e2e_deadline 10)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  e2e_before "$end" || e2e_fail "openbox did not start: $(cat "$E2E_DIR/openbox.log")"
  sleep 0.1
done
sleep 0.5

e2e_log "a battle starts full screen, the frame scaled to fit"
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "$BATTLE")
wait_full_screen "$battle"

e2e_log "Alt+Enter: an 800 x 600 window in the middle of the desktop"
switch alt+Return
wait_window "$battle"
e2e_log "Alt+Enter again: full screen"
switch alt+Return
wait_full_screen "$battle"
e2e_log "F11: a window, F11: full screen"
switch F11
wait_window "$battle"
switch F11
wait_full_screen "$battle"

e2e_log "400 presses of Alt+Enter in about 3 s: at most one switch a frame, none left over"
xdotool windowfocus --sync "$battle" 2>/dev/null || true
: >"$EVENTS"
xdotool key --delay 7 --repeat 400 alt+Return
# None left over: the battle ends up as the last press the game took chose, drawn. That is full
# screen for an even number of them, but not every press sent reaches the game: one sent while the
# window manager moves the focus for a switch goes to no window (about one run in five here).
settled_as_chosen() {
  local end chose
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    chose=$(grep -c '^chose ' "$EVENTS" || true)
    client_geometry "$battle"
    if [ $((chose % 2)) = 0 ]; then
      [ "$WIN_X" = 0 ] && [ "$WIN_Y" = 0 ] && [ "$WIN_W" = 1280 ] && [ "$WIN_H" = 1024 ] &&
        e2e_screen_shows 0 0 0 "$E2E_DIR/full.png" >/dev/null && return 0
    else
      centred && e2e_screen_shows "$WIN_X" "$WIN_Y" 0 "$E2E_DIR/play.png" >/dev/null && return 0
    fi
    sleep 0.2
  done
  e2e_fail "not as the last of $chose presses chose: ${WIN_W} x ${WIN_H} at ($WIN_X, $WIN_Y), ${E2E_MATCH_OUT:-}"
}
settled_as_chosen
chose=$(grep -c '^chose ' "$EVENTS" || true)
switches=$(grep -c '^switched to ' "$EVENTS" || true)
frames=$(sed -n 's/^switched to .* at frame \([0-9]*\)$/\1/p' "$EVENTS" | sort | uniq -d)
e2e_log "$switches switches for 400 presses, $chose of which reached the game"
[ -z "$frames" ] || e2e_fail "more than one switch at frame(s) $(echo $frames)"
[ "$chose" -ge 300 ] || e2e_fail "only $chose of 400 presses reached the game"
if [ $((chose % 2)) = 1 ]; then
  switch F11
  wait_full_screen "$battle"
fi

e2e_log "in a window, Escape returns to the menu"
switch F11
wait_window "$battle"
switch Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"

e2e_log "the next battle starts in a window, as last chosen"
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "$BATTLE")
wait_window "$battle"
switch alt+Return
wait_full_screen "$battle"
switch Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"

# Scaled full screen is where frames once went through GL drawn on the processor, whose threads
# crashed when the window went away under them.
e2e_log "a scaled full-screen battle destroyed by another program brings the menu back"
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "$BATTLE")
wait_full_screen "$battle"
xdotool windowclose "$battle"
menu=$(e2e_wait_window "$MENU")
e2e_running || e2e_fail "the game ended when its full-screen battle window was destroyed"

e2e_log "Exit ends the program with status 0"
e2e_exit_from_menu "$menu"
e2e_expect_quiet_stderr 'the window "Veltrach" was destroyed by another program'
# The errors that follow a window destroyed from outside are told once, with their count.
[ "$(grep -c 'veltrach: ignored' "$GAME_ERR" || true)" -le 1 ] ||
  e2e_fail "X errors told more than once: $(grep 'veltrach: ignored' "$GAME_ERR")"
e2e_log "passed"
