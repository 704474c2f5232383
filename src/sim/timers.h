// The rule timers on the battle clock, kept in the battle's value; the same rules as the
// toolkit's window timers: a timer falls due one interval after it starts, ticks once however
// late it is, and keeps its phase.
#pragma once

#include <cstdint>

#include "sim/battle.h"
#include "sim/input.h"

namespace veltrach {

// Battle time of the frame being stepped: the rules of frame n run at the time of the pause
// after frame n - 1, when its input arrived.
inline int64_t FrameTime(const BattleState& b) {
  return BattleTime(b.frame > 0 ? b.frame - 1 : 0);
}

// Starts a timer afresh from `now`.
void ArmTimer(RuleTimer& timer, int32_t interval_ms, int64_t now);
// Starts a stopped timer from `now`; one already running keeps its phase.
void EnableTimer(RuleTimer& timer, int64_t now);
// Whether the timer is due at `now`.
bool TimerDue(const RuleTimer& timer, int64_t now);
// The timer ticked at `now`: its next due time, missed intervals collapsed into this tick.
void TimerTicked(RuleTimer& timer, int64_t now);

}  // namespace veltrach
