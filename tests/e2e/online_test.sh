#!/usr/bin/env bash
# An online battle between two real games, each on an X server of its own, over 127.0.0.1: one
# hosts (`--host PORT`, then Leave and the Online window's Host), the other joins by address
# (`--join 127.0.0.1:PORT`, then Leave, the port typed again and Join) and takes slot 2 with a
# click, gives it back with Give and takes it again; the host leaves slots 3 to 8 to nobody and
# starts with Enter. Each person turns their tank with the keys, and each machine's screen must
# show the other's tank turned; then the joiner's person fires along the row and wins. Both
# machines must end at the same frame with the same result box and keep the same replay file to
# the byte, which `--check` plays to the same end. Continue leads both back to the lobby; the
# joiner leaves and joins again; the host leaving is told to the other, and so is the host
# leaving a battle of a new game started with the lobby's Start (the other then goes Back to its
# menu; a third machine, on its own X server, joins that game through its windows and is told
# too). Last, Host in the Online window opens a game on the default port and `--join ADDRESS`
# without a port finds it there.
# Usage: online_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

LOBBY="Online Game"
BATTLE="Veltrach"

# The centre of a lobby row's button, in the window: Take/Give at x 272, Change at x 344, both
# 25 high, rows 28 apart from y 56.
take_x=304
change_x=384
row_y() { echo $((56 + 28 * ($1 - 1) + 12)); }
# The lobby's Start and Leave, and the Online window's Host, Join and Back.
start_x=$((240 + 44))
start_y=$((352 + 16))
leave_x=$((336 + 44))
leave_y=$((352 + 16))
back_x=$((336 + 44))
back_y=$((248 + 16))
host_x=$((8 + 304 + 48))
host_y=$((0 + 28 + 16))
join_x=$((8 + 304 + 48))
join_y=$((88 + 36 + 16))

e2e_init "$1"
# Reload Time 300, Armour 1: one hit destroys a tank, and the battle is soon decided.
printf '0\r\n300\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_draw_cells 1 2
cp -r "$GAME_DIR" "$E2E_DIR/joiner"
cp -r "$GAME_DIR" "$E2E_DIR/third"
JOINER_DIR="$E2E_DIR/joiner"
THIRD_DIR="$E2E_DIR/third"
THIRD_EVENTS="$E2E_DIR/third_events"
HOST_EVENTS="$E2E_DIR/host_events"
JOINER_EVENTS="$E2E_DIR/joiner_events"
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"

# An X server for the joiner and one for a third machine; all are ended with the rest when the
# script ends.
HOST_DISPLAY=$DISPLAY
HOST_XVFB=$XVFB_PID
e2e_start_xvfb
JOINER_DISPLAY=$DISPLAY
JOINER_XVFB=$XVFB_PID
e2e_start_xvfb
THIRD_DISPLAY=$DISPLAY
export DISPLAY=$HOST_DISPLAY
JOINER_PID=""
THIRD_PID=""
end_all() {
  local pid
  for pid in "$JOINER_PID" "$THIRD_PID"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then e2e_stop "$pid"; fi
  done
  for pid in "$HOST_XVFB" "$JOINER_XVFB"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  e2e_cleanup
}
trap end_all EXIT
joiner() { DISPLAY=$JOINER_DISPLAY "$@"; }
third() { DISPLAY=$THIRD_DISPLAY "$@"; }
joiner_running() { kill -0 "$JOINER_PID" 2>/dev/null; }

port=$(e2e_free_udp_port)

# Host clicked in the host's Online window: its lobby opens, with nobody in slots 3 to 8, so
# that a battle of the two people goes on until one of them leaves it.
host_with_Host() {
  e2e_click "$host_online" "$host_x" "$host_y"
  e2e_wait_event "$HOST_EVENTS" "^hosting on port $port\$" >/dev/null
  host_lobby=$(e2e_wait_window "$LOBBY")
  for slot in 3 4 5 6 7 8; do
    e2e_click "$host_lobby" "$change_x" "$(row_y "$slot")"
    e2e_wait_event "$HOST_EVENTS" "^lobby slot $slot: Nobody\$" >/dev/null
  done
}

e2e_log "the host opens a game on port $port, leaves it with Leave and opens it again with Host"
VELTRACH_EVENT_LOG=$HOST_EVENTS e2e_launch --host "$port"
e2e_wait_event "$HOST_EVENTS" "^hosting on port $port\$" >/dev/null
host_lobby=$(e2e_wait_window "$LOBBY")
e2e_click "$host_lobby" "$leave_x" "$leave_y"
host_online=$(e2e_wait_window "Online")
e2e_wait_no_window "$LOBBY"
# The window hosts on the port the command line gave.
: >"$HOST_EVENTS"
host_with_Host

e2e_log "the other machine joins by address (--join)"
(
  cd "$JOINER_DIR"
  DISPLAY=$JOINER_DISPLAY VELTRACH_EVENT_LOG=$JOINER_EVENTS exec ./veltrach \
    --join "127.0.0.1:$port" >"$E2E_DIR/joiner_stdout" 2>"$E2E_DIR/joiner_stderr"
) &
JOINER_PID=$!
e2e_wait_event "$JOINER_EVENTS" '^joined as machine 2$' >/dev/null
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")

e2e_log "it leaves with Leave and joins again by the window: the port typed anew, Join; takes slot 2"
joiner e2e_click "$joiner_lobby" "$leave_x" "$leave_y"
joiner_online=$(joiner e2e_wait_window "Online")
: >"$JOINER_EVENTS"
joiner xdotool key --repeat ${#port} BackSpace
joiner xdotool type "$port"
joiner e2e_click "$joiner_online" "$join_x" "$join_y"
joined=$(e2e_wait_event "$JOINER_EVENTS" '^joined as machine [0-9]+$')
machine=${joined##* }
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$JOINER_EVENTS" '^lobby slot 2: A person here$' >/dev/null
e2e_wait_event "$HOST_EVENTS" "^lobby slot 2: A person at machine $machine, (Good|Fair|Poor)\$" >/dev/null

e2e_log "the joiner gives slot 2 back with Give, both lobbies show it, and it takes it again"
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$JOINER_EVENTS" '^lobby slot 2: Computer$' >/dev/null
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: Computer$' >/dev/null
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$JOINER_EVENTS" '^lobby slot 2: A person here$' >/dev/null
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null

e2e_log "the host starts with Enter; each person turns their tank, the other machine sees it"
xdotool windowfocus --sync "$host_lobby" 2>/dev/null || true
e2e_key Return
e2e_wait_event "$HOST_EVENTS" '^online battle started$' >/dev/null
host_battle=$(e2e_wait_window "$BATTLE")
joiner_battle=$(joiner e2e_wait_window "$BATTLE")
e2e_wait_picture "$host_battle" "${E2E_CELL_X[2]}" "${E2E_CELL_Y[2]}" "$E2E_DIR/slot2_h1.ppm"
joiner e2e_wait_picture "$joiner_battle" "${E2E_CELL_X[1]}" "${E2E_CELL_Y[1]}" \
  "$E2E_DIR/slot1_h1.ppm"
xdotool windowfocus --sync "$host_battle" 2>/dev/null || true
joiner xdotool windowfocus --sync "$joiner_battle" 2>/dev/null || true
# Slot 1 to the right, along the row of slot 2; slot 2 to the left, facing it.
e2e_turn_to 1 10
joiner e2e_turn_to 2 28
[ "$(joiner e2e_settled_heading 1 10)" = 10 ] || e2e_fail "the joiner does not see slot 1 turned"
[ "$(e2e_settled_heading 2 28)" = 28 ] || e2e_fail "the host does not see slot 2 turned"

e2e_log "the joiner's person fires along the row"
# The trigger is held until the battle is decided: a gun fires when it may, so the start delay
# does not matter, and a key held since before the result box came up does not press Continue
# (as a key tapped again could).
joiner xdotool keydown Return
host_end=$(e2e_wait_event "$HOST_EVENTS" '^online battle decided at frame [0-9]+$')
joiner_end=$(e2e_wait_event "$JOINER_EVENTS" '^online battle decided at frame [0-9]+$')
joiner xdotool keyup Return
[ "$host_end" = "$joiner_end" ] ||
  e2e_fail "the machines ended apart: the host \"$host_end\", the joiner \"$joiner_end\""
e2e_log "both: ${host_end}"

host_kept=$(e2e_wait_event "$HOST_EVENTS" '^replay kept: ')
joiner_kept=$(e2e_wait_event "$JOINER_EVENTS" '^replay kept: ')
host_file=${host_kept#replay kept: }
joiner_file=${joiner_kept#replay kept: }
case $host_file in "$GAME_DIR/replays/"*.vreplay) ;; *) e2e_fail "the host kept $host_file" ;; esac
case $joiner_file in "$JOINER_DIR/replays/"*.vreplay) ;; *) e2e_fail "the joiner kept $joiner_file" ;; esac
cmp -s "$host_file" "$joiner_file" || e2e_fail "the two machines kept different replays"

e2e_box_picture "$E2E_DIR/host_box.ppm"
joiner e2e_box_picture "$E2E_DIR/joiner_box.ppm"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/host_box.ppm" "$E2E_DIR/joiner_box.ppm" null: 2>&1 || true)
[ "${d%% *}" = 0 ] || e2e_fail "the result boxes differ ($d pixels)"

e2e_log "Continue leads both back to the lobby"
e2e_key Return
joiner e2e_key Return
host_lobby=$(e2e_wait_window "$LOBBY")
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner_running || e2e_fail "the joiner's game ended after the battle"

e2e_log "the joiner leaves the game with Leave: the host's lobby frees its slot; it joins again"
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"
joiner e2e_click "$joiner_lobby" "$leave_x" "$leave_y"
joiner_online=$(joiner e2e_wait_window "Online")
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: Computer$' >/dev/null
joiner e2e_click "$joiner_online" "$join_x" "$join_y"
e2e_wait_event "$JOINER_EVENTS" '^joined as machine [0-9]+$' >/dev/null
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$JOINER_EVENTS" '^lobby slot 2: A person here$' >/dev/null
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null

e2e_log "the host leaves; the other machine is told"
xdotool windowfocus --sync "$host_lobby" 2>/dev/null || true
e2e_key Escape
# Its goodbye, or the end of its connection when that overtakes the goodbye.
e2e_wait_event "$JOINER_EVENTS" \
  '^online game ended: the host (left the game|at 127\.0\.0\.1 closed the game)$' >/dev/null
e2e_wait_no_window "$LOBBY"
host_online=$(e2e_wait_window "Online")

e2e_log "a new game, Host and Join again, and a third machine joins through its windows"
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"
: >"$THIRD_EVENTS"
host_with_Host
joiner_online=$(joiner e2e_wait_window "Online")
joiner e2e_click "$joiner_online" "$join_x" "$join_y"
e2e_wait_event "$JOINER_EVENTS" '^joined as machine [0-9]+$' >/dev/null
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null
(
  cd "$THIRD_DIR"
  DISPLAY=$THIRD_DISPLAY VELTRACH_EVENT_LOG=$THIRD_EVENTS exec ./veltrach \
    >"$E2E_DIR/third_stdout" 2>"$E2E_DIR/third_stderr"
) &
THIRD_PID=$!
third_menu=$(third e2e_wait_window "$E2E_MENU")
third e2e_menu_button "$third_menu" online
third_online=$(third e2e_wait_window "Online")
third xdotool type "127.0.0.1:$port"
third e2e_click "$third_online" "$join_x" "$join_y"
e2e_wait_event "$THIRD_EVENTS" '^joined as machine [0-9]+$' >/dev/null
third_lobby=$(third e2e_wait_window "$LOBBY")
e2e_log "it takes slot 3, empty until then; all three lobbies show who drives slots 2 and 3"
third e2e_click "$third_lobby" "$take_x" "$(row_y 3)"
e2e_wait_event "$THIRD_EVENTS" '^lobby slot 3: A person here$' >/dev/null
e2e_wait_event "$THIRD_EVENTS" '^lobby slot 2: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null
for events in "$HOST_EVENTS" "$JOINER_EVENTS"; do
  e2e_wait_event "$events" '^lobby slot 3: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null
done

e2e_log "Start clicked: the battle on all three; the host leaves in it, and both others are told so"
e2e_click "$host_lobby" "$start_x" "$start_y"
e2e_wait_event "$HOST_EVENTS" '^online battle started$' >/dev/null
host_battle=$(e2e_wait_window "$BATTLE")
joiner e2e_wait_window "$BATTLE" >/dev/null
third e2e_wait_window "$BATTLE" >/dev/null
xdotool windowfocus --sync "$host_battle" 2>/dev/null || true
e2e_key Escape
e2e_wait_event "$HOST_EVENTS" '^online battle left at frame [0-9]+$' >/dev/null
# Its goodbye, not the silence after it: the other machines' battles would stand still until then.
for events in "$JOINER_EVENTS" "$THIRD_EVENTS"; do
  e2e_wait_event "$events" '^online battle ended: the host left the game at frame [0-9]+$' >/dev/null
done
# The message box saying so, and the Online window after it.
joiner e2e_key Return
joiner_online=$(joiner e2e_wait_window "Online")
joiner_running || e2e_fail "the joiner's game ended when the host left the battle"
joiner e2e_click "$joiner_online" "$back_x" "$back_y"
joiner e2e_wait_window "$E2E_MENU" >/dev/null
third e2e_key Return
third_online=$(third e2e_wait_window "Online")
third e2e_click "$third_online" "$back_x" "$back_y"
third_menu=$(third e2e_wait_window "$E2E_MENU")
third e2e_menu_button "$third_menu" exit
end=$(e2e_deadline)
while kill -0 "$THIRD_PID" 2>/dev/null; do
  e2e_before "$end" || e2e_fail "the third machine's game did not end with Exit"
  sleep 0.05
done
wait "$THIRD_PID" || e2e_fail "the third machine's game ended with status $?"
THIRD_PID=""

menu_or_online=$(e2e_wait_window "Online")
xdotool windowfocus --sync "$menu_or_online" 2>/dev/null || true
e2e_key Escape
menu=$(e2e_wait_window "$E2E_MENU")
e2e_exit_from_menu "$menu"

e2e_log "Host in the Online window opens the game on port 6667, where a join without a port looks"
# Both in a network of this test's own, so that nothing else on the machine holding 6667 matters.
e2e_stop "$JOINER_PID"
e2e_netns
: >"$HOST_EVENTS"
: >"$JOINER_EVENTS"
VELTRACH_EVENT_LOG=$HOST_EVENTS e2e_launch
menu=$(e2e_wait_window "$E2E_MENU")
e2e_menu_button "$menu" online
host_online=$(e2e_wait_window "Online")
e2e_click "$host_online" "$host_x" "$host_y"
e2e_wait_event "$HOST_EVENTS" '^hosting on port 6667$' >/dev/null
host_lobby=$(e2e_wait_window "$LOBBY")
(
  cd "$JOINER_DIR"
  DISPLAY=$JOINER_DISPLAY VELTRACH_EVENT_LOG=$JOINER_EVENTS exec nsenter "${E2E_NETNS_ENTER[@]}" \
    --target "$E2E_NETNS" -- ./veltrach --join 127.0.0.1 >"$E2E_DIR/joiner_stdout" \
    2>"$E2E_DIR/joiner_stderr"
) &
JOINER_PID=$!
e2e_wait_event "$JOINER_EVENTS" '^joined as machine [0-9]+$' >/dev/null
joiner_lobby=$(joiner e2e_wait_window "$LOBBY")
joiner e2e_click "$joiner_lobby" "$take_x" "$(row_y 2)"
e2e_wait_event "$HOST_EVENTS" '^lobby slot 2: A person at machine [0-9]+, (Good|Fair|Poor)$' >/dev/null
xdotool windowfocus --sync "$host_lobby" 2>/dev/null || true
e2e_key Escape
e2e_wait_event "$JOINER_EVENTS" \
  '^online game ended: the host (left the game|at 127\.0\.0\.1 closed the game)$' >/dev/null
menu=$(e2e_wait_window "Online")
xdotool windowfocus --sync "$menu" 2>/dev/null || true
e2e_key Escape
e2e_exit_from_menu "$(e2e_wait_window "$E2E_MENU")"

e2e_log "--check plays the kept battle to the same end"
unset DISPLAY
"$GAME_DIR/veltrach" --replay "$host_file" --check >"$E2E_DIR/check.out" 2>"$E2E_DIR/check.err" ||
  e2e_fail "--check refused the online battle's replay: $(cat "$E2E_DIR/check.err")"
grep -qx 'result: Player 2 Wins' "$E2E_DIR/check.out" ||
  e2e_fail "--check said: $(cat "$E2E_DIR/check.out")"

e2e_log "passed"
