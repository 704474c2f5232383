/*
 * Reads each pad's d-pad, left stick, triggers and buttons into request bits, and turns changes in
 * them into battle input for the slot the pad drives. One array, indexed by pad number with entry
 * 0 unused, remembers per pad the bits last sent and each direction's pushed state: PadRequests
 * updates the direction flags, DrivePad the sent bits, and PadGone and ResetPadDriver wipe both.
 */
#include "players/pads.h"

#include <array>
#include <cstdlib>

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
  // With kPadPush 16384 and kPadRest 8192, 20000 counts as pushed, 5000 as let go, and 12000 keeps
  // whatever the flag was.
  if (amount >= kPadPush) return true;
  if (amount <= kPadRest) return false;
  return was;
}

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
    // Keeps the sent bits, so their release can still be reported, but drops the stick flags, so a
    // pad that comes back starts at rest.
    m = PadMemory{m.held};
    return 0;
  }
  const int x = state.Axis(tk::PadAxis::LeftX);
  const int y = state.Axis(tk::PadAxis::LeftY);
  // Negative x counts as left and negative y as up; each direction has its own hysteresis.
  m.left = Pushed(m.left, -x);
  m.right = Pushed(m.right, x);
  m.up = Pushed(m.up, -y);
  m.down = Pushed(m.down, y);
  m.trigger_left = Pushed(m.trigger_left, state.Axis(tk::PadAxis::TriggerLeft));
  m.trigger_right = Pushed(m.trigger_right, state.Axis(tk::PadAxis::TriggerRight));

  uint8_t requests = 0;
  if (state.Held(tk::PadButton::DpadLeft) || m.left) requests |= kRequestLeft;
  if (state.Held(tk::PadButton::DpadRight) || m.right) requests |= kRequestRight;
  if (state.Held(tk::PadButton::DpadUp) || m.up || m.trigger_right) requests |= kRequestForward;
  if (state.Held(tk::PadButton::DpadDown) || m.down || m.trigger_left) requests |= kRequestReverse;
  if (state.Held(tk::PadButton::A) || state.Held(tk::PadButton::RightShoulder)) {
    requests |= kRequestFire;
  }
  return requests;
}

int SlotOfPad(const BattleState& b, int pad) {
  if (pad < 1) return 0;
  for (int slot = 1; slot <= kSlots; ++slot) {
    // The lowest slot wins if two name the same pad, and a slot of another player type does not
    // count.
    if (b.padnumber[slot] == pad && b.playertype[slot] == kPerson) return slot;
  }
  return 0;
}

bool PadIsFree(const BattleState& b, int pad) {
  return tk::Pad(pad).connected && SlotOfPad(b, pad) == 0;
}

void DrivePad(const BattleState& b, int pad, std::vector<InputItem>& input) {
  if (pad < 1 || pad > tk::kMaxPads) return;
  const uint8_t now = PadRequests(pad);
  PadMemory& m = memory[static_cast<size_t>(pad)];
  // Example: held was Left and Fire and now is Fire alone, so released is Left, and the item
  // presses Fire and releases Left.
  const uint8_t released = static_cast<uint8_t>(m.held & ~now);
  // Stored before the slot check, so a pad driving no slot still tracks what it holds.
  m.held = now;
  const int slot = SlotOfPad(b, pad);
  if (slot == 0 || (now == 0 && released == 0)) return;
  AppendInput(input, RequestsItem(slot, now, released, InputKind::PadRequests));
}

void DriveAllPads(const BattleState& b, std::vector<InputItem>& input) {
  for (int pad = 1; pad <= tk::kMaxPads; ++pad) {
    if (tk::Pad(pad).connected) DrivePad(b, pad, input);
  }
}

void PadGone(const BattleState& b, int pad, std::vector<InputItem>& input) {
  if (pad < 1 || pad > tk::kMaxPads) return;
  // The sent bits are wiped too, so nothing from before is later reported as released.
  memory[static_cast<size_t>(pad)] = PadMemory{};
  const int slot = SlotOfPad(b, pad);
  if (slot == 0) return;
  input.push_back({InputKind::Clear, static_cast<uint8_t>(slot)});
}

void RumbleForHit(const BattleState& b, int slot, bool destroyed) {
  const int pad = b.padnumber[static_cast<size_t>(slot)];
  // Pad 0 stands for no pad, and only a person's slot shakes.
  if (pad == 0 || b.playertype[static_cast<size_t>(slot)] != kPerson) return;
  RumblePadForHit(pad, destroyed);
}

void RumblePadForHit(int pad, bool destroyed) {
  if (destroyed) {
    tk::RumblePad(pad, kDestroyedLow, kDestroyedHigh, kDestroyedMs);
  } else {
    tk::RumblePad(pad, kHitLow, kHitHigh, kHitMs);
  }
}

void ResetPadDriver() {
  memory = {};
}

}  // namespace veltrach
