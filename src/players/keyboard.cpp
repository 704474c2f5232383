// Two people on one keyboard: slot 1 on the arrows and Enter, slot 2 on W, A, S, D and Space.
// Keys only set request flags; the turning tick and the frame's stages act on them.
#include <array>

#include "battle/battle_window.h"
#include "battle/result_window.h"
#include "battle/state.h"
#include "players/pads.h"

namespace veltrach {

namespace {

constexpr int16_t kEscape = 27;

struct KeyBinding {
  int16_t key;
  int slot;
  PerSlot<uint8_t> BattleState::*flag;
};

constexpr std::array<KeyBinding, 10> kKeyMap{{
    {37, 1, &BattleState::keyleft},     // Left arrow
    {38, 1, &BattleState::keyforward},  // Up arrow
    {39, 1, &BattleState::keyright},    // Right arrow
    {40, 1, &BattleState::keyreverse},  // Down arrow
    {13, 1, &BattleState::keyfire},     // Enter
    {65, 2, &BattleState::keyleft},     // A
    {87, 2, &BattleState::keyforward},  // W
    {68, 2, &BattleState::keyright},    // D
    {83, 2, &BattleState::keyreverse},  // S
    {32, 2, &BattleState::keyfire},     // Space
}};

// Sets the flag that `key` drives for `slot`, if it drives one. The shift state is never looked
// at, so Shift, Ctrl and Caps Lock change nothing.
void SetSlotFlag(int slot, int16_t key, uint8_t value) {
  for (const KeyBinding& binding : kKeyMap) {
    if (binding.slot == slot && binding.key == key) (game.*binding.flag)[slot] = value;
  }
}

}  // namespace

void BattleWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  if (key == kEscape) quitflag = 1;
  // Presses count only once play has begun and only for a living tank driven by a person.
  if (game.gamestarted == 0) return;
  for (int slot = 1; slot <= 2; ++slot) {
    if (game.playertype[slot] == 2 && game.heading[slot] > 0) SetSlotFlag(slot, key, 1);
  }
}

void BattleWindow::Form_KeyUp(int16_t key, int16_t /*shift*/) {
  if (dxfrmwin.Visible()) return;
  // A release clears its flag whoever drives the slot and even before play, so no key pressed in
  // an earlier moment stays stuck; a destroyed tank's flags are left as they were.
  for (int slot = 1; slot <= 2; ++slot) {
    if (game.heading[slot] > 0) SetSlotFlag(slot, key, 0);
  }
}

void BattleWindow::Form_Pad(const tk::PadEvent& event) {
  if (dxfrmwin.Visible()) return;
  // Back is the pad's Escape.
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::Back)) Form_KeyDown(kEscape, 0);
  if (event.type == tk::EventType::PadRemoved) {
    PadGone(event.pad);
  } else {
    DrivePad(event.pad);
  }
}

void BattleWindow::timerturn_Timer() {
  if (dxfrmwin.Visible()) return;
  // Held pad requests repeat here as held keys repeat.
  DriveAllPads();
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
