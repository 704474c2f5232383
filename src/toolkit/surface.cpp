#include "toolkit/surface.h"

#include <algorithm>
#include <cstring>

namespace tk {

Surface::Surface(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

void Surface::Fill(uint16_t value) {
  std::fill(pixels_.begin(), pixels_.end(), value);
}

void Surface::SetColourKey(uint16_t low, uint16_t high) {
  has_key_ = true;
  key_low_ = low;
  key_high_ = high;
}

bool Surface::BltFast(int x, int y, const Surface& source, const Rect& r, uint32_t flags) {
  const int64_t w = int64_t{r.right} - r.left;
  const int64_t h = int64_t{r.bottom} - r.top;
  if (w <= 0 || h <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > source.width_ || r.bottom > source.height_) return false;
  if (x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;

  const int cols = static_cast<int>(w);
  const int rows = static_cast<int>(h);
  const uint16_t* src = source.pixels_.data() + static_cast<size_t>(r.top) * source.width_ + r.left;
  uint16_t* dst = pixels_.data() + static_cast<size_t>(y) * width_ + x;

  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.has_key_;
  if (!keyed) {
    if (cols == width_ && cols == source.width_) {
      std::memcpy(dst, src, sizeof(uint16_t) * static_cast<size_t>(cols) * rows);
      return true;
    }
    for (int row = 0; row < rows; ++row) {
      std::memcpy(dst + static_cast<size_t>(row) * width_,
                  src + static_cast<size_t>(row) * source.width_, sizeof(uint16_t) * cols);
    }
    return true;
  }

  const uint16_t low = source.key_low_;
  const uint16_t high = source.key_high_;
  for (int row = 0; row < rows; ++row) {
    const uint16_t* s = src + static_cast<size_t>(row) * source.width_;
    uint16_t* d = dst + static_cast<size_t>(row) * width_;
    if (low == high) {
      // The common case (one transparent colour) as a branch-free loop the compiler vectorises.
      for (int col = 0; col < cols; ++col) d[col] = s[col] != low ? s[col] : d[col];
    } else {
      for (int col = 0; col < cols; ++col) {
        const uint16_t v = s[col];
        d[col] = (v >= low && v <= high) ? d[col] : v;
      }
    }
  }
  return true;
}

}  // namespace tk
