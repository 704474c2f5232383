#!/usr/bin/env bash
# The screen shows every frame exactly, though a battle frame sends the X server only the parts
# that changed: with VELTRACH_SCREEN_LOG the game tells, after each frame has reached the server,
# a digest of the whole frame converted at the window's size. Thirty times during a battle of
# six computer tanks the game is stopped (SIGSTOP) right after such a line, the window's pixels
# are read back from the server and their digest must be the one told; then the game goes on.
# The frames go into pixels the game shares with the X server; the same checks are then made
# against a server without shared memory (as one on another machine), where they go through
# SDL's window surface.
# Usage: screen_exact_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

CHECKS=${CHECKS:-30}
if [ "${E2E_NO_SHM:-0}" = 1 ]; then way="window surface"; else way="shared pixels"; fi

e2e_init "$1"
export VELTRACH_SCREEN_LOG="$E2E_DIR/screen.log"
LOG=$VELTRACH_SCREEN_LOG
: >"$LOG"
e2e_launch
menu=$(e2e_wait_window "$E2E_MENU")
e2e_log "a battle of slots 1 and 2 standing still and six computer tanks"
e2e_menu_button "$menu" start
battle=$(e2e_wait_window "Veltrach")
e2e_geometry "$battle"

stopped=0
resume() {
  if [ "$stopped" = 1 ]; then
    kill -CONT "$GAME_PID" 2>/dev/null || true
    stopped=0
  fi
}
trap 'resume; e2e_cleanup' EXIT

checked=0 parts=0 seen=0
end=$(e2e_deadline 120)
while [ "$checked" -lt "$CHECKS" ]; do
  e2e_before "$end" || e2e_fail "only $checked of $CHECKS frames checked in 120 s"
  e2e_running || e2e_fail "the game ended during the battle"
  # A frame shown since the last look; then the game is held still and the log read again,
  # since it may have begun sending another frame in between.
  lines=$(wc -l <"$LOG")
  if [ "$lines" -le "$seen" ] || [ "$(tail -n 1 "$LOG" | cut -d' ' -f1)" != shown ]; then
    sleep 0.01
    continue
  fi
  kill -STOP "$GAME_PID"
  stopped=1
  last=$(tail -n 1 "$LOG")
  seen=$(wc -l <"$LOG")
  read -r what width height digest how <<<"$last"
  if [ "$what" = shown ]; then
    [ "$width" = "$WIN_W" ] && [ "$height" = "$WIN_H" ] ||
      e2e_fail "a frame shown at $width x $height in a window of $WIN_W x $WIN_H"
    got=$("$E2E_MATCH" --digest "$WIN_X" "$WIN_Y" "$width" "$height") ||
      e2e_fail "cannot read the window's pixels back"
    [ "$got" = "$digest" ] ||
      e2e_fail "after frame $(grep -c '^shown' "$LOG") ($how) the window shows $got, not $digest"
    checked=$((checked + 1))
    [ "$how" = part ] && parts=$((parts + 1))
  fi
  resume
done
e2e_log "$checked frames exact, $parts of them sent in part, through the $way"
grep -qx "$way" "$LOG" || e2e_fail "the frames did not go through the $way: $(grep -v '^s' "$LOG")"
# After the first frame, a battle frame goes in part unless the window was exposed.
[ "$parts" -ge $((CHECKS / 2)) ] || e2e_fail "only $parts of $checked frames went in part"

e2e_key Escape
menu=$(e2e_wait_window "$E2E_MENU")
e2e_exit_from_menu "$menu"
if [ "${E2E_NO_SHM:-0}" != 1 ]; then
  E2E_NO_SHM=1 CHECKS=10 bash "$0" "$1" || e2e_fail "without shared memory: see above"
fi
e2e_log "passed"
