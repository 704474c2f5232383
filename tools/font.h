// A tiny 5 × 7 pixel font for the digits on the tanks and the letters on the menu pictures.
#pragma once

#include <string_view>

#include "image.h"

namespace veltrach::pics {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Whether pixel (col, row) of the glyph for `c` is set. Throws for a character the font lacks.
bool GlyphPixel(char c, int col, int row);

// Draws `text` with its top-left corner at (x, y), one pixel between letters, each font pixel
// `scale` image pixels wide. Pixels outside the image are left out.
void DrawText(Image& image, int x, int y, std::string_view text, Rgb colour, int scale = 1);

inline int TextWidth(std::string_view text, int scale = 1) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

}  // namespace veltrach::pics
