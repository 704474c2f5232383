#!/usr/bin/env bash
# Two real games over 127.0.0.1 at the edges of a battle's life. The lobby waits 6 s before the
# host starts with Enter: nobody is called silent once the battle runs. Then the joiner's game is
# frozen (SIGSTOP) for 5 s while the host's person destroys its tank: the host shows the result at
# once, and the joiner, woken, learns the same result within 15 s (its link to the host ended
# meanwhile, so it asks to be let back in with its token), finds the lobby with its slot still its
# own, and plays the next battle the host starts.
# Usage: online_edges_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

LOBBY="Online Game"
BATTLE="Veltrach"
take_x=304
change_x=384
row_y() { echo $((56 + 28 * ($1 - 1) + 12)); }

e2e_init "$1"
# Armour 1: one hit destroys a tank.
printf '0\r\n300\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_draw_cells 1 2
cp -r "$GAME_DIR" "$E2E_DIR/joiner"
JOINER_DIR="$E2E_DIR/joiner"
HOST_EVENTS="$E2E_DIR/host_events"
JOINER_EVENTS="$E2E_DIR/joiner_events"
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"

HOST_DISPLAY=$DISPLAY
HOST_XVFB=$XVFB_PID
e2e_start_xvfb
JOINER_DISPLAY=$DISPLAY
export DISPLAY=$HOST_DISPLAY
JOINER_PID=""
end_both() {
  if [ -n "$JOINER_PID" ]; then
    kill -CONT "$JOINER_PID" 2>/dev/null || true
    kill "$JOINER_PID" 2>/dev/null || true
    wait "$JOINER_PID" 2>/dev/null || true
  fi
  kill "$HOST_XVFB" 2>/dev/null || true
  wait "$HOST_XVFB" 2>/dev/null || true
  e2e_cleanup
}
trap end_both EXIT
joiner() { DISPLAY=$JOINER_DISPLAY "$@"; }

port=$(e2e_free_udp_port)
e2e_log "the host opens a game on port $port with only slots 1 and 2 in it; the other joins and takes slot 2"
VELTRACH_EVENT_LOG=$HOST_EVENTS e2e_launch --host "$port"
host_lobby=$(e2e_wait_window "$LOBBY")
for slot in 3 4 5 6 7 8; do
  e2e_click "$host_lobby" "$change_x" "$(row_y "$slot")"
  e2e_wait_event "$HOST_EVENTS" "^lobby slot $slot: Nobody\$" >/dev/null
done
(
  cd "$JOINER_DIR"
  DISPLAY=$JOINER_DISPLAY VELTRACH_EVENT_LOG=$JOINER_EVENTS exec ./veltrach \
    --join "127.0.0.1:$port" >"$E2E_DIR/joiner_stdout" 2>"$E2E_DIR/joiner_stderr"
) &
JOINER_PID=$!
e2e_wait_event "$JOINER_EVENTS" '^joined as machine 2$' >/dev/null
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: A person at machine 2, (Good|Fair|Poor)$' >/dev/null

e2e_log "the lobby waits 6 s (longer than a machine may be silent in a battle), then Enter starts"
sleep 6
xdotool windowfocus --sync "$host_lobby" 2>/dev/null || true
e2e_key Return
e2e_wait_event "$HOST_EVENTS" '^online battle started$' >/dev/null
host_battle=$(e2e_wait_window "$BATTLE")
joiner e2e_wait_window "$BATTLE" >/dev/null
xdotool windowfocus --sync "$host_battle" 2>/dev/null || true
# Turning waits for the tanks, after the 3 s start delay: by then a machine taken for silent
# since the lobby would have been said to be.
e2e_turn_to 1 10
if grep -q 'is silent' "$GAME_ERR"; then
  e2e_fail "the host called a machine silent after the lobby's wait: $(grep 'is silent' "$GAME_ERR")"
fi

e2e_log "the joiner's game is frozen; the host's person fires along the row and wins"
kill -STOP "$JOINER_PID"
frozen_at=$(e2e_now)
xdotool keydown Return
host_end=$(e2e_wait_event "$HOST_EVENTS" '^online battle decided at frame [0-9]+$')
xdotool keyup Return
host_box=$(e2e_result_box)
# Frozen for 5 s in all.
while e2e_before $((frozen_at + 5000000)); do sleep 0.1; done
kill -CONT "$JOINER_PID"
e2e_log "woken after 5 s; the host said: $host_end"
joiner_end=$(e2e_wait_event "$JOINER_EVENTS" '^online battle decided at frame [0-9]+$' 15)
[ "$host_end" = "$joiner_end" ] ||
  e2e_fail "the machines ended apart: the host \"$host_end\", the joiner \"$joiner_end\""
e2e_box_picture "$E2E_DIR/host_box.ppm"
joiner e2e_box_picture "$E2E_DIR/joiner_box.ppm"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/host_box.ppm" "$E2E_DIR/joiner_box.ppm" null: 2>&1 || true)
[ "${d%% *}" = 0 ] || e2e_fail "the result boxes differ ($d pixels)"

e2e_log "Continue on both: the lobby; the host starts the next battle, the joiner drives slot 2 in it"
xdotool windowfocus --sync "$host_box" 2>/dev/null || true
e2e_key Return
joiner e2e_key Return
host_lobby=$(e2e_wait_window "$LOBBY")
joiner e2e_wait_window "$LOBBY" >/dev/null
: >"$HOST_EVENTS"
xdotool windowfocus --sync "$host_lobby" 2>/dev/null || true
e2e_key Return
e2e_wait_event "$HOST_EVENTS" '^online battle started$' >/dev/null
e2e_wait_window "$BATTLE" >/dev/null
joiner_battle=$(joiner e2e_wait_window "$BATTLE")
joiner xdotool windowfocus --sync "$joiner_battle" 2>/dev/null || true
joiner e2e_turn_to 2 28
[ "$(e2e_settled_heading 2 28)" = 28 ] || e2e_fail "the host does not see slot 2 turned"

e2e_log "passed"
