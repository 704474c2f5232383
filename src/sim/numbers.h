// The arithmetic the rules rely on: values worked out in double and stored once as float,
// rounding ties to even, and 16-bit values that refuse to wrap. A value that does not fit
// faults the battle (sim/step.h) instead of throwing, so the step never throws; the result
// handed back then is only a placeholder until the step stops.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach {

// Stores a coordinate or speed worked out at double precision.
inline float ToSingle(BattleState& b, double value) {
  if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    RaiseFault(b, Fault::SingleRange);
    return 0.0F;
  }
  return static_cast<float>(value);
}

// Nearest integer, ties to even (the default rounding mode), as a 16-bit value.
inline int16_t RoundToInt16(BattleState& b, double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    RaiseFault(b, Fault::SixteenBitRange);
    return 0;
  }
  return static_cast<int16_t>(rounded);
}

inline int16_t DecrementInt16(BattleState& b, int16_t value) {
  if (value == std::numeric_limits<int16_t>::min()) {
    RaiseFault(b, Fault::ArmourUnderflow);
    return value;
  }
  return static_cast<int16_t>(value - 1);
}

}  // namespace veltrach
