#include "display/drawing.h"

#include <array>
#include <bitset>
#include <stdexcept>
#include <string>
#include <vector>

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

namespace {

// The part of each cell of the tank sheet that a keyed copy draws: a third of a cell is key
// colour around the tank, which the frame would otherwise copy over, put back and send to the
// screen for nothing. Worked out when a cell is first drawn, afresh for other pixels or keys.
class DrawnCells {
 public:
  const tk::Rect& Of(const tk::Surface& sheet, int slot, int16_t heading) {
    if (sheet.version() != version_ || sheet.has_colour_key() != keyed_ ||
        sheet.key_low() != low_ || sheet.key_high() != high_) {
      version_ = sheet.version();
      keyed_ = sheet.has_colour_key();
      low_ = sheet.key_low();
      high_ = sheet.key_high();
      known_.reset();
    }
    const size_t i = static_cast<size_t>(slot - 1) * kHeadings + static_cast<size_t>(heading - 1);
    if (!known_.test(i)) {
      bounds_[i] = sheet.KeyedBounds(TankCell(slot, heading));
      known_.set(i);
    }
    return bounds_[i];
  }

 private:
  uint64_t version_ = 0;
  bool keyed_ = false;
  uint16_t low_ = 0, high_ = 0;
  std::bitset<kSlots * kHeadings> known_;
  std::array<tk::Rect, kSlots * kHeadings> bounds_{};
};

}  // namespace

void DrawTanks(const Effects& fx) {
  tk::Surface& back = RequireSurface(backbuffer, "the back buffer");
  const tk::Surface& sheet = RequireSurface(tanksurface, "the tank surface");
  static DrawnCells drawn;
  for (int s = 1; s <= kSlots; ++s) {
    const TankPicture& tank = fx.tanks[static_cast<size_t>(s)];
    if (tank.heading <= 0) continue;
    const int32_t x = tk::RoundToInt32(double{tank.x} - kCellCentre);
    const int32_t y = tk::RoundToInt32(double{tank.y} - kCellCentre);
    const tk::Rect cell = TankCell(s, tank.heading);
    // Drawn only where the whole cell fits, as a copy of the whole cell would be; then only the
    // part of it that shows.
    if (tank.heading > kHeadings || !back.Fits(x, y, sheet, cell)) continue;
    const tk::Rect& part = drawn.Of(sheet, s, tank.heading);
    if (part.right <= part.left) continue;
    back.BltFast(x + part.left - cell.left, y + part.top - cell.top, sheet, part, kKeyedBlt);
  }
}

void DrawShell(int32_t left, int32_t top) {
  RequireSurface(backbuffer, "the back buffer")
      .BltFast(left, top, RequireSurface(shellsurface, "the shell surface"),
               tk::Rect{0, 0, kShellSize, kShellSize}, kKeyedBlt);
}

void DrawShells(const BattleState& b, const Effects& fx) {
  constexpr double kHalfShell = kShellSize / 2.0;
  // Hundreds a frame: their places first, then one copy for all, in the pool's order.
  static std::vector<tk::Point> at;
  at.clear();
  // A word of the pool's bits at a time: most places are free.
  for (size_t i = fx.shells_flown._Find_first(); i < fx.shells_flown.size();
       i = fx.shells_flown._Find_next(i)) {
    at.push_back({tk::RoundToInt32(double{b.shellx[i]} - kHalfShell),
                  tk::RoundToInt32(double{b.shelly[i]} - kHalfShell)});
  }
  if (at.empty()) return;
  RequireSurface(backbuffer, "the back buffer")
      .BltFastEach(at, RequireSurface(shellsurface, "the shell surface"),
                   tk::Rect{0, 0, kShellSize, kShellSize}, kKeyedBlt);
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
