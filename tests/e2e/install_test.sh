#!/usr/bin/env bash
# The installed game: `cmake --install` into a staging folder, then the installed binary run from
# another working directory, by a user whose home and data folder are fresh, with the install
# tree read-only. The menu must look exactly as the build folder's copy draws it (pictures from
# share/veltrach/, the system's fonts instead of the copies), Save must write the settings into
# the user's data folder, a battle must start and Escape return, and nothing in the install tree
# may change.
# Usage: install_test.sh path/to/build/veltrach
set -euo pipefail
source "$(dirname "$0")/../../scripts/e2e-lib.sh"

MENU="Veltrach V4.5 - Direct X"
BATTLE="Veltrach"
OPTIONS_X=$((232 + 52)) OPTIONS_Y=$((320 + 16))
START_X=$((136 + 148)) START_Y=$((376 + 16))
EXIT_X=$((464 + 48)) EXIT_Y=$((376 + 16))

BUILD=$(cd "$(dirname "$1")" && pwd)

# The files an install puts under the prefix, and nothing else.
EXPECTED_FILES="bin/veltrach
share/applications/veltrach.desktop
share/doc/veltrach/changelog.gz
share/doc/veltrach/copyright
share/icons/hicolor/128x128/apps/veltrach.png
share/icons/hicolor/256x256/apps/veltrach.png
share/icons/hicolor/48x48/apps/veltrach.png
share/icons/hicolor/64x64/apps/veltrach.png
share/man/man6/veltrach.6.gz
share/metainfo/net.veltrach.veltrach.metainfo.xml
share/veltrach/pics/back.bmp
share/veltrach/pics/comp.bmp
share/veltrach/pics/icon.bmp
share/veltrach/pics/none.bmp
share/veltrach/pics/p1h.bmp
share/veltrach/pics/p2h.bmp
share/veltrach/pics/pad1.bmp
share/veltrach/pics/pad2.bmp
share/veltrach/pics/pad3.bmp
share/veltrach/pics/pad4.bmp
share/veltrach/pics/pad5.bmp
share/veltrach/pics/pad6.bmp
share/veltrach/pics/pad7.bmp
share/veltrach/pics/pad8.bmp
share/veltrach/pics/shellm.bmp
share/veltrach/pics/tanks.bmp
share/veltrach/sounds/destroyed.wav
share/veltrach/sounds/draw.wav
share/veltrach/sounds/hit.wav
share/veltrach/sounds/shot.wav
share/veltrach/sounds/start.wav
share/veltrach/sounds/win.wav"

# The portable copy first: its menu is the picture the installed game must match.
e2e_init "$1"
chmod 755 "$E2E_DIR"
STAGE="$E2E_DIR/stage"
# The staging tree is made read-only below; the cleanup must still be able to remove it.
trap 'chmod -R u+w "$STAGE" 2>/dev/null || true; e2e_cleanup' EXIT
e2e_log "the build folder's copy draws the reference menu"
e2e_launch
menu=$(e2e_wait_window "$MENU")
e2e_wait_picture "$menu" 48 152 "$GAME_DIR/pics/p1h.bmp"
e2e_geometry "$menu"
e2e_screenshot "$E2E_DIR/shot.png"
/usr/bin/convert "$E2E_DIR/shot.png" -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage \
  "$E2E_DIR/portable-menu.png"
e2e_click "$menu" "$EXIT_X" "$EXIT_Y"
e2e_wait_exit

e2e_log "cmake --install into a staging folder"
PREFIX="$STAGE/usr"
# A component install keeps its own manifest, so a maintainer's install_manifest.txt survives.
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr --component game >"$E2E_DIR/install.log" ||
  e2e_fail "the install failed: $(cat "$E2E_DIR/install.log")"
actual=$(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$EXPECTED_FILES" ] ||
  e2e_fail "the install holds other files than expected:$(diff <(echo "$EXPECTED_FILES") <(echo "$actual"))"
[ ! -e "$PREFIX/share/veltrach/dxinfo.dat" ] && [ ! -e "$PREFIX/bin/dxinfo.dat" ] ||
  e2e_fail "the install carries a settings file"
[ ! -e "$PREFIX/bin/fonts" ] && [ ! -e "$PREFIX/share/veltrach/fonts" ] ||
  e2e_fail "the install carries copies of the fonts"

for size in 48 64 128 256; do
  icon="$PREFIX/share/icons/hicolor/${size}x${size}/apps/veltrach.png"
  got=$(/usr/bin/identify -format '%m %wx%h %[channels]' "$icon" 2>&1) || got="unreadable: $got"
  [ "$got" = "PNG ${size}x${size} srgba" ] || e2e_fail "the ${size} px icon is $got"
done

# Read-only for an ordinary user; root may write anyway, so the game runs as nobody when the
# test runs as root, and the tree's listing and checksums must be the same afterwards.
chmod -R a-w "$STAGE"
tree_state() {
  (cd "$STAGE" && find . -printf '%M %s %T@ %p\n' | LC_ALL=C sort &&
    find . -type f -exec sha256sum {} + | LC_ALL=C sort)
}
tree_state >"$E2E_DIR/tree-before"

PLAYER_HOME="$E2E_DIR/home"
DATA_HOME="$E2E_DIR/data"
ELSEWHERE="$E2E_DIR/elsewhere"
mkdir -p "$PLAYER_HOME" "$DATA_HOME" "$ELSEWHERE"
as_player=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || e2e_fail "setpriv is not installed (util-linux)"
  chown nobody "$PLAYER_HOME" "$DATA_HOME" "$ELSEWHERE"
  as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

e2e_log "the installed game starts from another folder as $([ ${#as_player[@]} -gt 0 ] && echo nobody || id -un)"
GAME_OUT="$E2E_DIR/installed-stdout"
GAME_ERR="$E2E_DIR/installed-stderr"
# SDL's dummy audio driver, as for every e2e test: a machine without a sound card would otherwise
# add its one "no sound" line to standard error.
(cd "$ELSEWHERE" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$PLAYER_HOME" \
  XDG_DATA_HOME="$DATA_HOME" SDL_AUDIODRIVER=dummy "${as_player[@]}" "$PREFIX/bin/veltrach") \
  >"$GAME_OUT" 2>"$GAME_ERR" &
GAME_PID=$!
menu=$(e2e_wait_window "$MENU")

e2e_log "the menu shows the installed pictures in the system's fonts, exactly as the copy did"
e2e_wait_picture "$menu" 48 152 "$PREFIX/share/veltrach/pics/p1h.bmp"
e2e_wait_picture "$menu" 48 288 "$PREFIX/share/veltrach/pics/comp.bmp"
e2e_geometry "$menu"
e2e_screenshot "$E2E_DIR/shot.png"
/usr/bin/convert "$E2E_DIR/shot.png" -crop "${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}" +repage \
  "$E2E_DIR/installed-menu.png"
d=$(/usr/bin/compare -metric AE "$E2E_DIR/portable-menu.png" "$E2E_DIR/installed-menu.png" \
  null: 2>&1 || true)
[ "${d%% *}" = 0 ] || e2e_fail "the installed menu differs from the copy's in $d pixels"
grep -q "no settings file at $DATA_HOME/veltrach/dxinfo.dat" "$GAME_ERR" ||
  e2e_fail "the game did not look for its settings in the user's data folder"

e2e_log "Options: Change the reload time, Save writes the user's file with CR LF"
e2e_click "$menu" "$OPTIONS_X" "$OPTIONS_Y"
options=$(e2e_wait_window "Game Options")
e2e_click "$options" $((224 + 72 + 64)) $((0 + 32 + 16))  # reload time 300 -> 400
e2e_click "$options" $((352 + 40)) $((128 + 16))          # Save
e2e_wait_file "$DATA_HOME/veltrach/dxinfo.dat" '0\r\n400\r\n20\r\n'
e2e_click "$options" $((224 + 40)) $((128 + 16))          # Back
menu=$(e2e_wait_window "$MENU")

e2e_log "a battle starts from the installed pictures, and Escape returns to the menu"
e2e_click "$menu" "$START_X" "$START_Y"
battle=$(e2e_wait_window "$BATTLE")
e2e_wait_picture "$battle" 0 0 "$PREFIX/share/veltrach/pics/back.bmp"
xdotool windowfocus --sync "$battle" 2>/dev/null || true
e2e_key Escape
menu=$(e2e_wait_window "$MENU")
e2e_wait_no_window "$BATTLE"

e2e_log "Exit ends it with status 0"
e2e_click "$menu" "$EXIT_X" "$EXIT_Y"
e2e_wait_exit
[ "$GAME_STATUS" = 0 ] || e2e_fail "Exit gave status $GAME_STATUS"
e2e_expect_quiet_stderr "no settings file at"

e2e_log "nothing in the install tree changed, and nothing was written elsewhere"
tree_state >"$E2E_DIR/tree-after"
cmp -s "$E2E_DIR/tree-before" "$E2E_DIR/tree-after" ||
  e2e_fail "the install tree changed:$(diff "$E2E_DIR/tree-before" "$E2E_DIR/tree-after")"
[ -z "$(ls -A "$ELSEWHERE")" ] || e2e_fail "the game wrote into its working folder: $(ls -A "$ELSEWHERE")"
[ ! -e "$PLAYER_HOME/.local/share/veltrach" ] ||
  e2e_fail "with XDG_DATA_HOME set, the game wrote under ~/.local/share"
e2e_log "uninstall removes every installed file and the game's own folders"
chmod -R u+w "$STAGE"
DESTDIR="$STAGE" cmake -DMANIFEST="$BUILD/install_manifest_game.txt" \
  -P "$(dirname "$0")/../../cmake/uninstall.cmake" >"$E2E_DIR/uninstall.log" ||
  e2e_fail "the uninstall failed: $(cat "$E2E_DIR/uninstall.log")"
left=$(cd "$PREFIX" && find . -type f -o -type l -o -type d -name veltrach)
[ -z "$left" ] || e2e_fail "the uninstall left: $left"

e2e_log "passed"
