// The battle window's surfaces and the drawing of each frame: the field, the tanks, the shells,
// and the flip that shows them.
#pragma once

#include <cstdint>

#include "display/moddx7.h"

namespace veltrach {

// Sizes of the battle bitmaps and of one cell of the sprite sheet (8 slot rows, 36 heading
// columns; only 56 of each 58 columns are drawn).
constexpr int16_t kScreenWidth = 800;
constexpr int16_t kScreenHeight = 600;
constexpr int16_t kSheetWidth = 2086;
constexpr int16_t kSheetHeight = 464;
constexpr int32_t kCellPitch = 58;
constexpr int32_t kCellWidth = 56;
constexpr int32_t kCellHeight = 58;
constexpr int16_t kShellSize = 4;

// The surfaces of the battle. Each battle's InitSurfaces replaces those of the one before.
extern SurfacePtr primarysurface;
extern SurfacePtr backbuffer;
extern SurfacePtr fieldsurface;
extern SurfacePtr tanksurface;
extern SurfacePtr shellsurface;
extern DDSURFACEDESC2 primarydesc;
extern DDSCAPS2 backbuffercaps;
extern DDSURFACEDESC2 fielddesc;
extern DDSURFACEDESC2 tankdesc;
extern DDSURFACEDESC2 shelldesc;
extern DDCOLORKEY tankkey;
extern DDCOLORKEY shellkey;

// Builds the primary surface, its back buffer and the three bitmap surfaces from pics/.
void InitSurfaces();
void DrawField();
// Every living tank, slots 1 to 8, so the higher slot is drawn in front.
void DrawTanks();
// One shell image with its top-left corner at (left, top); skipped unless wholly on the screen.
void DrawShell(int32_t left, int32_t top);
// Flips; while "Moderate Game Speed" is on, frames are held 1/60 s apart.
void PresentFrame();

// The surface behind a pointer; one that has not been created is an error naming it.
tk::Surface& RequireSurface(const SurfacePtr& surface, const char* name);

// The sprite cell of a slot's tank at a heading.
tk::Rect TankCell(int slot, int16_t heading);

}  // namespace veltrach
