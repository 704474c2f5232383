// The pictures the game loads from pics/, each drawn from scratch.
#pragma once

#include "display/geometry.h"
#include "image.h"

namespace veltrach::pics {

// Sprite sheet geometry, shared with the game: one row per slot, one column per heading.
constexpr int kSlots = kSheetRows;
constexpr int kHeadings = kSheetColumns;

Image DrawTankSheet();    // tanks.bmp, 2086 × 464, black transparent
Image DrawShell();        // shellm.bmp, 4 × 4, black transparent
Image DrawIcon();         // icon.bmp, 32 × 32, black transparent
Image DrawBattlefield();  // back.bmp, 800 × 600

// The menu's slot pictures, 57 × 57 each.
Image DrawPersonOnArrows();  // p1h.bmp
Image DrawPersonOnWasd();    // p2h.bmp
Image DrawComputer();        // comp.bmp
Image DrawEmptySlot();       // none.bmp

}  // namespace veltrach::pics
