// Widening the game's RGB565 frames to the 32-bit xRGB of a window's own pixels, bit for bit as
// SDL widens them for a texture, so that a frame looks the same whichever way it reaches the
// screen; scaling a frame to a larger or smaller window the way SDL's logical size does; and
// bringing a window's pixels from one frame to the next by converting only what changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/surface.h"

namespace tk {

// One pixel: red and blue scaled 31 -> 255 as (c * 1053) >> 7, green 63 -> 254 as
// (c * 4139) >> 10, alpha 255.
constexpr uint32_t WidenRgb565(uint16_t c) {
  const uint32_t r = (uint32_t{c} >> 11) & 31;
  const uint32_t g = (uint32_t{c} >> 5) & 63;
  const uint32_t b = uint32_t{c} & 31;
  return 0xFF000000U | ((r * 1053) >> 7) << 16 | ((g * 4139) >> 10) << 8 | ((b * 1053) >> 7);
}

// A run of `count` pixels; the bulk goes in fixed-size blocks that the compiler turns into
// vector code at ordinary optimisation levels.
void WidenRgb565Row(const uint16_t* from, uint32_t* to, size_t count);

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// Where a picture of width x height lands in an area of area_width x area_height: as large as
// fits with its shape kept, centred, with bars along the two sides that have room to spare.
PixelRect FitKeepingShape(int width, int height, int area_width, int area_height);

// A whole frame into a whole 32-bit area (pitches in pixels): widened, scaled to
// FitKeepingShape by taking for each area pixel the frame pixel under its centre, and black
// around it. At the frame's own size this is WidenRgb565Row row by row.
void ScaleRgb565(const uint16_t* from, int width, int height, int pitch, uint32_t* to,
                 int area_width, int area_height, int area_pitch);

// The first of n destination pixels (0 to n) whose centre falls on source pixel `v` or beyond,
// for a source of `size` pixels scaled to n: source pixels [a, b) show in destination [First(a),
// First(b)), as ScaleRgb565 samples them.
int FirstShowing(int v, int n, int size);

// Each rectangle sent to a window costs about as much as converting and sending this many
// pixels more: under Xvfb a rectangle's request costs the X server about 0.3 us, and a pixel
// about 0.55 ns to widen and copy in all.
constexpr int kRectCostPixels = 512;
// Blocks the rectangles are rounded out to: fine enough that a shell's 4 x 4 pixels cost little
// more, coarse enough that finding them costs next to nothing.
constexpr int kPlanBlock = 8;

// The rectangles of a width x height frame to convert and send, given every rectangle in which
// it changed (clipped to the frame; in any order, overlapping or not): every changed pixel is
// covered, rounded out to blocks of kPlanBlock, and neighbours are merged where one rectangle
// costs less than several. False, with nothing planned, when the whole frame costs no more.
bool PlanChangedRects(const std::vector<Rect>& changed, int width, int height,
                      std::vector<PixelRect>& out);

// Replaces any two rectangles whose bounding box holds no more pixels than the two do by that
// box, until no two are left that way: a sprite drawn a frame after it was drawn close by is
// converted once rather than twice. Every pixel of the rectangles stays covered.
void MergeOverlapping(std::vector<PixelRect>& rects);

// A window's own 32-bit pixels as frames are shown in them. Each frame is converted whole, or,
// when the pixels still hold the frame before it at the same sizes and the frame says where it
// changed, only there. Whatever else alters the pixels (a new or resized surface, an exposure,
// a mode switch, a renderer drawing into the same window) must be followed by Forget.
class WindowPixels {
 public:
  void Forget() { holds_frame_ = false; }

  // Writes a frame (pitch in pixels) into the area (pitch in pixels), scaled to fit as
  // ScaleRgb565 does, and returns the rectangles of the area to send: the whole area, or the
  // planned rectangles (PlanChangedRects) around where `changed` (rectangles of the frame, or
  // null when not known) says it changed. Only the changed rectangles themselves are converted:
  // the rest of a planned rectangle already holds the same pixels.
  const std::vector<PixelRect>& Show(const uint16_t* from, int width, int height, int pitch,
                                     const std::vector<Rect>* changed, uint32_t* to, int area_width,
                                     int area_height, int area_pitch);
  // Whether the last Show wrote the whole area.
  bool whole() const { return whole_; }
  // The frame's pixels the last Show converted, counting overlaps as often as they came.
  int64_t converted() const { return converted_; }

  // Changed rectangles of this many pixels and more (a tank's, not a shell's) are merged where
  // they overlap (MergeOverlapping) before they are converted: a tank that moved a pixel or two
  // covers nearly the same pixels in both frames. Up to kMergeAtMost of them, a frame's worth;
  // past that the rest go one by one, so that the merging stays cheap.
  static constexpr int64_t kMergeFrom = 256;
  static constexpr size_t kMergeAtMost = 32;

 private:
  void Measure(int width, int height, int area_width, int area_height);
  // The area's rectangle that shows a rectangle of the frame: every area pixel whose sample
  // lies in it.
  PixelRect AreaOf(const PixelRect& r) const;
  // One rectangle of the frame into the area.
  void Convert(const uint16_t* from, int pitch, const PixelRect& r, uint32_t* to, int area_pitch);

  bool holds_frame_ = false;
  bool whole_ = true;
  int64_t converted_ = 0;
  const uint32_t* area_ = nullptr;
  int width_ = 0, height_ = 0, pitch_ = 0;
  int area_width_ = 0, area_height_ = 0, area_pitch_ = 0;
  PixelRect fit_;
  std::vector<int> column_;  // the frame column shown by each column of the fit
  std::vector<int> row_;     // the frame row shown by each row of the fit
  std::vector<uint32_t> wide_;
  std::vector<PixelRect> plan_;
  std::vector<PixelRect> sent_;
  std::vector<PixelRect> large_;  // the changed rectangles to merge before converting
};

}  // namespace tk
