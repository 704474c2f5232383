#include "players/pads.h"

#include <array>
#include <cstdlib>

#include "battle/state.h"

namespace veltrach {
namespace {

// What each pad held when its slot's flags were last brought up to date, and which way each
// stick direction and trigger last counted (the memory that gives the dead zone hysteresis).
struct PadMemory {
  uint8_t held = 0;
  bool left = false, right = false, up = false, down = false;
  bool trigger_left = false, trigger_right = false;
};
std::array<PadMemory, tk::kMaxPads + 1> memory;

// Pushed past kPadPush counts; back within kPadRest lets go; in between it stays as it was.
bool Pushed(bool was, int amount) {
  if (amount >= kPadPush) return true;
  if (amount <= kPadRest) return false;
  return was;
}

struct FlagOf {
  uint8_t bit;
  PerSlot<uint8_t> BattleState::*flag;
};
constexpr std::array<FlagOf, 5> kFlags{{
    {kPadLeft, &BattleState::keyleft},
    {kPadRight, &BattleState::keyright},
    {kPadForward, &BattleState::keyforward},
    {kPadReverse, &BattleState::keyreverse},
    {kPadFire, &BattleState::keyfire},
}};

// Both rumble motors, as strong as they go for a tank's end.
constexpr uint16_t kHitLow = 0x6000;
constexpr uint16_t kHitHigh = 0xA000;
constexpr uint32_t kHitMs = 150;
constexpr uint16_t kDestroyedLow = 0xFFFF;
constexpr uint16_t kDestroyedHigh = 0xFFFF;
constexpr uint32_t kDestroyedMs = 700;

}  // namespace

uint8_t PadRequests(int pad) {
  if (pad < 1 || pad > tk::kMaxPads) return 0;
  const tk::PadState& state = tk::Pad(pad);
  PadMemory& m = memory[static_cast<size_t>(pad)];
  if (!state.connected) {
    m = PadMemory{m.held};
    return 0;
  }
  const int x = state.Axis(tk::PadAxis::LeftX);
  const int y = state.Axis(tk::PadAxis::LeftY);
  m.left = Pushed(m.left, -x);
  m.right = Pushed(m.right, x);
  m.up = Pushed(m.up, -y);
  m.down = Pushed(m.down, y);
  m.trigger_left = Pushed(m.trigger_left, state.Axis(tk::PadAxis::TriggerLeft));
  m.trigger_right = Pushed(m.trigger_right, state.Axis(tk::PadAxis::TriggerRight));

  uint8_t requests = 0;
  if (state.Held(tk::PadButton::DpadLeft) || m.left) requests |= kPadLeft;
  if (state.Held(tk::PadButton::DpadRight) || m.right) requests |= kPadRight;
  if (state.Held(tk::PadButton::DpadUp) || m.up || m.trigger_right) requests |= kPadForward;
  if (state.Held(tk::PadButton::DpadDown) || m.down || m.trigger_left) requests |= kPadReverse;
  if (state.Held(tk::PadButton::A) || state.Held(tk::PadButton::RightShoulder)) {
    requests |= kPadFire;
  }
  return requests;
}

int SlotOfPad(int pad) {
  if (pad < 1) return 0;
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (game.padnumber[slot] == pad && game.playertype[slot] == kPerson) return slot;
  }
  return 0;
}

bool PadIsFree(int pad) {
  return tk::Pad(pad).connected && SlotOfPad(pad) == 0;
}

void DrivePad(int pad) {
  if (pad < 1 || pad > tk::kMaxPads) return;
  const uint8_t now = PadRequests(pad);
  PadMemory& m = memory[static_cast<size_t>(pad)];
  const uint8_t released = static_cast<uint8_t>(m.held & ~now);
  m.held = now;
  const int slot = SlotOfPad(pad);
  if (slot == 0) return;
  // The same gates as the keys: presses once play has begun for a living tank driven by a
  // person, releases for a living tank whoever drives it.
  const bool alive = game.heading[slot] > 0;
  const bool may_press = game.gamestarted == 1 && game.playertype[slot] == kPerson && alive;
  for (const FlagOf& f : kFlags) {
    if ((now & f.bit) != 0 && may_press) (game.*f.flag)[slot] = 1;
    if ((released & f.bit) != 0 && alive) (game.*f.flag)[slot] = 0;
  }
}

void DriveAllPads() {
  for (int pad = 1; pad <= tk::kMaxPads; ++pad) {
    if (tk::Pad(pad).connected) DrivePad(pad);
  }
}

void PadGone(int pad) {
  if (pad < 1 || pad > tk::kMaxPads) return;
  memory[static_cast<size_t>(pad)] = PadMemory{};
  const int slot = SlotOfPad(pad);
  if (slot == 0) return;
  for (const FlagOf& f : kFlags) (game.*f.flag)[slot] = 0;
}

void RumbleForHit(int slot) {
  const int pad = game.padnumber[static_cast<size_t>(slot)];
  if (pad == 0 || game.playertype[static_cast<size_t>(slot)] != kPerson) return;
  if (game.heading[static_cast<size_t>(slot)] == 0) {
    tk::RumblePad(pad, kDestroyedLow, kDestroyedHigh, kDestroyedMs);
  } else {
    tk::RumblePad(pad, kHitLow, kHitHigh, kHitMs);
  }
}

void ResetPadDriver() {
  memory = {};
}

}  // namespace veltrach
