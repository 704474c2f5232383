#!/usr/bin/env bash
# Sound in the real game: eight computer tanks at the shortest reload fight to the result box
# with sound ON, and Continue (clicked, or Escape, Enter or Space on the result box) and Exit
# work after it,
# - on SDL's disk driver, whose output shows the battle was heard and the mix never clipped;
# - on SDL's dummy driver, as on a machine whose sound nobody hears;
# - with an audio driver that does not exist, and with whatever this machine has: the game
#   plays on silently with at most one line on standard error, never a box, never an exit;
# - with sound files that are a named pipe, a link to an endless device and a folder: each is
#   named once, and the battle and the other sounds play on.
# Usage: sound_test.sh path/to/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU=$E2E_MENU

e2e_init "$1"
for f in shot hit destroyed start win draw; do
  [ -s "$GAME_DIR/sounds/$f.wav" ] || e2e_fail "no sounds/$f.wav beside the game"
done

# One run: reload 1, every slot a computer tank; a battle to its result, Continue, Exit with
# status 0. Sound is ON unless OFF is asked for, which turns it OFF in the options window and
# saves that first. Armour 5 where the mix is checked for clipping, many hits sounding at once;
# armour 1 elsewhere, where a short battle shows as much. The result box is left as a player may
# leave it: its Continue clicked, or Escape, Enter or Space pressed.
play_battle() {  # label on|off armour click|Escape|Return|space
  printf '0\r\n1\r\n%d\r\n' "$3" >"$GAME_DIR/dxinfo.dat"
  e2e_launch
  local menu result options
  menu=$(e2e_wait_window "$MENU")
  if [ "$2" = off ]; then
    e2e_click "$menu" $((232 + 52)) $((320 + 16))
    options=$(e2e_wait_window "Game Options")
    e2e_screenshot "$E2E_DIR/options.png"
    e2e_click "$options" $((224 + 112 + 8)) $((81 + 20 + 10))  # Sound OFF
    e2e_click "$options" $((352 + 40)) $((128 + 16))            # Save
    e2e_wait_file "$GAME_DIR/dxinfo.dat" "0\\r\\n1\\r\\n$3\\r\\n1\\r\\n"
    e2e_click "$options" $((224 + 40)) $((128 + 16))            # Back
    menu=$(e2e_wait_window "$MENU")
  fi
  # Slots 1 and 2 start as people; one click each hands them to the computer.
  for slot in 1 2; do
    e2e_click_slot "$menu" "$slot"
    e2e_expect_slot "$menu" "$slot" comp.bmp
  done
  e2e_log "$1: a battle of eight computer tanks at reload 1, armour $3"
  e2e_fight_out
  result=$(e2e_result_box)
  e2e_running || e2e_fail "$1: the game ended with the battle"
  if [ "$4" = click ]; then
    e2e_click "$result" $((72 + 80)) $((48 + 16))
  else
    e2e_log "$1: $4 on the result box is Continue"
    e2e_key "$4"
  fi
  menu=$(e2e_wait_window "$MENU")
  e2e_menu_button "$menu" exit
  e2e_wait_exit
  [ "$GAME_STATUS" = 0 ] || e2e_fail "$1: Exit gave status $GAME_STATUS"
}

# Lines on standard error about sound, and any others, leaving aside the X errors about a window
# that has just gone away, which the game logs whatever the sound does.
sound_lines() { grep -c 'no sound' "$GAME_ERR" || true; }
other_lines() { grep -Ev 'ignored (an X error|[0-9]+ X errors)' "$GAME_ERR" | grep -vc 'no sound' || true; }
quiet() {  # label
  [ "$(sound_lines)" = 0 ] && [ "$(other_lines)" = 0 ] ||
    e2e_fail "$1: the game wrote to standard error: $(cat "$GAME_ERR")"
}

# SDL's disk driver writes what the mixer plays: 16-bit stereo at 44100 Hz.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_DIR/mix.raw"
play_battle "disk driver" on 5 click
quiet "disk driver"
[ -s "$E2E_DIR/mix.raw" ] || e2e_fail "the disk driver wrote nothing"
read -r peak loud <<<"$(od -An -v -td2 -w2 "$E2E_DIR/mix.raw" | awk '
  { v = $1 < 0 ? -$1 : $1; if (v > peak) peak = v; if (v > 1000) loud++ }
  END { printf "%d %d\n", peak, loud }')"
e2e_log "the mix peaks at $peak of 32767; $loud samples above 1000"
[ "$loud" -gt 4410 ] || e2e_fail "the battle was hardly heard ($loud loud samples)"
[ "$peak" -lt 32767 ] || e2e_fail "the mix clipped (peak $peak)"

e2e_log "the Sound switch: OFF in the options window counts at once and is saved"
export SDL_DISKAUDIOFILE="$E2E_DIR/off.raw"
play_battle "sound OFF" off 1 Escape
quiet "sound OFF"
[ ! -e "$E2E_DIR/off.raw" ] || e2e_fail "sound OFF still opened the sound device"
if [ -n "${E2E_KEEP_OPTIONS:-}" ]; then cp "$E2E_DIR/options.png" "$E2E_KEEP_OPTIONS"; fi

export SDL_AUDIODRIVER=dummy
unset SDL_DISKAUDIOFILE
play_battle "dummy driver" on 1 Return
quiet "dummy driver"

export SDL_AUDIODRIVER=no-such-driver
play_battle "no audio driver" on 1 click
[ "$(sound_lines)" = 1 ] && [ "$(other_lines)" = 0 ] ||
  e2e_fail "expected one line about sound on standard error, got: $(cat "$GAME_ERR")"

e2e_log "spoilt sound files: each named once, the battle and the other sounds play on"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_DIR/spoilt.raw"
mv "$GAME_DIR/sounds" "$GAME_DIR/sounds.good"
mkdir "$GAME_DIR/sounds"
cp "$GAME_DIR/sounds.good/"{destroyed,win,draw}.wav "$GAME_DIR/sounds/"
mkfifo "$GAME_DIR/sounds/start.wav"           # once hung the game on a black screen
ln -s /dev/zero "$GAME_DIR/sounds/shot.wav"   # once grew without end
mkdir "$GAME_DIR/sounds/hit.wav"
play_battle "spoilt sound files" on 1 space
spoilt=$(grep -c '^veltrach: the sound .*; playing on without it$' "$GAME_ERR" || true)
[ "$spoilt" = 3 ] && [ "$(other_lines)" = 3 ] ||
  e2e_fail "expected three lines naming the spoilt sounds, got: $(cat "$GAME_ERR")"
for said in "start.wav is not a regular file (it is a named pipe)" \
  "shot.wav is not a regular file (it is a device)" "hit.wav is a directory"; do
  grep -qF "$said" "$GAME_ERR" || e2e_fail "no line saying $said: $(cat "$GAME_ERR")"
done
loud=$(od -An -v -td2 -w2 "$E2E_DIR/spoilt.raw" | awk '{ v = $1 < 0 ? -$1 : $1; if (v > 1000) loud++ }
  END { print loud + 0 }')
[ "$loud" -gt 4410 ] || e2e_fail "the explosions were hardly heard ($loud loud samples)"
rm -rf "$GAME_DIR/sounds"
mv "$GAME_DIR/sounds.good" "$GAME_DIR/sounds"
unset SDL_DISKAUDIOFILE

unset SDL_AUDIODRIVER
play_battle "this machine's own audio" on 1 click
[ "$(sound_lines)" -le 1 ] && [ "$(other_lines)" = 0 ] ||
  e2e_fail "more than one line about sound on standard error: $(cat "$GAME_ERR")"

e2e_log "passed"
