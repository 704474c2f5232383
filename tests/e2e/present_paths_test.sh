#!/usr/bin/env bash
# Both ways a frame can reach the screen, through the renderer's texture and through the
# window's own pixels, leave the same screen pixels for a frame holding every RGB565 colour; and
# those pixels are the colours widened as SDL widens them.
# Usage: present_paths_test.sh path/to/veltrach (present_probe is built beside it)
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

PROBE="$(dirname "$1")/present_probe"
[ -x "$PROBE" ] || e2e_fail "no present_probe beside $1"
e2e_init "$1"

show() {  # path screenshot
  e2e_log "the frame through the $1 path"
  VELTRACH_PRESENT=$1 "$PROBE" 6 >"$E2E_DIR/probe.out" 2>"$E2E_DIR/probe.err" &
  GAME_PID=$!
  e2e_wait_window "present probe" >/dev/null
  # The full screen settles, then a few more frames land.
  sleep 1.5
  e2e_screenshot "$2"
  kill "$GAME_PID" 2>/dev/null || true
  wait "$GAME_PID" 2>/dev/null || true
  GAME_PID=""
  local last
  last=$(tail -n 1 "$E2E_DIR/probe.err")
  case "$1" in
    surface) [ "$last" = "veltrach: frames go through the window's pixels" ] ;;
    renderer) [ -n "$last" ] && [ "$last" != "veltrach: frames go through the window's pixels" ] ;;
  esac || e2e_fail "the $1 path was not the one taken: $(cat "$E2E_DIR/probe.err")"
}

show renderer "$E2E_DIR/renderer.png"
show surface "$E2E_DIR/surface.png"

e2e_log "the two screens are the same to the pixel"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/renderer.png" "$E2E_DIR/surface.png" null: 2>&1 || true)
[ "${d%% *}" = 0 ] || e2e_fail "the two paths' screens differ in $d pixels"

e2e_log "and hold the colours widened as SDL widens them"
# Pixel i of the frame holds colour (i * 40503) mod 65536; red and blue widen as
# (c * 1053) >> 7, green as (c * 4139) >> 10. A sample across the screen, corners included.
/usr/bin/convert "$E2E_DIR/surface.png" -depth 8 txt:- |
  awk -F'[,:() ]+' 'NR > 1 {
    x = $1; y = $2; i = y * 800 + x
    if (i % 997 != 0 && i != 479999) next
    c = (i * 40503) % 65536
    r = int(int(c / 2048) * 1053 / 128); g = int((int(c / 32) % 64) * 4139 / 1024)
    b = int((c % 32) * 1053 / 128)
    n++
    if ($3 != r || $4 != g || $5 != b) { bad++; if (bad <= 3) printf "(%d, %d): %s,%s,%s, not %d,%d,%d\n", x, y, $3, $4, $5, r, g, b }
  }
  END { if (n < 400) { print "only " n " pixels sampled"; exit 1 } exit bad > 0 }' \
  >"$E2E_DIR/colours.txt" || e2e_fail "wrong colours on the screen: $(cat "$E2E_DIR/colours.txt")"

e2e_log "passed"
