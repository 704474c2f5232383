#include "display/drawing.h"

#include <stdexcept>
#include <string>

#include "toolkit/folders.h"
#include "toolkit/numbers.h"
#include "toolkit/platform.h"

namespace veltrach {

// The art is drawn for the field the rules play on.
static_assert(kScreenWidth == kFieldWidth && kScreenHeight == kFieldHeight);

SurfacePtr primarysurface;
SurfacePtr backbuffer;
SurfacePtr fieldsurface;
SurfacePtr tanksurface;
SurfacePtr shellsurface;
DDSURFACEDESC2 primarydesc;
DDSCAPS2 backbuffercaps;
DDSURFACEDESC2 fielddesc;
DDSURFACEDESC2 tankdesc;
DDSURFACEDESC2 shelldesc;
DDCOLORKEY tankkey;
DDCOLORKEY shellkey;

tk::Surface& RequireSurface(const SurfacePtr& surface, const char* name) {
  if (surface == nullptr) throw std::logic_error(std::string(name) + " has not been created");
  return *surface;
}

namespace {

constexpr uint32_t kKeyedBlt = tk::DDBLTFAST_WAIT | tk::DDBLTFAST_SRCCOLORKEY;

}  // namespace

void InitSurfaces() {
  primarysurface.reset();
  backbuffer.reset();
  primarydesc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primarydesc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  primarydesc.backbuffercount = 1;
  if (dd == nullptr) throw std::runtime_error("cannot create surfaces: no display object");
  primarysurface = dd->CreateSurface(primarydesc);
  backbuffercaps.caps = DDSCAPS_BACKBUFFER;
  backbuffer = dd->GetAttachedSurface(*primarysurface, backbuffercaps);

  fieldsurface.reset();
  tanksurface.reset();
  const std::string pics = tk::DataFolder() + "pics/";
  LoadSurfaceFromFile(fieldsurface, fielddesc, pics + "back.bmp", kScreenWidth, kScreenHeight);
  LoadSurfaceFromFile(tanksurface, tankdesc, pics + "tanks.bmp", kSheetWidth, kSheetHeight);
  LoadSurfaceFromFile(shellsurface, shelldesc, pics + "shellm.bmp", kShellSize, kShellSize);
}

void DrawField() {
  RequireSurface(backbuffer, "the back buffer")
      .BltFast(0, 0, RequireSurface(fieldsurface, "the field surface"),
               tk::Rect{0, 0, kScreenWidth, kScreenHeight}, tk::DDBLTFAST_WAIT);
}

tk::Rect TankCell(int slot, int16_t heading) {
  const int32_t left = (int32_t{heading} - 1) * kCellPitch;
  const int32_t top = (slot - 1) * kCellPitch;
  return tk::Rect{left, top, left + kCellWidth, top + kCellHeight};
}

void DrawTanks(const Effects& fx) {
  tk::Surface& back = RequireSurface(backbuffer, "the back buffer");
  const tk::Surface& sheet = RequireSurface(tanksurface, "the tank surface");
  for (int s = 1; s <= kSlots; ++s) {
    const TankPicture& tank = fx.tanks[static_cast<size_t>(s)];
    if (tank.heading <= 0) continue;
    const int32_t x = tk::RoundToInt32(double{tank.x} - kCellCentre);
    const int32_t y = tk::RoundToInt32(double{tank.y} - kCellCentre);
    back.BltFast(x, y, sheet, TankCell(s, tank.heading), kKeyedBlt);
  }
}

void DrawShell(int32_t left, int32_t top) {
  RequireSurface(backbuffer, "the back buffer")
      .BltFast(left, top, RequireSurface(shellsurface, "the shell surface"),
               tk::Rect{0, 0, kShellSize, kShellSize}, kKeyedBlt);
}

void DrawShells(const BattleState& b, const Effects& fx) {
  constexpr double kHalfShell = kShellSize / 2.0;
  for (size_t i = 0; i < fx.shells_flown.size(); ++i) {
    if (!fx.shells_flown.test(i)) continue;
    DrawShell(tk::RoundToInt32(double{b.shellx[i]} - kHalfShell),
              tk::RoundToInt32(double{b.shelly[i]} - kHalfShell));
  }
}

void DrawFrame(const BattleState& b, const Effects& fx) {
  DrawField();
  if (fx.tanks_shown) DrawTanks(fx);
  DrawShells(b, fx);
}

void PresentFrame(bool paced) {
  if (dd == nullptr) throw std::runtime_error("cannot flip: no display object");
  dd->Flip(RequireSurface(primarysurface, "the primary surface"),
           RequireSurface(backbuffer, "the back buffer"), paced);
}

}  // namespace veltrach
