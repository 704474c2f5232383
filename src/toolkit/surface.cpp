#include "toolkit/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tk {

namespace {

std::atomic<bool> partial_restore{true};

uint64_t NextVersion() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

}  // namespace

Surface::Surface(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * height, 0),
      version_(NextVersion()) {}

void Surface::SetPartialRestore(bool on) {
  partial_restore = on;
}

bool Surface::Differences(const Surface& earlier, const Surface& later, std::vector<Rect>& out) {
  out.clear();
  if (!earlier.restorable_ || !later.restorable_ || earlier.restore_from_ != later.restore_from_ ||
      earlier.width_ != later.width_ || earlier.height_ != later.height_) {
    return false;
  }
  // Outside what was drawn over each of them, both hold the same source's same pixels.
  out.reserve(earlier.drawn_.size() + later.drawn_.size());
  out.insert(out.end(), earlier.drawn_.begin(), earlier.drawn_.end());
  out.insert(out.end(), later.drawn_.begin(), later.drawn_.end());
  return true;
}

void Surface::Changed() {
  version_ = NextVersion();
  restorable_ = false;
  drawn_.clear();
}

void Surface::Fill(uint16_t value) {
  Changed();
  std::fill(pixels_.begin(), pixels_.end(), value);
}

void Surface::CopyRect(int x, int y, const Surface& source, const Rect& r) {
  const int cols = r.right - r.left;
  const int rows = r.bottom - r.top;
  const uint16_t* src = source.pixels_.data() + static_cast<size_t>(r.top) * source.width_ + r.left;
  uint16_t* dst = pixels_.data() + static_cast<size_t>(y) * width_ + x;
  if (cols == width_ && cols == source.width_) {
    std::memcpy(dst, src, sizeof(uint16_t) * static_cast<size_t>(cols) * rows);
    return;
  }
  if (cols == 4) {
    // A shell's rectangle, put back hundreds of times a frame: a fixed size copies inline
    // instead of calling memcpy for each row of eight bytes.
    for (int row = 0; row < rows; ++row) {
      std::memcpy(dst + static_cast<size_t>(row) * width_,
                  src + static_cast<size_t>(row) * source.width_, 4 * sizeof(uint16_t));
    }
    return;
  }
  for (int row = 0; row < rows; ++row) {
    std::memcpy(dst + static_cast<size_t>(row) * width_,
                src + static_cast<size_t>(row) * source.width_, sizeof(uint16_t) * cols);
  }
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
  const bool whole = !keyed && x == 0 && y == 0 && cols == width_ && rows == height_ &&
                     cols == source.width_ && rows == source.height_ && &source != this;
  if (whole) {
    if (partial_restore && restorable_ && restore_from_ == source.version_) {
      for (const Rect& d : drawn_) CopyRect(d.left, d.top, source, d);
    } else {
      CopyRect(0, 0, source, r);
    }
    version_ = NextVersion();
    restorable_ = true;
    restore_from_ = source.version_;
    drawn_.clear();
    return true;
  }

  // Any other copy: remembered, so that the next whole copy can put back what it covered.
  version_ = NextVersion();
  if (restorable_ && drawn_.size() < kMaxDrawn) {
    drawn_.push_back(Rect{x, y, static_cast<int32_t>(x + w), static_cast<int32_t>(y + h)});
  } else {
    restorable_ = false;
    drawn_.clear();
  }
  if (!keyed) {
    CopyRect(x, y, source, r);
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
