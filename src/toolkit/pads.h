// Game pads as the toolkit keeps them: each connected pad gets a number 1..8, the lowest one no
// connected pad holds, and its buttons and axes are kept as they last were, like a keyboard's
// state. The buttons and axes follow the usual pad layout (A at the bottom of the four face
// buttons, Back on the left of the middle, Start on the right).
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/platform.h"

namespace tk {

enum class PadButton : int16_t {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Count
};

// Sticks run -32768..32767, right and down positive; triggers 0..32767.
enum class PadAxis : int16_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

constexpr int kMaxPads = 8;

struct PadState {
  bool connected = false;
  int32_t device = 0;    // the backend's id of the device, while connected
  uint32_t buttons = 0;  // bit n: PadButton n held
  std::array<int16_t, static_cast<size_t>(PadAxis::Count)> axes{};

  bool Held(PadButton b) const { return (buttons >> static_cast<int>(b) & 1U) != 0; }
  int16_t Axis(PadAxis a) const { return axes[static_cast<size_t>(a)]; }
};

// What a window's pad handler gets: the pad's number and what happened.
struct PadEvent {
  EventType type = EventType::PadButtonDown;
  int pad = 0;  // 1..kMaxPads
  int16_t control = 0;
  int16_t value = 0;

  bool Is(EventType t, PadButton b) const {
    return type == t && control == static_cast<int16_t>(b);
  }
};

// The state of pad `number` (1..kMaxPads); a pad never connected reads as all zero.
const PadState& Pad(int number);
int ConnectedPads();
// Takes a pad event from the backend into the pads' state. Returns the pad's number, or 0 for an
// event of a device without one (a ninth pad, or one never announced).
int TakePadEvent(const Event& event);
// Forgets every pad; tests start each case with none.
void ForgetPads();
// Shakes pad `number`, if it is connected; see platform::RumblePad.
void RumblePad(int number, uint16_t low, uint16_t high, uint32_t ms);

}  // namespace tk
