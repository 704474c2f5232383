#include "toolkit/toolkit.h"

namespace tk {

float SecondsSinceMidnight() {
  constexpr uint64_t kMicrosPerDay = 86'400'000'000ULL;
  // Computed in double and rounded once to single precision, the way the reading is stored.
  return static_cast<float>(static_cast<double>(platform::NowMicros() % kMicrosPerDay) / 1e6);
}

}  // namespace tk
