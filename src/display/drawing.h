// The battle window's surfaces and the drawing of each frame: the field, the tanks, the shells,
// and the flip that shows them.
#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/moddx7.h"
#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach {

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
// Every tank the frame shows, slots 1 to 8, so the higher slot is drawn in front.
void DrawTanks(const Effects& fx);
// Every shell that flew in the frame, where it now is, in the pool's order.
void DrawShells(const BattleState& b, const Effects& fx);
// One shell image with its top-left corner at (left, top); skipped unless wholly on the screen.
void DrawShell(int32_t left, int32_t top);
// A frame's whole picture after its step: the field, the tanks as they stood when it began (once
// play has begun) and the shells that flew in it.
void DrawFrame(const BattleState& b, const Effects& fx);
// Flips; with `paced`, frames are held 1/60 s apart.
void PresentFrame(bool paced);

// The surface behind a pointer; one that has not been created is an error naming it.
tk::Surface& RequireSurface(const SurfacePtr& surface, const char* name);

// The sprite cell of a slot's tank at a heading.
tk::Rect TankCell(int slot, int16_t heading);

}  // namespace veltrach
