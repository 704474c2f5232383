// The game's virtual-key codes, and the translation from physical key positions to them.
#pragma once

#include <cstdint>

namespace tk {

constexpr int16_t vbKeyBack = 8;
constexpr int16_t vbKeyReturn = 13;
constexpr int16_t vbKeyEscape = 27;
constexpr int16_t vbKeySpace = 32;
constexpr int16_t vbKeyLeft = 37;
constexpr int16_t vbKeyUp = 38;
constexpr int16_t vbKeyRight = 39;
constexpr int16_t vbKeyDown = 40;
constexpr int16_t vbKeyA = 65;
constexpr int16_t vbKeyD = 68;
constexpr int16_t vbKeyS = 83;
constexpr int16_t vbKeyW = 87;

// Maps a key position, given as its USB HID usage id (the numbering SDL's scancodes use), to the
// game's virtual-key code; 0 for a key the game has no code for. Letters go by position, so W, A,
// S and D sit under the left hand whatever the keyboard layout.
int16_t VirtualKeyFromScancode(int usage);

// Enter, Space and Escape: the keys that press the one button of a box, as on the desktop.
bool PressesBoxButton(int16_t key);

}  // namespace tk
