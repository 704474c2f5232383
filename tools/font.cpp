/*
 * Draws text in a small bitmap font whose glyphs are seven strings of five characters each, with
 * '#' marking a set pixel. GlyphPixel finds a glyph by a linear search of the table, and DrawText
 * asks it about each font pixel, stamping a scale × scale block for each set one. Every character,
 * a space included, takes one fixed-width cell. Only the digits and the capitals in the table
 * exist, and any other character except a skipped space throws.
 */
#include "font.h"

#include <array>
#include <stdexcept>
#include <string>

namespace veltrach::pics {
namespace {

// Rows run top to bottom, and each must hold exactly kGlyphWidth characters, because GlyphPixel
// indexes a row by column.
struct Glyph {
  char c;
  std::array<const char*, kGlyphHeight> rows;
};

constexpr Glyph kGlyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####"}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
};

const Glyph& Find(char c) {
  for (const Glyph& g : kGlyphs) {
    if (g.c == c) return g;
  }
  // Lower-case letters, punctuation and the capitals left out of the table all end here, stopping
  // the drawing with an error that names the character.
  throw std::runtime_error(std::string("the art font has no glyph for '") + c + "'");
}

}  // namespace

bool GlyphPixel(char c, int col, int row) {
  // Neither col nor row is checked: callers keep col in 0..kGlyphWidth-1 and row in
  // 0..kGlyphHeight-1.
  return Find(c).rows[row][col] == '#';
}

void DrawText(Image& image, int x, int y, std::string_view text, Rgb colour, int scale) {
  for (char c : text) {
    if (c != ' ') {
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int col = 0; col < kGlyphWidth; ++col) {
          // Each call searches the table again, so one glyph costs 35 lookups.
          if (!GlyphPixel(c, col, row)) continue;
          for (int sy = 0; sy < scale; ++sy) {
            for (int sx = 0; sx < scale; ++sx) {
              const int px = x + col * scale + sx;
              const int py = y + row * scale + sy;
              // Clipping pixel by pixel lets text start partly off the image.
              if (image.Contains(px, py)) image.At(px, py) = colour;
            }
          }
        }
      }
    }
    // A space still moves on a full cell. At scale 3 a cell is 18 pixels: 15 of glyph and a
    // 3-pixel gap. TextWidth subtracts the final gap, so "CPU" at scale 1 is 3 × 6 − 1 = 17.
    x += (kGlyphWidth + 1) * scale;
  }
}

}  // namespace veltrach::pics
