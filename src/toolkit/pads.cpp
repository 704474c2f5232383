/*
 * Keeps up to eight pads in one static table that TakePadEvent fills from backend events and Pad
 * reads. A pad's slot is found by its device id, and removing a pad clears its slot for the next
 * one.
 */
#include "toolkit/pads.h"

namespace tk {
namespace {

// Slot 0 stays unused so that pad numbers index the array directly.
std::array<PadState, kMaxPads + 1>& Pads() {
  static std::array<PadState, kMaxPads + 1> pads;
  return pads;
}

// Only connected slots match, so a removed device's id finds nothing; 0 means no pad.
int NumberOf(int32_t device) {
  for (int n = 1; n <= kMaxPads; ++n) {
    if (Pads()[n].connected && Pads()[n].device == device) return n;
  }
  return 0;
}

}  // namespace

const PadState& Pad(int number) {
  static const PadState none;
  if (number < 1 || number > kMaxPads) return none;
  return Pads()[static_cast<size_t>(number)];
}

int ConnectedPads() {
  int count = 0;
  for (int n = 1; n <= kMaxPads; ++n) count += Pads()[n].connected ? 1 : 0;
  return count;
}

int TakePadEvent(const Event& event) {
  auto& pads = Pads();
  if (event.type == EventType::PadAdded) {
    // A device announced twice keeps its number.
    if (const int known = NumberOf(event.device); known != 0) return known;
    for (int n = 1; n <= kMaxPads; ++n) {
      if (pads[n].connected) continue;
      // The slot is reset first, so a reused number starts with no buttons held.
      pads[n] = PadState{};
      pads[n].connected = true;
      pads[n].device = event.device;
      return n;
    }
    return 0;
  }
  const int n = NumberOf(event.device);
  if (n == 0) return 0;
  PadState& pad = pads[static_cast<size_t>(n)];
  switch (event.type) {
    case EventType::PadRemoved:
      pad = PadState{};
      break;
    case EventType::PadButtonDown:
    case EventType::PadButtonUp:
      // Out-of-range controls are refused before the shift, so the bit index stays within the
      // mask.
      if (event.control < 0 || event.control >= static_cast<int16_t>(PadButton::Count)) return 0;
      if (event.type == EventType::PadButtonDown) {
        pad.buttons |= 1U << event.control;
      } else {
        pad.buttons &= ~(1U << event.control);
      }
      break;
    case EventType::PadAxis:
      if (event.control < 0 || event.control >= static_cast<int16_t>(PadAxis::Count)) return 0;
      pad.axes[static_cast<size_t>(event.control)] = event.value;
      break;
    default:
      return 0;
  }
  return n;
}

void ForgetPads() {
  Pads() = {};
}

void RumblePad(int number, uint16_t low, uint16_t high, uint32_t ms) {
  const PadState& pad = Pad(number);
  if (pad.connected) platform::RumblePad(pad.device, low, high, ms);
}

}  // namespace tk
