// The pictures the game loads from pics/, each drawn from scratch.
#pragma once

#include <vector>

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

// The desktop icon, size × size: the menu icon's tank drawn at that size, with the share of each
// pixel the tank covers in `alpha` (0..1, row by row) so its edges blend into any background.
Image DrawDesktopIcon(int size, std::vector<double>& alpha);

// The menu's slot pictures, 57 × 57 each.
Image DrawPersonOnArrows();  // p1h.bmp
Image DrawPersonOnWasd();    // p2h.bmp
Image DrawComputer();        // comp.bmp
Image DrawEmptySlot();       // none.bmp
// A person on game pad `number` (1..8): pad1.bmp … pad8.bmp. The number is drawn in the art
// font, kPadNumberScale times its size, with its top-left corner at the given place.
Image DrawPersonOnPad(int number);
constexpr int kPadNumberScale = 3;
constexpr int kPadNumberLeft = 21;
constexpr int kPadNumberTop = 4;

}  // namespace veltrach::pics
