// Widening the game's RGB565 frames to the 32-bit xRGB of a window's own pixels, bit for bit as
// SDL widens them for a texture, so that a frame looks the same whichever way it reaches the
// screen.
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

}  // namespace tk
