#include "sim/timers.h"

#include <algorithm>

namespace veltrach {

namespace {

constexpr int64_t kThirdsPerMs = 3;

int64_t IntervalOf(const RuleTimer& timer) {
  return int64_t{std::max(timer.interval, 0)} * kThirdsPerMs;
}

}  // namespace

void ArmTimer(RuleTimer& timer, int32_t interval_ms, int64_t now) {
  timer.interval = interval_ms;
  timer.enabled = 1;
  timer.due = now + IntervalOf(timer);
}

void EnableTimer(RuleTimer& timer, int64_t now) {
  if (timer.enabled == 1) return;
  timer.enabled = 1;
  timer.due = now + IntervalOf(timer);
}

bool TimerDue(const RuleTimer& timer, int64_t now) {
  return timer.enabled == 1 && timer.interval > 0 && now >= timer.due;
}

void TimerTicked(RuleTimer& timer, int64_t now) {
  const int64_t interval = IntervalOf(timer);
  if (interval <= 0) return;
  // A local battle's window timers tick on real time, which may run a little ahead of the
  // battle clock; such a tick moves the deadline on by one interval.
  const int64_t late = std::max<int64_t>(now - timer.due, 0);
  timer.due += (late / interval + 1) * interval;
}

}  // namespace veltrach
