// Two people on one keyboard: slot 1 on the arrows and Enter, slot 2 on W, A, S, D and Space.
// Keys only set request flags; the turning tick and the frame's stages act on them.
#include <array>

#include "battle/state.h"
#include "players/players.h"
#include "toolkit/keys.h"

namespace veltrach {

namespace {

struct KeyBinding {
  int16_t key;
  int slot;
  PerSlot<uint8_t> BattleState::*flag;
};

constexpr std::array<KeyBinding, 10> kKeyMap{{
    {tk::vbKeyLeft, 1, &BattleState::keyleft},
    {tk::vbKeyUp, 1, &BattleState::keyforward},
    {tk::vbKeyRight, 1, &BattleState::keyright},
    {tk::vbKeyDown, 1, &BattleState::keyreverse},
    {tk::vbKeyReturn, 1, &BattleState::keyfire},
    {tk::vbKeyA, 2, &BattleState::keyleft},
    {tk::vbKeyW, 2, &BattleState::keyforward},
    {tk::vbKeyD, 2, &BattleState::keyright},
    {tk::vbKeyS, 2, &BattleState::keyreverse},
    {tk::vbKeySpace, 2, &BattleState::keyfire},
}};

// Sets the flag that `key` drives for `slot`, if it drives one. The shift state is never looked
// at, so Shift, Ctrl and Caps Lock change nothing.
void SetSlotFlag(int slot, int16_t key, uint8_t value) {
  for (const KeyBinding& binding : kKeyMap) {
    if (binding.slot == slot && binding.key == key) (game.*binding.flag)[slot] = value;
  }
}

}  // namespace

void PressKey(int16_t key) {
  if (game.gamestarted == 0) return;
  for (int slot = 1; slot <= 2; ++slot) {
    if (game.playertype[slot] == kPerson && game.heading[slot] > 0) SetSlotFlag(slot, key, 1);
  }
}

void ReleaseKey(int16_t key) {
  // A release clears its flag whoever drives the slot and even before play, so no key pressed in
  // an earlier moment stays stuck; a destroyed tank's flags are left as they were.
  for (int slot = 1; slot <= 2; ++slot) {
    if (game.heading[slot] > 0) SetSlotFlag(slot, key, 0);
  }
}

void TurnTanks() {
  // One step of 10 degrees per tick for every living tank, people's and the computer's alike;
  // both turn requests at once cancel out.
  for (int slot = 1; slot <= kSlots; ++slot) {
    int16_t& heading = game.heading[slot];
    if (heading <= 0) continue;
    if (game.keyleft[slot] == 1 && game.keyright[slot] == 0) {
      heading = static_cast<int16_t>(heading - 1);
      if (heading == 0) heading = kHeadings;
    } else if (game.keyright[slot] == 1 && game.keyleft[slot] == 0) {
      heading = static_cast<int16_t>(heading + 1);
      if (heading == kHeadings + 1) heading = 1;
    }
  }
}

}  // namespace veltrach
