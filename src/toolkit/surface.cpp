#include "toolkit/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "toolkit/clones.h"

namespace tk {

namespace {

std::atomic<bool> partial_restore{true};

// Keyed copies with one transparent value between two surfaces: every source pixel that is not
// the key replaces the destination's. A block of pixels is one vector (the compilers' vector
// extension, which becomes plain code where there are no vector registers), so that it is a few
// instructions at any optimisation level.
// (An alias template would lose the vector attribute.)
template <int kPixels>
struct BlockOf {
  typedef uint16_t Type __attribute__((vector_size(kPixels * sizeof(uint16_t))));
};

// `kPixels` pixels from `from` keyed onto `at`, into `out`; passed by pointer, since a vector
// returned by value would change the calling convention between the clones below.
template <int kPixels>
[[gnu::always_inline]] inline void Keyed(const uint16_t* from, const uint16_t* at, uint16_t key,
                                         typename BlockOf<kPixels>::Type* out) {
  typename BlockOf<kPixels>::Type s;
  typename BlockOf<kPixels>::Type d;
  std::memcpy(&s, from, sizeof(s));
  std::memcpy(&d, at, sizeof(d));
  const auto drawn = reinterpret_cast<typename BlockOf<kPixels>::Type>(s != key);
  *out = (s & drawn) | (d & ~drawn);
}

template <int kPixels>
[[gnu::always_inline]] inline void KeyedBlock(const uint16_t* from, uint16_t* to, uint16_t key) {
  typename BlockOf<kPixels>::Type d;
  Keyed<kPixels>(from, to, key, &d);
  std::memcpy(to, &d, sizeof(d));
}

// A row in blocks; one that does not end on a block ends with one more block laid over its last
// pixels. That block is worked out from the destination as it was before the row's other blocks
// went in, and stored after them: the pixels they share get the same values either way, and its
// load does not wait on a store it half overlaps (which costs a dozen cycles a row).
template <int kPixels>
[[gnu::always_inline]] inline void KeyedRow(const uint16_t* from, uint16_t* to, int cols,
                                            uint16_t key) {
  const int last = cols - kPixels;
  typename BlockOf<kPixels>::Type tail;
  Keyed<kPixels>(from + last, to + last, key, &tail);
  int col = 0;
  for (; col + kPixels <= cols; col += kPixels) KeyedBlock<kPixels>(from + col, to + col, key);
  if (col < cols) std::memcpy(to + last, &tail, sizeof(tail));
}

// Rows of a rectangle without a key, in blocks like the keyed ones: the field put back where a
// tank stood is 56 pixels a row, where a call to memcpy a row cost more than its bytes. The
// block laid over a row's end is loaded before the row's other blocks are stored; a block is
// only ever stored where the source's own pixels go, so the order does not change them.
TK_VECTOR_CLONES void CopyRows(const uint16_t* from, ptrdiff_t from_pitch, uint16_t* to,
                               ptrdiff_t to_pitch, int cols, int rows) {
  constexpr int kPixels = 16;
  using Block = BlockOf<kPixels>::Type;
  const int last = cols - kPixels;
  for (int row = 0; row < rows; ++row, from += from_pitch, to += to_pitch) {
    Block tail;
    std::memcpy(&tail, from + last, sizeof(tail));
    int col = 0;
    for (; col + kPixels <= cols; col += kPixels) {
      Block b;
      std::memcpy(&b, from + col, sizeof(b));
      std::memcpy(to + col, &b, sizeof(b));
    }
    if (col < cols) std::memcpy(to + last, &tail, sizeof(tail));
  }
}

TK_VECTOR_CLONES void KeyedRows(const uint16_t* from, ptrdiff_t from_pitch, uint16_t* to,
                                ptrdiff_t to_pitch, int cols, int rows, uint16_t key) {
  for (int row = 0; row < rows; ++row, from += from_pitch, to += to_pitch) {
    if (cols >= 16) {
      KeyedRow<16>(from, to, cols, key);
    } else if (cols >= 4) {
      KeyedRow<4>(from, to, cols, key);
    } else {
      for (int col = 0; col < cols; ++col) to[col] = from[col] != key ? from[col] : to[col];
    }
  }
}

}  // namespace

uint64_t Surface::NewVersion() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

Surface::Surface(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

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
  version_ = 0;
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
  // Pitches in locals: the compiler cannot know that a row's copy leaves them alone.
  const ptrdiff_t from_pitch = source.width_;
  const ptrdiff_t to_pitch = width_;
  const uint16_t* src = source.pixels_.data() + r.top * from_pitch + r.left;
  uint16_t* dst = pixels_.data() + y * to_pitch + x;
  if (cols == to_pitch && cols == from_pitch) {
    std::memcpy(dst, src, sizeof(uint16_t) * static_cast<size_t>(cols) * rows);
    return;
  }
  if (cols == 4) {
    // A shell's rectangle, put back hundreds of times a frame: a fixed size copies inline
    // instead of calling memcpy for each row of eight bytes.
    for (int row = 0; row < rows; ++row, src += from_pitch, dst += to_pitch) {
      std::memcpy(dst, src, 4 * sizeof(uint16_t));
    }
    return;
  }
  if (cols >= 16 && cols <= 128) {
    CopyRows(src, from_pitch, dst, to_pitch, cols, rows);
    return;
  }
  const size_t bytes = sizeof(uint16_t) * static_cast<size_t>(cols);
  for (int row = 0; row < rows; ++row, src += from_pitch, dst += to_pitch) {
    std::memcpy(dst, src, bytes);
  }
}

void Surface::SetColourKey(uint16_t low, uint16_t high) {
  has_key_ = true;
  key_low_ = low;
  key_high_ = high;
}

bool Surface::Fits(int x, int y, const Surface& source, const Rect& r) const {
  const int64_t w = int64_t{r.right} - r.left;
  const int64_t h = int64_t{r.bottom} - r.top;
  if (w <= 0 || h <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > source.width_ || r.bottom > source.height_) return false;
  return x >= 0 && y >= 0 && x + w <= width_ && y + h <= height_;
}

Rect Surface::KeyedBounds(const Rect& r) const {
  const Rect inside{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_),
                    std::min(r.bottom, height_)};
  if (inside.left >= inside.right || inside.top >= inside.bottom) return {};
  if (!has_key_) return inside;
  Rect found{inside.right, inside.bottom, inside.left, inside.top};
  for (int y = inside.top; y < inside.bottom; ++y) {
    for (int x = inside.left; x < inside.right; ++x) {
      const uint16_t v = At(x, y);
      if (v >= key_low_ && v <= key_high_) continue;
      found.left = std::min(found.left, x);
      found.right = std::max(found.right, x + 1);
      found.top = std::min(found.top, y);
      found.bottom = std::max(found.bottom, y + 1);
    }
  }
  return found.left < found.right ? found : Rect{};
}

bool Surface::BltFast(int x, int y, const Surface& source, const Rect& r, uint32_t flags) {
  if (!Fits(x, y, source, r)) return false;
  const int64_t w = int64_t{r.right} - r.left;
  const int64_t h = int64_t{r.bottom} - r.top;

  const int cols = static_cast<int>(w);
  const int rows = static_cast<int>(h);
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.has_key_;
  if (!keyed) {
    if (x == 0 && y == 0 && cols == width_ && rows == height_ && cols == source.width_ &&
        rows == source.height_ && &source != this) {
      WholeCopy(source);
      return true;
    }
    Remember(Rect{x, y, x + cols, y + rows});
    CopyRect(x, y, source, r);
    return true;
  }
  Remember(Rect{x, y, x + cols, y + rows});
  const ptrdiff_t from_pitch = source.width_;
  const ptrdiff_t to_pitch = width_;
  const uint16_t* src = source.pixels_.data() + r.top * from_pitch + r.left;
  uint16_t* dst = pixels_.data() + y * to_pitch + x;
  const uint16_t key = source.key_low_;
  if (key != source.key_high_ || &source == this) {
    KeyedRange(dst, src, source, cols, rows);
  } else if (cols == 4) {
    // A shell, hundreds of times a frame: a few instructions a row, inline.
    for (int row = 0; row < rows; ++row, src += from_pitch, dst += to_pitch) {
      KeyedBlock<4>(src, dst, key);
    }
  } else {
    KeyedRows(src, from_pitch, dst, to_pitch, cols, rows, key);
  }
  return true;
}

size_t Surface::BltFastEach(const std::vector<Point>& at, const Surface& source, const Rect& r,
                            uint32_t flags) {
  const int64_t w = int64_t{r.right} - r.left;
  const int64_t h = int64_t{r.bottom} - r.top;
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0 && source.has_key_;
  const bool shell_sized = w == 4 && h > 0 && h <= 16 && r.left >= 0 && r.top >= 0 &&
                           r.right <= source.width_ && r.bottom <= source.height_;
  size_t drawn = 0;
  if (!keyed || !shell_sized || source.key_low_ != source.key_high_ || &source == this) {
    for (const Point& p : at) drawn += BltFast(p.x, p.y, source, r, flags) ? 1 : 0;
    return drawn;
  }
  // Four pixels wide with one key: the common case of BltFast, inline for each place.
  const int rows = static_cast<int>(h);
  const ptrdiff_t from_pitch = source.width_;
  const ptrdiff_t to_pitch = width_;
  const uint16_t* src = source.pixels_.data() + r.top * from_pitch + r.left;
  const uint16_t key = source.key_low_;
  for (const Point& p : at) {
    if (p.x < 0 || p.y < 0 || int64_t{p.x} + 4 > width_ || int64_t{p.y} + rows > height_) continue;
    Remember(Rect{p.x, p.y, p.x + 4, p.y + rows});
    uint16_t* dst = pixels_.data() + p.y * to_pitch + p.x;
    const uint16_t* from = src;
    for (int row = 0; row < rows; ++row, from += from_pitch, dst += to_pitch) {
      KeyedBlock<4>(from, dst, key);
    }
    ++drawn;
  }
  return drawn;
}

void Surface::Remember(const Rect& drawn) {
  // Any copy but a whole one: remembered, so that the next whole copy can put back what it
  // covered.
  version_ = 0;
  if (restorable_ && drawn_.size() < kMaxDrawn) {
    drawn_.push_back(drawn);
  } else {
    restorable_ = false;
    drawn_.clear();
  }
}

void Surface::WholeCopy(const Surface& source) {
  const uint64_t from = source.version();
  if (partial_restore && restorable_ && restore_from_ == from) {
    for (const Rect& d : drawn_) CopyRect(d.left, d.top, source, d);
  } else {
    CopyRect(0, 0, source, Rect{0, 0, width_, height_});
  }
  version_ = 0;
  restorable_ = true;
  restore_from_ = from;
  drawn_.clear();
}

void Surface::KeyedRange(uint16_t* dst, const uint16_t* src, const Surface& source, int cols,
                         int rows) {
  // A range of transparent values, or a copy within one surface: a pixel at a time, in order.
  const uint16_t low = source.key_low_;
  const uint16_t high = source.key_high_;
  for (int row = 0; row < rows; ++row) {
    const uint16_t* s = src + static_cast<size_t>(row) * source.width_;
    uint16_t* d = dst + static_cast<size_t>(row) * width_;
    for (int col = 0; col < cols; ++col) {
      const uint16_t v = s[col];
      d[col] = (v >= low && v <= high) ? d[col] : v;
    }
  }
}

}  // namespace tk
