/*
 * Turns this machine's share of an online battle's slots into held requests, pad numbers and a
 * line of help text. Each function ranks a slot among the set bits of `my_slots` through
 * NthOwnSlot, so the n-th own slot takes pad n and, for n of 1 or 2, the n-th keyboard set.
 */
#include "players/online_requests.h"

#include <bit>
#include <optional>

#include "players/pads.h"
#include "players/players.h"
#include "toolkit/pads.h"

namespace veltrach {

namespace {

// Which of this machine's slots `slot` is, counting from 1 in slot order; 0 when not its own.
int NthOwnSlot(uint8_t my_slots, int slot) {
  // Slots out of range or with a clear bit give 0; otherwise the rank is one more than the set
  // bits below: with `my_slots` 0b10010, slot 5 has one set bit below and gives 2, slot 2 gives 1.
  if (slot < 1 || slot > kSlots || (my_slots >> (slot - 1) & 1) == 0) return 0;
  return std::popcount(static_cast<unsigned>(my_slots & ((1U << (slot - 1)) - 1))) + 1;
}

}  // namespace

int PadOfSlot(uint8_t my_slots, int slot) {
  return NthOwnSlot(my_slots, slot);
}

PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]) {
  PerSlot<uint8_t> held{};
  for (int slot = 1; slot <= kSlots; ++slot) {
    const int nth = NthOwnSlot(my_slots, slot);
    if (nth == 0) continue;
    uint8_t& mask = held[static_cast<size_t>(slot)];
    if (nth <= 2) {
      // The keyboard's own two sets, as the first two people at it have them in a local battle.
      for (int key = 0; key < 256; ++key) {
        if (!keys[key]) continue;
        // KeyRequest names a key's keyboard set, 1 or 2, as its slot, so it is compared with the
        // rank and not the slot; keys of the other set are passed over.
        const std::optional<InputItem> item = KeyRequest(static_cast<int16_t>(key), true);
        if (item && item->slot == nth) mask = static_cast<uint8_t>(mask | item->press);
      }
    }
    // PadRequests also moves pad nth's stick memory forward.
    if (tk::Pad(nth).connected) mask = static_cast<uint8_t>(mask | PadRequests(nth));
  }
  return held;
}

std::string ControlsOfSlots(uint8_t my_slots) {
  std::string text;
  for (int slot = 1; slot <= kSlots; ++slot) {
    const int nth = NthOwnSlot(my_slots, slot);
    if (nth == 0) continue;
    text += text.empty() ? "" : "; ";
    text += "Player " + std::to_string(slot) + " on ";
    if (nth == 1) text += "the arrow keys and Enter or ";
    if (nth == 2) text += "W, A, S, D and Space or ";
    text += "pad " + std::to_string(nth);
  }
  return text;
}

void RumbleForHits(std::span<const Effect> effects, uint8_t my_slots) {
  for (const Effect& e : effects) {
    // A fatal hit is passed over, so a tank's end shakes a pad only through a Destroyed effect,
    // the longer way.
    const bool hit = e.kind == EffectKind::Hit && !e.fatal;
    if (!hit && e.kind != EffectKind::Destroyed) continue;
    const int pad = PadOfSlot(my_slots, e.slot);
    if (pad != 0) RumblePadForHit(pad, e.kind == EffectKind::Destroyed);
  }
}

}  // namespace veltrach
