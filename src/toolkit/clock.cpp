#include "toolkit/toolkit.h"

namespace tk {

float SecondsSinceMidnight() {
  // Computed in double and rounded once to single precision, the way the reading is stored.
  return static_cast<float>(static_cast<double>(platform::MicrosSinceMidnight()) / 1e6);
}

}  // namespace tk
