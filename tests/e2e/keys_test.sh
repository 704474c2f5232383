#!/usr/bin/env bash
# The keyboard finishes what it starts, on an X server that repeats a held key as a desktop does:
# Enter in the menu is Start Game; Enter held down through the end of a battle, repeating all
# the while, leaves the result box up, and a fresh Space is Continue; Escape is OK in the about
# box; what is typed in the Online window is the address Join tries, and Escape while that join
# waits for its answer gives it up and leaves the window as it was before; Escape held down as it
# leaves an online battle does not go on past the Online window, where Backspace held down
# repeats.
# Usage: keys_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"

E2E_KEY_REPEAT=1
e2e_init "$1"
export VELTRACH_EVENT_LOG="$E2E_DIR/events"
# Armour 1 and reload 1 ms: computer tanks decide a battle in seconds.
printf '0\r\n1\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_set_slot "$menu" 1 comp.bmp
e2e_set_slot "$menu" 2 comp.bmp

# Two computer tanks can circle each other for ever: a battle still undecided after 60 s is left
# with Escape and another started, up to three in all.
for attempt in 1 2 3; do
  e2e_log "Enter starts a battle of computer tanks"
  e2e_key Return
  e2e_wait_window "$BATTLE" >/dev/null
  e2e_wait_no_window "$MENU"
  e2e_log "Enter (slot 1's fire key, a computer's now) is held down until the battle ends"
  xdotool keydown Return
  e2e_gone_within "$BATTLE" 60 && break
  xdotool keyup Return
  [ "$attempt" -lt 3 ] || e2e_fail "three battles in a row were still undecided after 60 s"
  e2e_log "battle $attempt is still undecided after 60 s: Escape, and another"
  e2e_key Escape
  menu=$(e2e_wait_window "$MENU")
done

e2e_result_box >/dev/null
e2e_log "Enter stays down while the result box shows; the keyboard repeats it after 0.66 s"
sleep 1.5
xdotool keyup Return
e2e_running || e2e_fail "the game ended with the battle"
[ "$(xdotool search --onlyvisible --name "^$MENU\$" 2>/dev/null || true)" = "" ] ||
  e2e_fail "the held Enter went on to the menu"
e2e_result_box >/dev/null

e2e_log "Space pressed now is Continue"
e2e_key space
menu=$(e2e_wait_window "$MENU")
e2e_expect_slot "$menu" 1 comp.bmp

e2e_log "Escape is OK in the about box"
e2e_menu_button "$menu" about
e2e_wait_window "About Veltrach" >/dev/null
e2e_key Escape
e2e_wait_no_window "About Veltrach"
menu=$(e2e_wait_window "$MENU")

e2e_log "an address typed in the Online window is the one Join tries"
e2e_click "$menu" $((454 + 48)) $((232 + 16))
e2e_wait_window "Online" >/dev/null
for key in a slash Return; do e2e_key "$key"; done
e2e_wait_event "$VELTRACH_EVENT_LOG" '^cannot join: "a/" is not an address a host can have$' >/dev/null
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Online"

e2e_log "Escape while a join waits for its answer: the window opens again as it was before"
# A port of the dynamic range that nothing on this machine listens on, so the join is still
# waiting when Escape, sent right after Enter, reaches the game.
port=$(e2e_free_udp_port)
e2e_click "$menu" $((454 + 48)) $((232 + 16))
online=$(e2e_wait_window "Online")
for key in BackSpace BackSpace; do e2e_key "$key"; done
xdotool type "127.0.0.1:$port"
e2e_window_picture "$online" "$E2E_DIR/online_before.ppm"
e2e_key Return
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "Online"
e2e_click "$menu" $((454 + 48)) $((232 + 16))
online=$(e2e_wait_window "Online")
e2e_window_picture "$online" "$E2E_DIR/online_after.ppm"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/online_before.ppm" "$E2E_DIR/online_after.ppm" null: 2>&1 || true)
if [ "${d%% *}" != 0 ]; then
  cp "$E2E_DIR/online_after.ppm" "${TMPDIR:-/tmp}/veltrach-e2e-keys-online-after.ppm" 2>/dev/null || true
  e2e_fail "the Online window opened again other than it was before the join ($d pixels differ)"
fi
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_exit_from_menu "$menu"
e2e_expect_quiet_stderr '^veltrach: cannot join: "a/" is not an address a host can have$'

e2e_log "Escape held down as it leaves an online battle, repeating, leaves the Online window up"
: >"$VELTRACH_EVENT_LOG"
e2e_launch --host "$port"
lobby=$(e2e_wait_window "Online Game")
# Slot 1 a person here, the others the computer's.
e2e_key Return
e2e_wait_event "$VELTRACH_EVENT_LOG" '^online battle started$' >/dev/null
battle=$(e2e_wait_window "$BATTLE")
xdotool windowfocus --sync "$battle" 2>/dev/null || true
xdotool keydown Escape
e2e_wait_event "$VELTRACH_EVENT_LOG" '^online battle left at frame' >/dev/null
online=$(e2e_wait_window "Online")
sleep 1.5
xdotool keyup Escape
e2e_running || e2e_fail "the game ended"
[ "$(xdotool search --onlyvisible --name "^$MENU\$" 2>/dev/null || true)" = "" ] ||
  e2e_fail "the held Escape went on to the menu"
online=$(e2e_wait_window "Online")

e2e_log "Backspace held down in the Online window takes the address back character by character"
xdotool type "2001"
xdotool keydown BackSpace
sleep 1.5
xdotool keyup BackSpace
e2e_key Return
e2e_wait_event "$VELTRACH_EVENT_LOG" "^cannot join: type the host's address" >/dev/null
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_exit_from_menu "$menu"
e2e_expect_quiet_stderr "^veltrach: cannot join: type the host's address"

e2e_log "passed"
