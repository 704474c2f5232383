# Helpers for the end-to-end tests: the real game binary in a private X server (Xvfb), driven
# with xdotool and checked by the pixels of screenshots. Source this file from a test script.
#
#   e2e_init BINARY            copies the game into a scratch folder and starts Xvfb
#   e2e_launch [ARG...]        starts the game there (GAME_PID, GAME_OUT, GAME_ERR)
#   e2e_wait_window TITLE      the id of the visible window with exactly that title
#   e2e_click WID X Y          a left click at client coordinates of a window
#   e2e_key KEY                presses and releases a key (xdotool key names)
#   e2e_screenshot FILE        the whole screen as a PNG
#   e2e_wait_picture WID X Y BMP   waits until the bitmap shows at client (X, Y)
#   e2e_screen_shows X Y TIMEOUT FILE...   which of the pictures shows at screen (X, Y)
#   e2e_wait_exit              waits for the game to end; its status in GAME_STATUS
#   e2e_result_box             the id of the result box once it shows
#   e2e_box_picture FILE       the result box's picture once it is painted and steady
#   e2e_window_picture WID FILE    the same for any window
#   e2e_wait_event LOG PATTERN [SECONDS]   waits for a line of the game's event log, prints it
#   e2e_start_wm               starts openbox on the private X server, once it manages windows
#   e2e_netns                  a network of the test's own for the games launched after it
#   e2e_stop PID               ends a process, killing it if it does not end when asked
#
# The menu, whose controls every test uses (E2E_MENU is its title):
#   e2e_menu_button WID NAME       clicks start, options, about or exit
#   e2e_click_slot WID SLOT        clicks a slot's picture once
#   e2e_expect_slot WID SLOT BMP   waits until the slot's picture is BMP (e.g. comp.bmp)
#   e2e_set_slot WID SLOT BMP      clicks the slot's picture until it is BMP, each click waiting
#                                  for the picture to change
#
# The tanks at their start places, by the cells of the sprite sheet the screen shows there:
#   e2e_draw_cells SLOT...         draws what each heading of those slots' tanks looks like
#   e2e_heading_now SLOT NEAR      the heading the slot's tank shows now, or nothing
#   e2e_settled_heading SLOT NEAR  waits until the tank stands still, and prints its heading
#   e2e_wait_gone SLOT H           waits until the tank, last on heading H, has left its place
#   e2e_turn_to SLOT H             turns it with the arrows until it shows exactly heading H
#
# Game pads, which are SDL's virtual game controllers attached inside the game by pad_shim.so
# (tests/e2e/pad_shim.cpp, built beside the game, lists the commands):
#   e2e_pads_init                  makes the shim's pipe and log; e2e_launch then preloads it
#   e2e_pad COMMAND...             sends a command and waits until it has taken effect
#   e2e_pad_send COMMAND...        only sends it
#   e2e_wait_pad_log LINE [SEEN]   waits until the shim's log has the line (after the first SEEN)
#
# Everything started here is stopped when the script exits.

E2E_TIMEOUT=${E2E_TIMEOUT:-20}  # seconds to wait for anything to happen on screen

# The menu's controls at client coordinates of its window, as src/frontend/menu.h places them:
# the top-left corners of the slots' 57 x 57 pictures, and the centres of the buttons.
E2E_MENU="Veltrach V4.5 - Direct X"
declare -gA E2E_SLOT_X=([1]=48 [5]=128 [6]=384 [2]=464 [3]=48 [7]=128 [8]=384 [4]=464)
declare -gA E2E_SLOT_Y=([1]=152 [5]=152 [6]=152 [2]=152 [3]=288 [7]=288 [8]=288 [4]=288)
declare -gA E2E_BUTTON_X=([options]=$((232 + 52)) [about]=$((8 + 48)) [start]=$((136 + 148))
  [exit]=$((464 + 48)) [replay]=$((16 + 48)) [online]=$((454 + 48)))
declare -gA E2E_BUTTON_Y=([options]=$((320 + 16)) [about]=$((376 + 16)) [start]=$((376 + 16))
  [exit]=$((376 + 16)) [replay]=$((232 + 16)) [online]=$((232 + 16)))
# The pictures a slot can show.
E2E_SLOT_PICTURES=(p1h.bmp p2h.bmp comp.bmp none.bmp)
# Where the sprite cell of each slot's tank sits on screen at its start place: 29 pixels up and
# left of the start centres in src/battle/state.h.
declare -gA E2E_CELL_X=([1]=171 [2]=571 [3]=172 [4]=572 [5]=271 [6]=471 [7]=272 [8]=472)
declare -gA E2E_CELL_Y=([1]=71 [2]=72 [3]=471 [4]=472 [5]=71 [6]=72 [7]=471 [8]=472)

E2E_DIR=""
E2E_MATCH=""
E2E_PAD_SHIM=""
E2E_PAD_FIFO=""
E2E_PAD_LOG=""
E2E_PAD_FD=""
E2E_MATCH_OUT=""
XVFB_PID=""
WM_PID=""
E2E_NETNS=""
E2E_NETNS_ENTER=()
GAME_PID=""
GAME_DIR=""
GAME_OUT=""
GAME_ERR=""
GAME_STATUS=""

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$GAME_ERR" ] && [ -s "$GAME_ERR" ]; then
    echo "--- the game's standard error:" >&2
    cat "$GAME_ERR" >&2
  fi
  if [ -n "$E2E_DIR" ] && [ -n "${DISPLAY:-}" ]; then
    # Named after the script, as the tests run side by side.
    local kept
    kept="${TMPDIR:-/tmp}/veltrach-e2e-failure-$(basename "$0" .sh).png"
    /usr/bin/import -display "$DISPLAY" -window root "$E2E_DIR/failure.png" 2>/dev/null &&
      cp "$E2E_DIR/failure.png" "$kept" 2>/dev/null &&
      echo "screen at the failure: $kept" >&2
  fi
  exit 1
}

# A UDP port of the dynamic range that nothing on this machine listens on, for tests side by side.
e2e_free_udp_port() {
  local p
  for _ in $(seq 50); do
    p=$((49152 + RANDOM % 16000))
    if ! grep -qi ":$(printf '%04X' "$p") " /proc/net/udp /proc/net/udp6 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  e2e_fail "no free UDP port"
}

e2e_log() { echo "e2e: $*"; }

# Ends a process of the test: asked first, killed after 5 s. SDL turns the first into a quit
# event, which a game stuck waiting for the X server never reads; the test must end all the same.
e2e_stop() {  # pid
  local i
  kill "$1" 2>/dev/null || return 0
  for i in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

e2e_cleanup() {
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then e2e_stop "$GAME_PID"; fi
  if [ -n "$WM_PID" ] && kill -0 "$WM_PID" 2>/dev/null; then
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_NETNS" ] && kill -0 "$E2E_NETNS" 2>/dev/null; then e2e_stop "$E2E_NETNS"; fi
  if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "$E2E_DIR" ] && [ -d "$E2E_DIR" ]; then rm -rf "$E2E_DIR"; fi
}

# Times and deadlines in microseconds since the epoch, from bash's own clock: the wait loops
# look many times a second, and a process or two per look would load the machine the game runs
# on.
e2e_now() { echo "$((10#${EPOCHREALTIME/[.,]/}))"; }
e2e_before() { (( 10#${EPOCHREALTIME/[.,]/} < $1 )); }
e2e_deadline() {  # [seconds, fractions allowed]
  local s=${1:-$E2E_TIMEOUT} whole frac=000000
  whole=${s%%.*}
  if [[ $s == *.* ]]; then
    frac="${s#*.}000000"
    frac=${frac:0:6}
  fi
  echo "$((10#${EPOCHREALTIME/[.,]/} + 10#${whole:-0} * 1000000 + 10#$frac))"
}

e2e_require() {
  local tool
  for tool in Xvfb xdotool /usr/bin/import /usr/bin/convert /usr/bin/compare /usr/bin/identify; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps)"
  done
}

# Copies the game with its pictures and fonts into a scratch folder, so that the program folder
# (and its dxinfo.dat) is the test's own, then starts a private X server.
e2e_init() {
  local binary=$1
  [ -x "$binary" ] || e2e_fail "no game binary at $binary"
  e2e_require
  trap e2e_cleanup EXIT
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/veltrach-e2e.XXXXXX")
  GAME_DIR="$E2E_DIR/game"
  mkdir -p "$GAME_DIR"
  local from
  from=$(cd "$(dirname "$binary")" && pwd)
  cp "$binary" "$GAME_DIR/veltrach"
  E2E_MATCH="$from/screen_match"
  [ -x "$E2E_MATCH" ] || e2e_fail "no screen_match beside $binary"
  E2E_PAD_SHIM="$from/pad_shim.so"
  cp -r "$from/pics" "$GAME_DIR/pics" || e2e_fail "no pics/ beside $binary"
  cp -r "$from/fonts" "$GAME_DIR/fonts" || e2e_fail "no fonts/ beside $binary"
  cp -r "$from/sounds" "$GAME_DIR/sounds" || e2e_fail "no sounds/ beside $binary"
  # Tests are silent whatever sound card the machine has; a test that is about sound says which
  # driver it wants.
  export SDL_AUDIODRIVER=dummy
  printf '0\r\n300\r\n20\r\n' >"$GAME_DIR/dxinfo.dat"
  e2e_start_xvfb
}

# Starts Xvfb on a display number it picks itself (-displayfd), so tests running side by side
# never collide. 800 x 600 makes the desktop full screen fill the screen without a window
# manager (E2E_SCREEN sets another size); -r turns key auto-repeat off (E2E_KEY_REPEAT=1 leaves
# it on, as on a desktop: a key held down repeats after 660 ms, 25 times a second); E2E_NO_SHM=1
# leaves out the shared-memory extension, as a server on another machine has none. -noreset
# keeps the server from starting afresh whenever its last client leaves, between one launch of
# the game and the next (suspected, not proven, behind a launch refused now and then under load).
e2e_start_xvfb() {
  local fdfile="$E2E_DIR/display" repeat=(-r) shm=()
  [ "${E2E_KEY_REPEAT:-0}" = 1 ] && repeat=()
  [ "${E2E_NO_SHM:-0}" = 1 ] && shm=(-extension MIT-SHM)
  : >"$fdfile"
  Xvfb -displayfd 9 -screen 0 "${E2E_SCREEN:-800x600x24}" "${repeat[@]}" "${shm[@]}" -noreset \
    -nolisten tcp 9>"$fdfile" >"$E2E_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local end
  end=$(e2e_deadline 10)
  while [ ! -s "$fdfile" ] || ! grep -q '[0-9]' "$fdfile"; do
    kill -0 "$XVFB_PID" 2>/dev/null || e2e_fail "Xvfb did not start: $(cat "$E2E_DIR/xvfb.log")"
    e2e_before "$end" || e2e_fail "Xvfb did not report its display"
    sleep 0.05
  done
  export DISPLAY=":$(tr -dc '0-9' <"$fdfile")"
  unset WAYLAND_DISPLAY
  end=$(e2e_deadline 10)
  until xdotool getdisplaygeometry >/dev/null 2>&1; do
    e2e_before "$end" || e2e_fail "cannot talk to Xvfb on $DISPLAY"
    sleep 0.05
  done
  e2e_log "Xvfb on $DISPLAY"
}

# Starts openbox (Debian's, with its stock configuration) and waits until it manages windows. Its
# mark on the root window comes before it is ready for them: a window mapped in between was
# sometimes never managed, and the game waited for ever for its menu to be shown. So a probe
# window (xlogo) is mapped, a new one each second, until openbox frames one.
e2e_start_wm() {
  command -v openbox >/dev/null || e2e_fail "openbox is not installed (scripts/install-deps)"
  command -v xlogo >/dev/null || e2e_fail "xlogo is not installed (scripts/install-deps)"
  openbox --sm-disable >"$E2E_DIR/openbox.log" 2>&1 &
  WM_PID=$!
  local end probe probe_id framed="" try_end
  end=$(e2e_deadline 10)
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$WM_PID" 2>/dev/null || e2e_fail "openbox did not start: $(cat "$E2E_DIR/openbox.log")"
    e2e_before "$end" || e2e_fail "openbox did not take the screen"
    sleep 0.05
  done
  while [ -z "$framed" ]; do
    e2e_before "$end" || e2e_fail "openbox does not manage new windows"
    xlogo -name veltrach-e2e-probe -geometry 32x32+0+0 >/dev/null 2>&1 &
    probe=$!
    probe_id=""
    try_end=$(e2e_deadline 1)
    while e2e_before "$try_end"; do
      [ -n "$probe_id" ] ||
        probe_id=$(xdotool search --classname '^veltrach-e2e-probe$' 2>/dev/null | head -1 || true)
      if [ -n "$probe_id" ] && xprop -id "$probe_id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; then
        framed=yes
        break
      fi
      sleep 0.05
    done
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    while [ -n "$probe_id" ] && xwininfo -id "$probe_id" >/dev/null 2>&1; do
      e2e_before "$end" || e2e_fail "the probe window stays on the screen"
      sleep 0.05
    done
  done
  e2e_log "openbox runs"
}

# Starts the game; E2E_NETNS (e2e_netns) runs it in that network of the test's own.
e2e_launch() {
  GAME_OUT="$E2E_DIR/stdout"
  GAME_ERR="$E2E_DIR/stderr"
  local inside=()
  [ -z "$E2E_NETNS" ] || inside=(nsenter "${E2E_NETNS_ENTER[@]}" --target "$E2E_NETNS" --)
  if [ -n "$E2E_PAD_FIFO" ]; then
    LD_PRELOAD="$E2E_PAD_SHIM" VELTRACH_PAD_SHIM_FIFO="$E2E_PAD_FIFO" \
      VELTRACH_PAD_SHIM_LOG="$E2E_PAD_LOG" "${inside[@]}" "$GAME_DIR/veltrach" "$@" \
      >"$GAME_OUT" 2>"$GAME_ERR" {E2E_PAD_FD}>&- &
  else
    "${inside[@]}" "$GAME_DIR/veltrach" "$@" >"$GAME_OUT" 2>"$GAME_ERR" &
  fi
  GAME_PID=$!
}

# Makes a network of the test's own, with only a loopback interface, for a game that must take a
# fixed port whatever else runs on this machine: a network namespace held by a sleeping process
# (E2E_NETNS, its process id; made with a user namespace too where this user may not make one
# alone). The game reaches the X server through its socket file, which no network holds.
e2e_netns() {
  local fifo="$E2E_DIR/netns" made="" fd how
  mkfifo "$fifo"
  exec {fd}<>"$fifo"
  for how in "--net" "--user --map-root-user --net"; do
    # shellcheck disable=SC2086
    unshare $how sh -c 'ip link set lo up && echo up >"$1" && exec sleep 3600' sh "$fifo" \
      2>/dev/null &
    E2E_NETNS=$!
    if read -r -t 10 made <&"$fd" && [ "$made" = up ]; then
      exec {fd}>&-
      E2E_NETNS_ENTER=(--net)
      [ "$how" = --net ] || E2E_NETNS_ENTER=(--user --preserve-credentials --net)
      return 0
    fi
    kill "$E2E_NETNS" 2>/dev/null || true
    wait "$E2E_NETNS" 2>/dev/null || true
  done
  exec {fd}>&-
  E2E_NETNS=""
  e2e_fail "cannot make a network namespace for the test (unshare needs root or user namespaces)"
}

# The pipe the shim reads its commands from, held open here for reading and writing so that
# opening it never waits for the game, and the shim's log. Every launch from now on preloads the
# shim; a new game starts with no pad plugged in.
e2e_pads_init() {
  [ -r "$E2E_PAD_SHIM" ] || e2e_fail "no pad_shim.so beside the game"
  E2E_PAD_FIFO="$E2E_DIR/pads"
  E2E_PAD_LOG="$E2E_DIR/pads.log"
  mkfifo "$E2E_PAD_FIFO"
  : >"$E2E_PAD_LOG"
  exec {E2E_PAD_FD}<>"$E2E_PAD_FIFO"
}

# Sends one command to the shim and waits until it has taken effect: an added pad opened by the
# game, a removed one let go, a button or an axis set, a hold over.
e2e_pad() {  # command words...
  local ack seen
  case $1 in
    add) ack="ready $2" ;;
    remove) ack="removed $2" ;;
    *) ack="did $*" ;;
  esac
  seen=$(wc -l <"$E2E_PAD_LOG")
  e2e_pad_send "$@"
  e2e_wait_pad_log "$ack" "$seen"
}

e2e_pad_send() {  # command words...
  echo "$*" >&"$E2E_PAD_FD"
}

e2e_wait_pad_log() {  # line [lines seen before]
  local end
  end=$(e2e_deadline)
  until tail -n +$((${2:-0} + 1)) "$E2E_PAD_LOG" | grep -qxF "$1"; do
    if grep -q '^refused ' "$E2E_PAD_LOG"; then
      e2e_fail "the pad shim $(grep -m1 '^refused ' "$E2E_PAD_LOG")"
    fi
    e2e_running || e2e_fail "the game ended while waiting for the pad shim to say \"$1\""
    e2e_before "$end" || e2e_fail "the pad shim did not say \"$1\" within $E2E_TIMEOUT s"
    sleep 0.05
  done
}

# Fails if the game wrote to standard error, leaving aside the X errors it logs and ignores about
# a window that has just gone away (a window manager and the game's own window changes race), and
# lines matching the optional extended regular expression ALLOWED.
e2e_expect_quiet_stderr() {  # [allowed]
  local unexpected
  unexpected=$(grep -Ev 'veltrach: ignored (an X error|[0-9]+ X errors)' "$GAME_ERR" |
    { if [ -n "${1:-}" ]; then grep -vE "$1"; else cat; fi; } || true)
  [ -z "$unexpected" ] || e2e_fail "the game wrote to standard error: $unexpected"
}

e2e_running() { [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; }

# Prints the id of the visible window titled exactly TITLE once it has kept the same id for
# 0.3 s (a window going full screen is replaced by a new one shortly after it appears).
e2e_wait_window() {
  local title=$1 timeout=${2:-$E2E_TIMEOUT}
  local pattern end id last="" since=""
  pattern="^$(printf '%s' "$title" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  end=$(e2e_deadline "$timeout")
  while e2e_before "$end"; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true)
    id=${id##*$'\n'}  # the newest
    if [ -n "$id" ] && [ "$id" = "$last" ]; then
      if ! e2e_before $((since + 300000)); then
        echo "$id"
        return 0
      fi
    elif [ -n "$id" ]; then
      last=$id
      since=$(e2e_now)
    else
      last=""
    fi
    if [ -n "$GAME_PID" ] && ! e2e_running; then
      e2e_fail "the game ended while waiting for the window \"$title\""
    fi
    sleep 0.05
  done
  e2e_fail "no visible window \"$title\" within ${timeout} s"
}

# Waits until no visible window has the title.
e2e_wait_no_window() {
  local title=$1 timeout=${2:-$E2E_TIMEOUT}
  e2e_gone_within "$title" "$timeout" ||
    e2e_fail "the window \"$title\" is still visible after ${timeout} s"
}

# Whether the window titled TITLE is gone from the screen within TIMEOUT seconds.
e2e_gone_within() {  # title timeout
  local pattern end
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  end=$(e2e_deadline "$2")
  while xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do
    e2e_before "$end" || return 1
    sleep 0.05
  done
}

# Clicks Start Game on the menu and waits until the battle, computer tanks only, is decided and
# its window gone. Two computer tanks can circle each other for ever (about one battle in a
# hundred in the soak): a battle still undecided after 60 s is left with Escape and another
# started, up to three in all.
e2e_fight_out() {
  local attempt menu
  for attempt in 1 2 3; do
    menu=$(e2e_wait_window "$E2E_MENU")
    e2e_menu_button "$menu" start
    e2e_wait_window "Veltrach" >/dev/null
    e2e_gone_within "Veltrach" 60 && return 0
    e2e_log "battle $attempt is still undecided after 60 s: Escape, and another"
    e2e_key Escape
    e2e_wait_no_window "Veltrach"
  done
  e2e_fail "three battles in a row were still undecided after 60 s"
}

# Writes the result box's picture to FILE once it is painted and steady.
e2e_box_picture() {  # file
  local box
  box=$(e2e_result_box)
  e2e_window_picture "$box" "$1" "the result box"
}

# Writes the picture of window WID to FILE once it is painted: more than its grey and its black,
# and the same in two looks in a row.
e2e_window_picture() {  # wid file [what, for the failure]
  local end colours
  end=$(e2e_deadline)
  : >"$2.last"
  while e2e_before "$end"; do
    /usr/bin/import -window "$1" "ppm:$2" 2>/dev/null || true
    colours=$(/usr/bin/identify -format '%k' "$2" 2>/dev/null || echo 0)
    if [ "$colours" -gt 2 ] && cmp -s "$2" "$2.last"; then return 0; fi
    cp "$2" "$2.last" 2>/dev/null || true
    sleep 0.1
  done
  e2e_fail "${3:-the window $1} never showed a steady picture"
}

# Waits until the event log (the file VELTRACH_EVENT_LOG named to the game) has a line matching
# the pattern, and prints the first such line.
e2e_wait_event() {  # log pattern [seconds]
  local end line
  end=$(e2e_deadline "${3:-$E2E_TIMEOUT}")
  while e2e_before "$end"; do
    line=$(grep -m1 -E "$2" "$1" 2>/dev/null || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.05
  done
  e2e_fail "the game never said \"$2\" (it said: $(tr '\n' '|' <"$1" 2>/dev/null))"
}

# The id of the result box once it is visible, found by its size: it has no caption.
e2e_result_box() {
  local end id geometry
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
      # A window may be gone by the time it is asked for its size.
      geometry=$(xdotool getwindowgeometry --shell "$id" 2>/dev/null) || continue
      WIDTH="" HEIGHT=""
      eval "$geometry"
      if [ "$WIDTH" = 300 ] && [ "$HEIGHT" = 91 ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  e2e_fail "no result box after the battle"
}

# Writes to FILE what play looks like at the start with only slots 1 and 2 taking part: the
# field with the sprite cells of slots 1 and 2 (heading 1, up) laid over it, their top-left
# corners 29 pixels up and left of the centres (200, 100) and (600, 101); pure black in the
# sheet lets the field show through.
e2e_picture_of_play() {  # file
  local pics=$GAME_DIR/pics
  /usr/bin/convert "$pics/tanks.bmp" -crop 56x58+0+0 +repage -transparent black "$E2E_DIR/tank1.png"
  /usr/bin/convert "$pics/tanks.bmp" -crop 56x58+0+58 +repage -transparent black "$E2E_DIR/tank2.png"
  /usr/bin/convert "$pics/back.bmp" \
    "$E2E_DIR/tank1.png" -geometry +171+71 -composite \
    "$E2E_DIR/tank2.png" -geometry +571+72 -composite "$1"
}

# Client-area geometry of a window: sets WIN_X, WIN_Y (screen position) and WIN_W, WIN_H.
e2e_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
}

e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# A tap, its press and release from one xdotool: from two, a busy machine could start the second
# so late that an X server repeating keys (after 660 ms) typed the key again.
e2e_key() {
  xdotool keydown "$1" sleep 0.05 keyup "$1"
}

e2e_screenshot() {
  /usr/bin/import -window root "$1"
}

# The pixel at (X, Y) of an image file as "r,g,b" (0..255).
e2e_pixel() {
  /usr/bin/convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- |
    sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# How many pixels of the region of SHOT at (X, Y) differ from the image FILE (same size as the
# region). The screen holds the game's 16-bit colours widened again to 24 bits, so channels may
# be off by the 5- and 6-bit rounding; anything more counts as different.
e2e_region_diff() {
  local shot=$1 x=$2 y=$3 file=$4 size
  size=$(/usr/bin/identify -format '%wx%h' "$file")
  /usr/bin/convert "$shot" -crop "${size}+${x}+${y}" +repage "$E2E_DIR/region.png"
  # compare exits 1 when the images differ; the count it prints is what matters.
  { /usr/bin/compare -metric AE -fuzz 5% "$E2E_DIR/region.png" "$file" null: 2>&1 || true; } |
    awk '{ printf "%d\n", $1 }'
}

# The picture FILE (any format ImageMagick reads) as a binary PPM for screen_match, converted
# once per run and again only if the file changes; a .ppm file is taken as it is.
e2e_ppm() {
  local file=$1 out
  [ -r "$file" ] || e2e_fail "no picture $file"
  case $file in *.ppm)
    echo "$file"
    return 0
    ;;
  esac
  out="$E2E_DIR/ppm/$(printf '%s' "$file" | md5sum | cut -c1-16)-$(stat -c %Y.%s "$file").ppm"
  if [ ! -s "$out" ]; then
    mkdir -p "$E2E_DIR/ppm"
    /usr/bin/convert "$file" -depth 8 "ppm:$out" || e2e_fail "cannot convert $file"
  fi
  echo "$out"
}

# Which of the pictures FILE... the screen shows at (X, Y), within TIMEOUT seconds (0: one look):
# prints the name of the first that matches, or fails with how far each one was off.
e2e_screen_shows() {  # x y timeout file...
  local x=$1 y=$2 timeout=$3 ppms=() file out
  shift 3
  # A PPM is taken as it is without a subshell: the tanks' headings are 36 of them a look.
  for file in "$@"; do
    case $file in
      *.ppm)
        [ -r "$file" ] || e2e_fail "no picture $file"
        ppms+=("$file")
        ;;
      *) ppms+=("$(e2e_ppm "$file")") ;;
    esac
  done
  local status=0
  out=$("$E2E_MATCH" "$x" "$y" "$timeout" "${ppms[@]}") || status=$?
  case $status in
    0)
      local names=("$@")
      echo "${names[$((out - 1))]}"
      ;;
    1) E2E_MATCH_OUT=$out ;;
    *) e2e_fail "screen_match could not look at the screen" ;;
  esac
  return "$status"
}

# Waits until the bitmap FILE shows unscaled at client (X, Y) of window WID.
e2e_wait_picture() {
  local wid=$1 x=$2 y=$3 file=$4 timeout=${5:-$E2E_TIMEOUT}
  e2e_geometry "$wid"
  e2e_screen_shows $((WIN_X + x)) $((WIN_Y + y)) "$timeout" "$file" >/dev/null ||
    e2e_fail "$(basename "$file") is not shown at ($x, $y): ${E2E_MATCH_OUT##*: }"
}

# Waits for the game to end by itself; GAME_STATUS holds its exit status.
e2e_wait_exit() {
  local timeout=${1:-$E2E_TIMEOUT} end
  end=$(e2e_deadline "$timeout")
  while e2e_running; do
    e2e_before "$end" || e2e_fail "the game is still running after ${timeout} s"
    sleep 0.05
  done
  GAME_STATUS=0
  wait "$GAME_PID" || GAME_STATUS=$?
  GAME_PID=""
}

# Waits until a file holds exactly the given bytes (printf format).
e2e_wait_file() {
  local file=$1 format=$2 timeout=${3:-$E2E_TIMEOUT} end
  end=$(e2e_deadline "$timeout")
  printf "$format" >"$E2E_DIR/expected"
  until cmp -s "$file" "$E2E_DIR/expected"; do
    e2e_before "$end" || e2e_fail "$file holds $(od -c "$file" 2>/dev/null | head -3 | tr -s ' ')"
    sleep 0.05
  done
}

e2e_menu_button() {  # window name
  [ -n "${E2E_BUTTON_X[$2]:-}" ] || e2e_fail "the menu has no button \"$2\""
  e2e_click "$1" "${E2E_BUTTON_X[$2]}" "${E2E_BUTTON_Y[$2]}"
}

# Clicks the menu's Exit and waits for the program to end with status 0.
e2e_exit_from_menu() {  # window
  e2e_menu_button "$1" exit
  e2e_wait_exit "$E2E_TIMEOUT"
  [ "$GAME_STATUS" = 0 ] || e2e_fail "Exit gave status $GAME_STATUS"
}

e2e_click_slot() {  # window slot
  e2e_click "$1" $((E2E_SLOT_X[$2] + 28)) $((E2E_SLOT_Y[$2] + 28))
}

e2e_expect_slot() {  # window slot picture
  e2e_wait_picture "$1" "${E2E_SLOT_X[$2]}" "${E2E_SLOT_Y[$2]}" "$GAME_DIR/pics/$3"
}

# Waits until the slot shows one of its pictures other than NOT (nothing: any), and prints it.
e2e_wait_slot_picture() {  # window slot not
  local pic others=()
  for pic in "${E2E_SLOT_PICTURES[@]}"; do
    [ "$pic" = "$3" ] || others+=("$GAME_DIR/pics/$pic")
  done
  e2e_geometry "$1"
  pic=$(e2e_screen_shows $((WIN_X + E2E_SLOT_X[$2])) $((WIN_Y + E2E_SLOT_Y[$2])) \
    "$E2E_TIMEOUT" "${others[@]}") ||
    e2e_fail "slot $2 shows ${3:-none of its pictures}${3:+ still, after a click}"
  basename "$pic"
}

# Clicks the slot's picture until it shows the picture wanted: each click waits until the picture
# has changed, and a slot goes round its pictures in at most three clicks.
e2e_set_slot() {  # window slot picture
  local now clicks=0
  now=$(e2e_wait_slot_picture "$1" "$2" "")
  while [ "$now" != "$3" ]; do
    [ "$clicks" -lt 3 ] || e2e_fail "slot $2 never showed $3"
    e2e_click_slot "$1" "$2"
    clicks=$((clicks + 1))
    now=$(e2e_wait_slot_picture "$1" "$2" "$now")
  done
}

# Writes, for each slot given, what its tank looks like at its start place on each heading:
# its cell of the sheet (row of the slot, column of the heading), black left transparent, laid
# over the field, as $E2E_DIR/slotS_hH.ppm. One convert per slot keeps this quick.
e2e_draw_cells() {  # slot...
  local pics=$GAME_DIR/pics slot h args
  for slot in "$@"; do
    args=()
    for h in $(seq 1 36); do
      args+=(\( mpr:sheet -crop "56x58+$(((h - 1) * 58))+$(((slot - 1) * 58))" +repage
        -transparent black mpr:field +swap -composite -depth 8
        -write "ppm:$E2E_DIR/slot${slot}_h$h.ppm"
        +delete \))
    done
    /usr/bin/convert "$pics/back.bmp" -crop "56x58+${E2E_CELL_X[$slot]}+${E2E_CELL_Y[$slot]}" \
      +repage -write mpr:field +delete "$pics/tanks.bmp" -write mpr:sheet +delete "${args[@]}" \
      mpr:field null:
  done
}

# The heading the slot's tank shows at its start place now, or nothing if no cell matches. The
# cells nearest NEAR come first, as a turn seldom goes far.
e2e_heading_now() {  # slot near
  local k files=() shown
  for ((k = 0; k <= 18; k++)); do
    files+=("$E2E_DIR/slot$1_h$((($2 - 1 + k) % 36 + 1)).ppm")
    files+=("$E2E_DIR/slot$1_h$((($2 - 1 - k + 36) % 36 + 1)).ppm")
  done
  shown=$(e2e_screen_shows "${E2E_CELL_X[$1]}" "${E2E_CELL_Y[$1]}" 0 "${files[@]}") || return 0
  shown=${shown##*_h}
  echo "${shown%.ppm}"
}

# Waits until the tank of the slot stands still at its start place, and prints its heading.
e2e_settled_heading() {  # slot near
  local end h last=""
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    h=$(e2e_heading_now "$1" "${last:-$2}")
    if [ -n "$h" ] && [ "$h" = "$last" ]; then
      echo "$h"
      return 0
    fi
    last=$h
    sleep 0.1
  done
  e2e_fail "the tank of slot $1 shows no steady heading at its start place"
}

# Turns the slot's tank at its start place with the arrow keys (or the two keys given) of the
# focused window until it shows exactly heading TO (1 up, 10 right, 19 down, 28 left). Far from
# it, a hold lasts a turning tick less than the way left; near it, a tap shorter than a tick,
# which turns one step or none, so that a slow machine stretching a hold overshoots by a step at
# most and never swings about the heading for ever.
E2E_TURN_MS=35  # the turning tick's interval
e2e_turn_to() {  # slot to [anticlockwise-key clockwise-key]
  local h clockwise steps key ms left=${3:-Left} right=${4:-Right}
  h=$(e2e_settled_heading "$1" 1)
  for _ in $(seq 80); do
    [ "$h" = "$2" ] && return 0
    clockwise=$(((($2 - h) % 36 + 36) % 36))
    if [ "$clockwise" -le 18 ]; then key=$right steps=$clockwise; else key=$left steps=$((36 - clockwise)); fi
    ms=$(((steps - 1) * E2E_TURN_MS))
    [ "$steps" -ge 3 ] || ms=20
    xdotool keydown "$key"
    sleep "$(printf '0.%03d' "$ms")"
    xdotool keyup "$key"
    h=$(e2e_settled_heading "$1" "$h")
  done
  e2e_fail "the tank of slot $1 never came round to heading $2 (it shows $h)"
}

# Waits until the slot's tank, last seen on heading H, has left its start place.
e2e_wait_gone() {  # slot h
  local end status
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    status=0
    e2e_screen_shows "${E2E_CELL_X[$1]}" "${E2E_CELL_Y[$1]}" 0 "$E2E_DIR/slot$1_h$2.ppm" \
      >/dev/null || status=$?
    [ "$status" = 1 ] && return 0
    sleep 0.1
  done
  e2e_fail "the tank of slot $1 is still at its start place"
}
