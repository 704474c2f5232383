#!/usr/bin/env bash
# Game pads in the real game. This machine has no /dev/uinput, so the pads are SDL's virtual game
# controllers, attached inside the game by the preloaded pad_shim.so: a pad plugged in at the
# menu joins with A and starts with Start; two pads turn their tanks to face each other, fire,
# and the pad of the tank hit rumbles; a pad pulled out mid-battle stops driving at once and
# drives again once plugged back; Back leaves the battle. Then, with pad1.bmp missing, a click on
# a slot passes over pad 1 with one message, and after that message box pads and keys still
# work, with no window manager to give the focus back, up to A on the result box as Continue.
# Usage: pads_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU
BATTLE="Veltrach"
HIT_RUMBLE="24576 40960" # the shake of a hit that leaves the tank standing (players/pads.cpp)
TURN_MS=35               # the turning tick's interval (battle/dxfrmmain.h)

# Turns the slot's tank with the pad's d-pad until it points at TARGET, give or take a step
# (enough for a shell to hit a tank 100 pixels away): each hold is a step shorter than the way
# left, so the last steps come a hold at a time and a hold never overshoots by more than one.
aim() {  # slot pad target
  local slot=$1 pad=$2 target=$3 h clockwise steps button tries=0
  h=$(e2e_settled_heading "$slot" "$target")
  while :; do
    clockwise=$((((target - h) % 36 + 36) % 36))
    if [ "$clockwise" -le 1 ] || [ "$clockwise" -ge 35 ]; then return 0; fi
    tries=$((tries + 1))
    [ "$tries" -le 12 ] || e2e_fail "the tank of slot $slot stays on heading $h, not $target"
    if [ "$clockwise" -le 18 ]; then
      button=dpright steps=$clockwise
    else
      button=dpleft steps=$((36 - clockwise))
    fi
    e2e_pad hold "$pad" "$button" $(((steps - 1) * TURN_MS))
    h=$(e2e_settled_heading "$slot" "$h")
  done
}

e2e_init "$1"
e2e_pads_init
e2e_draw_cells 3 7

e2e_log "a pad plugged in at the menu joins the lowest slot without a person with A"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_pad add p
e2e_pad button p a 1
e2e_pad button p a 0
e2e_expect_slot "$menu" 3 pad1.bmp
e2e_log "a second pad gets slot 7 with a click; the other slots are emptied"
e2e_pad add q
e2e_click_slot "$menu" 7
e2e_expect_slot "$menu" 7 pad2.bmp
for slot in 4 5 6 8; do e2e_set_slot "$menu" "$slot" none.bmp; done

e2e_log "Start on the pad starts the battle"
e2e_pad button p start 1
e2e_pad button p start 0
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_no_window "$MENU"
e2e_wait_picture "$battle" "${E2E_CELL_X[3]}" "${E2E_CELL_Y[3]}" "$E2E_DIR/slot3_h19.ppm"
e2e_wait_picture "$battle" "${E2E_CELL_X[7]}" "${E2E_CELL_Y[7]}" "$E2E_DIR/slot7_h19.ppm"

e2e_log "the d-pads turn the tanks of slots 3 and 7 to face each other"
aim 3 p 10
aim 7 q 28

e2e_log "A fires: slot 3's shell hits slot 7, and pad 2 rumbles"
seen=$(wc -l <"$E2E_PAD_LOG")
e2e_pad hold p a 100
e2e_wait_pad_log "rumble q $HIT_RUMBLE" "$seen"
e2e_log "slot 7 fires back, and pad 1 rumbles"
seen=$(wc -l <"$E2E_PAD_LOG")
e2e_pad hold q a 100
e2e_wait_pad_log "rumble p $HIT_RUMBLE" "$seen"

e2e_log "pad 1 pulled out while its d-pad turns the tank: the tank stops at once"
h=$(e2e_settled_heading 3 10)
e2e_pad button p dpright 1
end=$(e2e_deadline)
until now=$(e2e_heading_now 3 "$h") && [ -n "$now" ] && [ "$now" != "$h" ]; do
  e2e_before "$end" || e2e_fail "the d-pad does not turn the tank of slot 3"
  sleep 0.05
done
e2e_pad remove p
h=$(e2e_settled_heading 3 "$h")
e2e_log "slot 3 stopped on heading $h"

e2e_log "plugged back, it is pad 1 again and its stick drives slot 3 off its place"
e2e_pad add p
e2e_pad axis p lefty -32768
e2e_wait_gone 3 "$h"
e2e_pad axis p lefty 0

e2e_log "Back leaves the battle; the menu keeps both pads in their slots"
e2e_pad button p back 1
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"
e2e_pad button p back 0
e2e_expect_slot "$menu" 3 pad1.bmp
e2e_expect_slot "$menu" 7 pad2.bmp
e2e_exit_from_menu "$menu"
e2e_expect_quiet_stderr

e2e_log "pad1.bmp missing: a click on a slot passes over pad 1 to nobody, with one message"
rm "$GAME_DIR/pics/pad1.bmp"
# Armour 1 and reload 1 ms: the battle at the end is soon decided.
printf '0\r\n1\r\n1\r\n' >"$GAME_DIR/dxinfo.dat"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_pad add p
e2e_click_slot "$menu" 3
e2e_wait_window "Veltrach" >/dev/null
e2e_log "a second pad is plugged in while the message box shows"
seen=$(wc -l <"$E2E_PAD_LOG")
e2e_pad_send add q
e2e_wait_pad_log "attached q" "$seen"
e2e_key Return
e2e_wait_no_window "Veltrach"
e2e_expect_slot "$menu" 3 none.bmp
e2e_wait_pad_log "ready q" "$seen"

e2e_log "after the box, with no window manager to give the focus back, that pad joins with A"
e2e_pad button q a 1
e2e_pad button q a 0
e2e_expect_slot "$menu" 3 pad2.bmp
e2e_pad button q b 1
e2e_pad button q b 0
e2e_expect_slot "$menu" 3 comp.bmp
e2e_log "the next click passes over pad 1 to pad 2 without a word"
e2e_click_slot "$menu" 3
e2e_expect_slot "$menu" 3 pad2.bmp
e2e_log "and Enter on the keyboard starts the battle"
e2e_key Return
e2e_wait_window "$BATTLE" >/dev/null
e2e_wait_no_window "$MENU"
e2e_log "the computer tanks decide it, and A on pad 2 is the result box's Continue"
# Two computer tanks can circle each other for ever: then Back, and battles started with Start.
if ! e2e_gone_within "$BATTLE" 60; then
  e2e_log "the battle is still undecided after 60 s: Back, and another"
  e2e_pad button q back 1
  e2e_wait_window "$MENU" >/dev/null
  e2e_pad button q back 0
  e2e_fight_out
fi
e2e_result_box >/dev/null
e2e_pad button q a 1
menu=$(e2e_wait_window "$MENU")
e2e_pad button q a 0
e2e_expect_slot "$menu" 3 pad2.bmp
e2e_exit_from_menu "$menu"
said=$(grep -c 'pad1\.bmp' "$GAME_ERR" || true)
[ "$said" = 1 ] || e2e_fail "the missing pad1.bmp was reported $said times"
e2e_expect_quiet_stderr 'A picture of the menu cannot be used: .*pad1\.bmp.*Until it can, pad 1 cannot take a slot\.'

e2e_log "passed"
