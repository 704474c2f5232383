/*
 * Translates USB HID key usage ids into the game's virtual-key codes, and names the keys that
 * press a box's button.
 */
#include "toolkit/keys.h"

namespace tk {

int16_t VirtualKeyFromScancode(int usage) {
  // Usages 4..29 run A..Z in order: usage 26 gives 'A' + 22, 'W' (87).
  if (usage >= 4 && usage <= 29) return static_cast<int16_t>('A' + (usage - 4));    // A..Z
  // Usages 30..38 are 1..9, and 0 comes after 9 as usage 39.
  if (usage >= 30 && usage <= 38) return static_cast<int16_t>('1' + (usage - 30));  // 1..9
  switch (usage) {
    case 39:
      return '0';
    case 40:
      return vbKeyReturn;  // Return
    case 88:
      return vbKeyReturn;  // keypad Enter
    case 41:
      return vbKeyEscape;
    case 42:
      return vbKeyBack;
    case 44:
      return vbKeySpace;
    case 79:
      return vbKeyRight;
    case 80:
      return vbKeyLeft;
    case 81:
      return vbKeyDown;
    case 82:
      return vbKeyUp;
    default:
      return 0;
  }
}

bool PressesBoxButton(int16_t key) {
  return key == vbKeyReturn || key == vbKeySpace || key == vbKeyEscape;
}

}  // namespace tk
