// The sizes the battle's bitmaps are drawn in and cut up by: the screen, the sprite sheet (one
// row of cells per slot, one column per heading) and the shell. The art tool draws them, the
// drawing stages and the tests read them; all three take them from here.
#pragma once

#include <cstdint>

namespace veltrach {

constexpr int16_t kScreenWidth = 800;
constexpr int16_t kScreenHeight = 600;

constexpr int kSheetRows = 8;       // slots
constexpr int kSheetColumns = 36;   // headings
constexpr int32_t kCellPitch = 58;  // the last two columns of each cell are a gap, never shown
constexpr int32_t kCellWidth = 56;
constexpr int32_t kCellHeight = 58;
constexpr int32_t kCellCentre = 29;  // a tank's centre falls on pixel (29, 29) of its cell
// The last column's gap is left off the sheet.
constexpr int16_t kSheetWidth = (kSheetColumns - 1) * kCellPitch + kCellWidth;
constexpr int16_t kSheetHeight = kSheetRows * kCellPitch;
static_assert(kSheetWidth == 2086 && kSheetHeight == 464);

constexpr int16_t kShellSize = 4;

}  // namespace veltrach
