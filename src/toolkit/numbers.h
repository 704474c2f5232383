// The arithmetic the battle relies on: values worked out in double and stored once as float,
// rounding ties to even, and 16- and 32-bit conversions that refuse to wrap. A value that does
// not fit raises std::overflow_error, which the frame loop's error handler catches.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tk {

// Stores a coordinate or speed worked out at double precision.
inline float ToSingle(double value) {
  if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
    throw std::overflow_error("value out of single-precision range");
  }
  return static_cast<float>(value);
}

// Nearest integer, ties to even (the default rounding mode), as a 16-bit value.
inline int16_t RoundToInt16(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    throw std::overflow_error("value out of 16-bit range");
  }
  return static_cast<int16_t>(rounded);
}

// Nearest integer, ties to even, as a 32-bit value.
inline int32_t RoundToInt32(double value) {
#if defined(__SSE2__)
  // The conversion instruction rounds as the current mode says (to nearest, ties to even, as
  // nearbyint); inline, where nearbyint is a call into the maths library (every shell of every
  // frame is placed with it). The values that round into range are exactly these.
  if (value >= -2147483648.5 && value < 2147483647.5) return _mm_cvtsd_si32(_mm_set_sd(value));
  throw std::overflow_error("value out of 32-bit range");
#else
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw std::overflow_error("value out of 32-bit range");
  }
  return static_cast<int32_t>(rounded);
#endif
}

inline int16_t DecrementInt16(int16_t value) {
  if (value == std::numeric_limits<int16_t>::min()) {
    throw std::overflow_error("16-bit value decremented below its range");
  }
  return static_cast<int16_t>(value - 1);
}

}  // namespace tk
