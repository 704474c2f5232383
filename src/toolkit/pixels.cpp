#include "toolkit/pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

PixelRect FitKeepingShape(int width, int height, int area_width, int area_height) {
  if (width <= 0 || height <= 0 || area_width <= 0 || area_height <= 0) return {};
  // Products in 64 bits: the sizes are screens', but nothing here needs to trust that.
  const int64_t w = width, h = height, aw = area_width, ah = area_height;
  PixelRect r;
  if (aw * h > ah * w) {  // the area is wider than the picture: bars left and right
    r.height = area_height;
    r.width = static_cast<int>(w * ah / h);
    r.x = (area_width - r.width) / 2;
  } else {  // narrower or the same shape: bars above and below, if any
    r.width = area_width;
    r.height = static_cast<int>(h * aw / w);
    r.y = (area_height - r.height) / 2;
  }
  return r;
}

namespace {

// The source index under the centre of destination pixel i of n, for a source of `size`.
int CentreSample(int i, int n, int size) {
  return static_cast<int>((2 * int64_t{i} + 1) * size / (2 * int64_t{n}));
}

}  // namespace

void ScaleRgb565(const uint16_t* from, int width, int height, int pitch, uint32_t* to,
                 int area_width, int area_height, int area_pitch) {
  const auto row_of = [&](int y) { return to + static_cast<ptrdiff_t>(y) * area_pitch; };
  const PixelRect fit = FitKeepingShape(width, height, area_width, area_height);
  constexpr uint32_t kBlack = 0xFF000000U;
  for (int y = 0; y < area_height; ++y) {
    uint32_t* row = row_of(y);
    if (y < fit.y || y >= fit.y + fit.height) {
      std::fill(row, row + area_width, kBlack);
    } else {
      std::fill(row, row + fit.x, kBlack);
      std::fill(row + fit.x + fit.width, row + area_width, kBlack);
    }
  }
  if (fit.width == 0 || fit.height == 0) return;

  if (fit.width == width && fit.height == height) {
    for (int y = 0; y < height; ++y) {
      WidenRgb565Row(from + static_cast<ptrdiff_t>(y) * pitch, row_of(fit.y + y) + fit.x,
                     static_cast<size_t>(width));
    }
    return;
  }
  // Kept from frame to frame, which come at the same sizes: no allocation per frame.
  thread_local std::vector<int> column;
  thread_local std::vector<uint32_t> wide;
  column.resize(static_cast<size_t>(fit.width));
  for (int x = 0; x < fit.width; ++x)
    column[static_cast<size_t>(x)] = CentreSample(x, fit.width, width);
  wide.resize(static_cast<size_t>(width));
  int last_source = -1;
  for (int y = 0; y < fit.height; ++y) {
    uint32_t* out = row_of(fit.y + y) + fit.x;
    const int source = CentreSample(y, fit.height, height);
    if (source == last_source) {
      // Scaling up repeats rows: a copy of the row just made.
      std::memcpy(out, row_of(fit.y + y - 1) + fit.x, static_cast<size_t>(fit.width) * 4);
      continue;
    }
    last_source = source;
    WidenRgb565Row(from + static_cast<ptrdiff_t>(source) * pitch, wide.data(),
                   static_cast<size_t>(width));
    for (int x = 0; x < fit.width; ++x)
      out[x] = wide[static_cast<size_t>(column[static_cast<size_t>(x)])];
  }
}

}  // namespace tk
