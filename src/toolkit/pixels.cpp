#include "toolkit/pixels.h"

namespace tk {

void WidenRgb565Row(const uint16_t* from, uint32_t* to, size_t count) {
  // A block of constant length needs no run-time trip count, which is what lets GCC vectorise
  // it even under its cheapest cost model (-O2).
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const uint16_t* in = from + i;
    uint32_t* out = to + i;
    for (size_t k = 0; k < kBlock; ++k) out[k] = WidenRgb565(in[k]);
  }
  for (; i < count; ++i) to[i] = WidenRgb565(from[i]);
}

}  // namespace tk
