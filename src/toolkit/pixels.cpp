#include "toolkit/pixels.h"

#include "toolkit/clones.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tk {

namespace {

// A block of constant length needs no run-time trip count, which is what lets GCC vectorise it
// even under its cheapest cost model (-O2). Inlined into each of its callers' clones.
[[gnu::always_inline]] inline void WidenRow(const uint16_t* from, uint32_t* to, size_t count) {
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const uint16_t* in = from + i;
    uint32_t* out = to + i;
    for (size_t k = 0; k < kBlock; ++k) out[k] = WidenRgb565(in[k]);
  }
  // Short rows are most of the rows of a frame's changes (a shell's are 4 pixels): their ends go
  // in smaller fixed blocks, which vectorise too, rather than a pixel at a time.
  if (i + 8 <= count) {
    for (size_t k = 0; k < 8; ++k) to[i + k] = WidenRgb565(from[i + k]);
    i += 8;
  }
  if (i + 4 <= count) {
    for (size_t k = 0; k < 4; ++k) to[i + k] = WidenRgb565(from[i + k]);
    i += 4;
  }
  for (; i < count; ++i) to[i] = WidenRgb565(from[i]);
}

// A rectangle at the frame's own size, row by row within one call: most of a frame's changes
// are a few pixels wide, and a call a row cost more than their pixels.
TK_VECTOR_CLONES void WidenRgb565Rect(const uint16_t* from, ptrdiff_t from_pitch, uint32_t* to,
                                      ptrdiff_t to_pitch, size_t cols, int rows) {
  for (int row = 0; row < rows; ++row, from += from_pitch, to += to_pitch) {
    WidenRow(from, to, cols);
  }
}

}  // namespace

TK_VECTOR_CLONES void WidenRgb565Row(const uint16_t* from, uint32_t* to, size_t count) {
  WidenRow(from, to, count);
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

int FirstShowing(int v, int n, int size) {
  // Destination pixel i shows source pixel floor((2i + 1) * size / 2n), which is v or more
  // exactly when i >= (2nv - size) / 2size.
  if (n <= 0 || size <= 0) return 0;
  const int64_t above = 2 * int64_t{n} * v - size;
  if (above <= 0) return 0;
  const int64_t i = (above + 2 * int64_t{size} - 1) / (2 * int64_t{size});
  return static_cast<int>(std::min<int64_t>(i, n));
}

namespace {

// The frame in blocks, one byte each, with the span of marked blocks in each row of blocks.
struct BlockMap {
  int columns = 0;
  int rows = 0;
  std::vector<uint8_t> marked;
  std::vector<int> first;  // first marked block of each row, or `columns` for none
  std::vector<int> end;    // one past the last
};

// A rectangle of blocks being grown downwards while each new row of blocks has the same run.
struct OpenRun {
  int left, right, top;
};

}  // namespace

bool PlanChangedRects(const std::vector<Rect>& changed, int width, int height,
                      std::vector<PixelRect>& out) {
  out.clear();
  if (width <= 0 || height <= 0) return false;
  const int64_t whole_cost = int64_t{width} * height + kRectCostPixels;
  thread_local BlockMap map;
  map.columns = (width + kPlanBlock - 1) / kPlanBlock;
  map.rows = (height + kPlanBlock - 1) / kPlanBlock;
  map.marked.assign(static_cast<size_t>(map.columns) * map.rows, 0);
  map.first.assign(static_cast<size_t>(map.rows), map.columns);
  map.end.assign(static_cast<size_t>(map.rows), 0);
  for (const Rect& r : changed) {
    const int left = std::max(r.left, 0);
    const int top = std::max(r.top, 0);
    const int right = std::min(r.right, width);
    const int bottom = std::min(r.bottom, height);
    if (left >= right || top >= bottom) continue;
    const int c0 = left / kPlanBlock;
    const int c1 = (right - 1) / kPlanBlock + 1;
    for (int row = top / kPlanBlock; row <= (bottom - 1) / kPlanBlock; ++row) {
      std::memset(&map.marked[static_cast<size_t>(row) * map.columns + c0], 1,
                  static_cast<size_t>(c1 - c0));
      map.first[static_cast<size_t>(row)] = std::min(map.first[static_cast<size_t>(row)], c0);
      map.end[static_cast<size_t>(row)] = std::max(map.end[static_cast<size_t>(row)], c1);
    }
  }

  // A gap between two runs in a row of blocks is bridged where its pixels cost less than the
  // rectangle it saves.
  constexpr int kBridge = kRectCostPixels / (kPlanBlock * kPlanBlock);
  thread_local std::vector<OpenRun> open;
  thread_local std::vector<OpenRun> next;
  open.clear();
  int64_t cost = 0;
  const auto emit = [&](const OpenRun& run, int bottom_row) {
    PixelRect r;
    r.x = run.left * kPlanBlock;
    r.y = run.top * kPlanBlock;
    r.width = std::min(run.right * kPlanBlock, width) - r.x;
    r.height = std::min(bottom_row * kPlanBlock, height) - r.y;
    out.push_back(r);
    cost += int64_t{r.width} * r.height + kRectCostPixels;
  };
  for (int row = 0; row <= map.rows; ++row) {
    next.clear();
    if (row < map.rows) {
      const uint8_t* blocks = &map.marked[static_cast<size_t>(row) * map.columns];
      const int end = map.end[static_cast<size_t>(row)];
      int c = map.first[static_cast<size_t>(row)];
      while (c < end) {
        const int left = c;
        int right = c;
        for (;;) {
          while (right < end && blocks[right] != 0) ++right;
          // Look past a short gap for more of the same run.
          int gap = right;
          while (gap < end && blocks[gap] == 0 && gap - right < kBridge) ++gap;
          if (gap < end && blocks[gap] != 0) {
            right = gap;
            continue;
          }
          break;
        }
        next.push_back({left, right, row});
        c = right;
        while (c < end && blocks[c] == 0) ++c;
      }
    }
    // Runs that go on exactly as in the row above grow their rectangle; the rest end or begin.
    size_t n = 0;
    for (const OpenRun& run : open) {
      while (n < next.size() && next[n].left < run.left) ++n;
      if (n < next.size() && next[n].left == run.left && next[n].right == run.right) {
        next[n].top = run.top;
      } else {
        emit(run, row);
      }
    }
    std::swap(open, next);
    if (cost >= whole_cost) {
      out.clear();
      return false;
    }
  }
  return true;
}

void WindowPixels::Measure(int width, int height, int area_width, int area_height) {
  width_ = width;
  height_ = height;
  area_width_ = area_width;
  area_height_ = area_height;
  fit_ = FitKeepingShape(width, height, area_width, area_height);
  column_.resize(static_cast<size_t>(fit_.width));
  for (int x = 0; x < fit_.width; ++x) {
    column_[static_cast<size_t>(x)] = CentreSample(x, fit_.width, width);
  }
  row_.resize(static_cast<size_t>(fit_.height));
  for (int y = 0; y < fit_.height; ++y) {
    row_[static_cast<size_t>(y)] = CentreSample(y, fit_.height, height);
  }
  wide_.resize(static_cast<size_t>(width));
}

PixelRect WindowPixels::AreaOf(const PixelRect& r) const {
  if (fit_.width == width_ && fit_.height == height_) {
    // At the frame's own size each pixel shows itself.
    return PixelRect{fit_.x + r.x, fit_.y + r.y, r.width, r.height};
  }
  const int x0 = FirstShowing(r.x, fit_.width, width_);
  const int x1 = FirstShowing(r.x + r.width, fit_.width, width_);
  const int y0 = FirstShowing(r.y, fit_.height, height_);
  const int y1 = FirstShowing(r.y + r.height, fit_.height, height_);
  if (x0 >= x1 || y0 >= y1) return {};
  return PixelRect{fit_.x + x0, fit_.y + y0, x1 - x0, y1 - y0};
}

void WindowPixels::Convert(const uint16_t* from, int pitch, const PixelRect& r, uint32_t* to,
                           int area_pitch) {
  const PixelRect area = AreaOf(r);
  if (area.width <= 0 || area.height <= 0) return;
  converted_ += int64_t{r.width} * r.height;
  const int x0 = area.x - fit_.x;
  const int x1 = x0 + area.width;
  const int y0 = area.y - fit_.y;
  const int y1 = y0 + area.height;
  if (fit_.width == width_ && fit_.height == height_) {
    WidenRgb565Rect(from + static_cast<ptrdiff_t>(r.y) * pitch + r.x, pitch,
                    to + static_cast<ptrdiff_t>(area.y) * area_pitch + area.x, area_pitch,
                    static_cast<size_t>(r.width), r.height);
    return;
  }
  const int first = column_[static_cast<size_t>(x0)];
  const int count = column_[static_cast<size_t>(x1 - 1)] + 1 - first;
  for (int y = y0; y < y1; ++y) {
    uint32_t* out = to + static_cast<ptrdiff_t>(fit_.y + y) * area_pitch + fit_.x + x0;
    const int source = row_[static_cast<size_t>(y)];
    if (y > y0 && source == row_[static_cast<size_t>(y - 1)]) {
      // Scaling up repeats rows: a copy of the row just made.
      std::memcpy(out, out - area_pitch, static_cast<size_t>(x1 - x0) * 4);
      continue;
    }
    const uint16_t* in = from + static_cast<ptrdiff_t>(source) * pitch + first;
    WidenRgb565Row(in, wide_.data(), static_cast<size_t>(count));
    for (int x = x0; x < x1; ++x) {
      out[x - x0] = wide_[static_cast<size_t>(column_[static_cast<size_t>(x)] - first)];
    }
  }
}

void MergeOverlapping(std::vector<PixelRect>& rects) {
  const auto area = [](const PixelRect& r) { return int64_t{r.width} * r.height; };
  for (size_t i = 0; i < rects.size(); ++i) {
    for (size_t j = i + 1; j < rects.size();) {
      const PixelRect& a = rects[i];
      const PixelRect& b = rects[j];
      const int left = std::min(a.x, b.x);
      const int top = std::min(a.y, b.y);
      const PixelRect box{left, top, std::max(a.x + a.width, b.x + b.width) - left,
                          std::max(a.y + a.height, b.y + b.height) - top};
      if (area(box) > area(a) + area(b)) {
        ++j;
        continue;
      }
      rects[i] = box;
      rects.erase(rects.begin() + static_cast<ptrdiff_t>(j));
      // The larger rectangle may now take in one passed over before.
      j = i + 1;
    }
  }
}

const std::vector<PixelRect>& WindowPixels::Show(const uint16_t* from, int width, int height,
                                                 int pitch, const std::vector<Rect>* changed,
                                                 uint32_t* to, int area_width, int area_height,
                                                 int area_pitch) {
  const bool same = holds_frame_ && to == area_ && width == width_ && height == height_ &&
                    pitch == pitch_ && area_width == area_width_ && area_height == area_height_ &&
                    area_pitch == area_pitch_;
  if (!same) Measure(width, height, area_width, area_height);
  area_ = to;
  pitch_ = pitch;
  area_pitch_ = area_pitch;
  holds_frame_ = true;
  sent_.clear();
  converted_ = 0;
  whole_ = !same || changed == nullptr || !PlanChangedRects(*changed, width, height, plan_);
  if (whole_) {
    ScaleRgb565(from, width, height, pitch, to, area_width, area_height, area_pitch);
    converted_ = int64_t{width} * height;
    sent_.push_back(PixelRect{0, 0, area_width, area_height});
    return sent_;
  }
  // The area held the frame before, which differs from this one only inside the changed
  // rectangles: converting those is enough, and the planned rectangles around them are sent as
  // they stand. Their memory traffic, not their arithmetic, is most of a conversion's cost.
  large_.clear();
  for (const Rect& c : *changed) {
    const int left = std::max(c.left, 0);
    const int top = std::max(c.top, 0);
    const int right = std::min(c.right, width);
    const int bottom = std::min(c.bottom, height);
    if (left >= right || top >= bottom) continue;
    const PixelRect r{left, top, right - left, bottom - top};
    if (int64_t{r.width} * r.height >= kMergeFrom && large_.size() < kMergeAtMost) {
      large_.push_back(r);
    } else {
      Convert(from, pitch, r, to, area_pitch);
    }
  }
  MergeOverlapping(large_);
  for (const PixelRect& r : large_) Convert(from, pitch, r, to, area_pitch);
  for (const PixelRect& r : plan_) {
    const PixelRect area = AreaOf(r);
    if (area.width > 0 && area.height > 0) sent_.push_back(area);
  }
  return sent_;
}

}  // namespace tk
