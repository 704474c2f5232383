// The host's sealing of frames: each machine's requests for its slots arrive for frames ahead,
// and a frame is sealed (its input fixed for every machine) as soon as every machine's input for
// it has come, or once the host's own frame is kSealGrace past it. A machine whose input comes
// late has it count from the next frame still open, so a slow link holds back only its owner.
// A machine gone silent has its slots cleared from a named frame: its tanks roll on as with a pad
// pulled out, until it comes back.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "net/protocol.h"
#include "sim/battle.h"

namespace veltrach::net {

// Frames the host waits past a frame for a machine's input before sealing it without.
constexpr uint32_t kSealGrace = 6;

class Sealer {
 public:
  enum class Offered {
    Taken,        // for a frame still open
    Late,         // for a frame sealed already: it counts from the next open one
    Known,        // the same again
    Conflicting,  // the same frame with other requests than before: not believed
    OutOfWindow,  // too far ahead of the frames being sealed, or older than one already had
    NotItsSlots,  // for slots the machine does not drive
  };

  // `drivers` says who drives each slot (kPersonOf + machine for people); frames from `first`.
  void Begin(const PerSlot<uint8_t>& drivers, uint32_t first);

  // A machine's held requests for its slots (in slot order of `slots`, bit s - 1 for slot s)
  // at a frame.
  Offered Offer(int machine, uint32_t frame, uint8_t slots, const std::vector<uint8_t>& masks);

  // Seals the frames that are due with the host having stepped `host_frame` frames: each comes
  // out in order, none past `host_frame`.
  void SealDue(uint32_t host_frame, std::vector<std::pair<uint32_t, SealedFrame>>& sealed);

  // A machine fell silent: its slots are cleared at the next open frame, and its requests no
  // longer awaited or believed. Returns that frame.
  uint32_t Drop(int machine);
  // It is back: its requests count again from what it sends next.
  void Return(int machine);
  bool Dropped(int machine) const { return dropped_[static_cast<size_t>(machine)]; }

  uint32_t NextOpen() const { return next_; }
  // The slots a machine drives, as bits s - 1.
  uint8_t SlotsOf(int machine) const;
  // The last input a machine's requests arrived for.
  uint32_t LatestFrom(int machine) const { return latest_[static_cast<size_t>(machine)]; }

 private:
  PerSlot<uint8_t> drivers_{};
  uint32_t next_ = 1;
  SealedFrame last_;
  std::array<bool, kMaxMachines> dropped_{};
  std::array<bool, kMaxMachines> clear_pending_{};
  std::array<uint32_t, kMaxMachines> latest_{};
  // What each machine holds now (for frames up to the next open one) and what it said it will
  // hold at frames still to be sealed.
  std::array<PerSlot<uint8_t>, kMaxMachines> holding_{};
  std::array<std::map<uint32_t, PerSlot<uint8_t>>, kMaxMachines> ahead_;
};

}  // namespace veltrach::net
