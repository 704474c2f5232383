// Widening the game's RGB565 frames to the 32-bit xRGB of a window's own pixels, bit for bit as
// SDL widens them for a texture, so that a frame looks the same whichever way it reaches the
// screen; and scaling a frame to a larger or smaller window the way SDL's logical size does.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace tk
