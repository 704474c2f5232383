// How a joiner keeps its battle clock with the host's. Every Frames message tells the host's
// frame and how far into it the host was, and echoes the joiner's clock from its last Input with
// how long the host held it; from that round trip the joiner knows how far its own frames run
// ahead of the host's, and runs its frames up to 1 ms shorter or longer until they meet.
#pragma once

#include <cstdint>

#include "net/protocol.h"

namespace veltrach::net {

// A frame of the battle clock: 60 a second.
constexpr uint64_t kFrameMicros = 16667;

class ClockSync {
 public:
  // A Frames message heard at `now` (this machine's clock), this machine's battle being at
  // `frame` with its next frame due at `next_frame_at`.
  void Heard(const Frames& frames, uint64_t now, uint32_t frame, uint64_t next_frame_at);
  // The length of this machine's next frame, in microseconds.
  uint64_t FramePeriod() const;
  // How many frames this machine runs ahead of the host (behind when negative).
  double offset_frames() const { return offset_frames_; }

 private:
  double offset_frames_ = 0.0;
  bool known_ = false;
};

}  // namespace veltrach::net
