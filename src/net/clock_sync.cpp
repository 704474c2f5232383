/*
 * Estimates how many frames this machine runs ahead of the host from each Frames message, smoothed
 * over messages. FramePeriod turns that offset into the next frame's length. Until Heard takes its
 * first message, FramePeriod gives kFrameMicros unchanged.
 */
#include "net/clock_sync.h"

#include <algorithm>

namespace veltrach::net {

void ClockSync::Heard(const Frames& fr, uint64_t now, uint32_t frame, uint64_t next_frame_at) {
  // An echo of 0 carries no clock of ours, so the message is ignored.
  if (fr.echo_micros == 0) return;
  // Only the clock's low bits travel: a round trip is far shorter than their 71 minutes.
  const uint32_t since = static_cast<uint32_t>(now) - fr.echo_micros;
  const double round_trip = static_cast<double>(since) - static_cast<double>(fr.held_micros);
  const double host_frames =
      fr.host_frame +
      (fr.host_frame_micros + std::max(round_trip, 0.0) / 2.0) / static_cast<double>(kFrameMicros);
  // The current frame began one period before next_frame_at, so 8333 µs before it is due gives
  // frame + 0.5.
  const double mine = frame + (static_cast<double>(now) - static_cast<double>(next_frame_at) +
                               static_cast<double>(kFrameMicros)) /
                                  static_cast<double>(kFrameMicros);
  const double offset = mine - host_frames;
  // The first offset is taken whole; later ones move it a tenth of the way.
  offset_frames_ = known_ ? 0.9 * offset_frames_ + 0.1 * offset : offset;
  known_ = true;
}

uint64_t ClockSync::FramePeriod() const {
  int64_t period = static_cast<int64_t>(kFrameMicros);
  // 2000 µs per frame of offset, at most 1 ms: 0.25 frames ahead gives 17167 µs, slowing this
  // machine.
  if (known_) period += static_cast<int64_t>(std::clamp(offset_frames_ * 2000.0, -1000.0, 1000.0));
  return static_cast<uint64_t>(period);
}

}  // namespace veltrach::net
