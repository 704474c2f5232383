/*
 * Gathers each machine's input masks for the slots it drives and seals frames in order, one
 * SealedFrame per frame number. Begin resets all state and sets the first frame to seal. Offer
 * files masks ahead for frames not yet sealed, or as the held input for frames already sealed.
 * SealDue seals frames up to the host's frame and applies ahead entries as they come due. Drop and
 * Return take a machine out and bring it back.
 */
#include "net/sealer.h"

#include <bit>

#include "sim/input.h"

namespace veltrach::net {

void Sealer::Begin(const PerSlot<uint8_t>& drivers, uint32_t first) {
  drivers_ = drivers;
  next_ = first;
  last_ = SealedFrame{};
  dropped_ = {};
  clear_pending_ = {};
  latest_ = {};
  holding_ = {};
  for (auto& a : ahead_) a.clear();
}

// Slots are numbered from 1, and bit s-1 is set for each slot s whose driver is kPersonOf +
// machine.
uint8_t Sealer::SlotsOf(int machine) const {
  uint8_t slots = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if (drivers_[static_cast<size_t>(s)] == kPersonOf + machine) {
      slots = static_cast<uint8_t>(slots | 1 << (s - 1));
    }
  }
  return slots;
}

Sealer::Offered Sealer::Offer(int machine, uint32_t frame, uint8_t slots,
                              const std::vector<uint8_t>& masks) {
  const auto m = static_cast<size_t>(machine);
  if (machine < 0 || machine >= kMaxMachines || slots != SlotsOf(machine) ||
      masks.size() != static_cast<size_t>(std::popcount(slots))) {
    return Offered::NotItsSlots;
  }
  if (dropped_[m]) return Offered::OutOfWindow;
  // Starts from the machine's held input, so only the slots set in `slots` change, taking masks in
  // slot order.
  PerSlot<uint8_t> held = holding_[m];
  size_t k = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if ((slots >> (s - 1) & 1) != 0) held[static_cast<size_t>(s)] = masks[k++] & kAllRequests;
  }
  if (frame >= next_) {
    // An unsigned difference: frames kInputWindow or more ahead of next_ are refused.
    if (frame - next_ >= kInputWindow) return Offered::OutOfWindow;
    auto [it, fresh] = ahead_[m].emplace(frame, held);
    // A repeat with equal masks is harmless; a different one for the same frame is reported, and
    // the first is kept.
    if (!fresh) return it->second == held ? Offered::Known : Offered::Conflicting;
    latest_[m] = std::max(latest_[m], frame);
    return Offered::Taken;
  }
  // For a frame already sealed: it holds from the next open frame, unless something newer came.
  // What a machine sends again until it learns a frame is sealed is old news, not a fault.
  if (frame <= latest_[m]) return Offered::Known;
  latest_[m] = frame;
  holding_[m] = held;
  return Offered::Late;
}

void Sealer::SealDue(uint32_t host_frame, std::vector<std::pair<uint32_t, SealedFrame>>& sealed) {
  // Never past the host's own battle: its frames are sealed once it has stepped them.
  while (next_ <= host_frame) {
    bool all_in = true;
    for (int m = 0; m < kMaxMachines; ++m) {
      if (SlotsOf(m) != 0 && !dropped_[static_cast<size_t>(m)] &&
          latest_[static_cast<size_t>(m)] < next_) {
        all_in = false;
      }
    }
    // Waits for missing input only until host_frame reaches next_ + kSealGrace; after that the
    // frame is sealed with the held masks.
    if (!all_in && host_frame < next_ + kSealGrace) return;
    SealedFrame f;
    for (int m = 0; m < kMaxMachines; ++m) {
      const auto at = static_cast<size_t>(m);
      auto& ahead = ahead_[at];
      if (!ahead.empty() && ahead.begin()->first == next_) {
        holding_[at] = ahead.begin()->second;
        ahead.erase(ahead.begin());
      }
      const uint8_t slots = SlotsOf(m);
      for (int s = 1; s <= kSlots; ++s) {
        if ((slots >> (s - 1) & 1) == 0) continue;
        const auto slot = static_cast<size_t>(s);
        // A dropped machine's slots seal as zero, and cleared marks them only on the first frame
        // sealed after Drop.
        f.masks[slot] = dropped_[at] ? 0 : holding_[at][slot];
        if (clear_pending_[at]) f.cleared = static_cast<uint8_t>(f.cleared | 1 << (s - 1));
      }
      clear_pending_[at] = false;
    }
    sealed.emplace_back(next_, f);
    last_ = f;
    ++next_;
  }
}

uint32_t Sealer::Drop(int machine) {
  const auto m = static_cast<size_t>(machine);
  if (!dropped_[m]) {
    dropped_[m] = true;
    clear_pending_[m] = true;
    holding_[m] = {};
    ahead_[m].clear();
  }
  return next_;
}

void Sealer::Return(int machine) {
  const auto m = static_cast<size_t>(machine);
  dropped_[m] = false;
  // Treats every frame before next_ as already sent, so old resends return Known, and sealing
  // waits until the machine offers next_.
  latest_[m] = next_ > 0 ? next_ - 1 : 0;
}

}  // namespace veltrach::net
