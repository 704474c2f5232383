// The tanks: one look per slot, drawn at every heading by rotating the shapes themselves (not a
// picture), so each of the 36 sprites is as sharp as the first.
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "art.h"
#include "font.h"
#include "raster.h"

namespace veltrach::pics {
namespace {

struct SlotLook {
  Rgb paint;
  Rgb digit;  // chosen to stand out on the paint
};

// Hues far apart, so the slots stay distinct for most kinds of colour blindness too; the digit
// on every turret settles any doubt.
constexpr Rgb kLightDigit{250, 250, 250};
constexpr Rgb kDarkDigit{28, 30, 36};
const std::array<SlotLook, kSlots> kLooks = {{
    {{222, 52, 42}, kLightDigit},   // 1 red
    {{46, 98, 218}, kLightDigit},   // 2 blue
    {{246, 214, 48}, kDarkDigit},   // 3 yellow
    {{44, 164, 76}, kLightDigit},   // 4 green
    {{246, 136, 28}, kDarkDigit},   // 5 orange
    {{152, 78, 198}, kLightDigit},  // 6 purple
    {{64, 206, 226}, kDarkDigit},   // 7 cyan
    {{230, 230, 230}, kDarkDigit},  // 8 white
}};

constexpr Rgb kOutline{40, 40, 44};
constexpr Rgb kTrack{80, 79, 76};
constexpr Rgb kTread{54, 53, 51};
constexpr Rgb kMetal{156, 160, 166};
constexpr Rgb kLamp{255, 238, 168};

struct Vec3 {
  double x, y, z;
};

Vec3 Normalise(Vec3 v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

// Light from the top left of the screen whatever way the tank faces, so every heading is lit
// alike and the tank looks turned rather than repainted.
const Vec3 kLight = Normalise({-0.45, -0.6, 0.66});

// Brightness of a surface facing `normal`; a face looking straight up gets 1.
double Lighting(Vec3 normal) {
  const Vec3 n = Normalise(normal);
  const double lambert = std::max(0.0, n.x * kLight.x + n.y * kLight.y + n.z * kLight.z);
  return 0.45 + 0.55 * lambert / kLight.z;
}

// Orientation and size of one drawing: local u runs along the gun, v to the tank's right.
struct Pose {
  Vec2 forward;  // screen direction of +u
  Vec2 right;    // screen direction of +v
  double scale;  // screen pixels per local unit
  double gun;    // thickness of the gun, 1 as designed; small drawings need it bolder

  Vec2 ToScreen(Vec2 local) const { return forward * local.x + right * local.y; }
};

Pose PoseFor(double degrees_clockwise_from_up, double scale, double gun = 1.0) {
  const double a = degrees_clockwise_from_up * std::numbers::pi / 180.0;
  return {{std::sin(a), -std::cos(a)}, {std::cos(a), std::sin(a)}, scale, gun};
}

// The shapes of the tank in local units. The gun reaches 25.8 from the centre and the body
// 24.3, so the sprite fits its cell at every heading and the gun is what sticks out furthest.
double Muzzle(Vec2 p, double gun) {
  return SdBox(p, {24.0, 0}, {1.8, 2.7 * gun}, 0.6);
}
double Barrel(Vec2 p, double gun) {
  return SdBox(p, {16.5, 0}, {7.5, 2.0 * gun}, 0.5);
}
double Mantlet(Vec2 p) {
  return SdBox(p, {8.3, 0}, {2.3, 3.4}, 1.0);
}
double Turret(Vec2 p) {
  return SdCircle(p, {0, 0}, 9.3);
}
double Grille(Vec2 p) {
  double d = 1e9;
  for (double u : {-13.2, -11.4}) d = std::min(d, SdBox(p, {u, 0}, {0.5, 6.2}, 0.3));
  return d;
}
double Lamps(Vec2 p) {
  return std::min(SdCircle(p, {16.3, -7.6}, 1.4), SdCircle(p, {16.3, 7.6}, 1.4));
}
double Deck(Vec2 p) {
  return SdBox(p, {-0.6, 0}, {14.6, 8.4}, 2.5);
}
double Hull(Vec2 p) {
  return SdBox(p, {0, 0}, {18.2, 11.0}, 3.0);
}
double Tracks(Vec2 p) {
  const Vec2 q{p.x, std::fabs(p.y)};
  return SdBox(q, {0, 12.8}, {19.2, 3.8}, 2.6);
}

// The screen direction in which a shape's distance grows fastest: its outward normal.
template <typename Shape>
Vec2 Outward(Shape shape, Vec2 p, const Pose& pose) {
  const double e = 0.05;
  const Vec2 local{shape(p + Vec2{e, 0}) - shape(p - Vec2{e, 0}),
                   shape(p + Vec2{0, e}) - shape(p - Vec2{0, e})};
  const Vec2 screen = pose.ToScreen(local);
  const double n = Length(screen);
  return n > 0 ? screen * (1.0 / n) : Vec2{};
}

// A flat top whose rim of `width` pixels slopes down to the edge.
Rgb Bevelled(Rgb colour, double depth_px, Vec2 outward, double width_px) {
  if (depth_px >= width_px) return colour * Lighting({0, 0, 1});
  const double slope = 1.3 * (1.0 - depth_px / width_px);
  return colour * Lighting({outward.x * slope, outward.y * slope, 1});
}

// Colour of the tank at a screen offset from its centre, or nothing where the tank is not.
// Layers are tested from the top down; the first that holds the point gives the colour.
std::optional<Rgb> TankAt(Vec2 screen, const Pose& pose, const SlotLook& look) {
  if (Length(screen) > 26.0 * pose.scale) return std::nullopt;  // beyond the gun's reach
  const Vec2 p{Dot(screen, pose.forward) / pose.scale, Dot(screen, pose.right) / pose.scale};
  const double outline = 0.85;                          // pixels
  auto px = [&](double d) { return -d * pose.scale; };  // depth inside a shape, in pixels

  if (const double d = Muzzle(p, pose.gun); d < 0) {
    if (px(d) < outline * 0.8) return kOutline;
    const double t = std::clamp(p.y / (2.7 * pose.gun), -1.0, 1.0);
    const Vec2 n = pose.right * t;
    return kMetal * Lighting({n.x, n.y, std::sqrt(1 - t * t) + 0.2});
  }
  if (const double d = Barrel(p, pose.gun); d < 0) {
    if (px(d) < outline * 0.7) return kOutline;
    const double t = std::clamp(p.y / (2.0 * pose.gun), -1.0, 1.0);
    const Vec2 n = pose.right * t;
    return kMetal * Lighting({n.x, n.y, std::sqrt(1 - t * t) + 0.2});
  }
  if (const double d = Mantlet(p); d < 0) {
    if (px(d) < outline) return kOutline;
    return Bevelled(look.paint * 0.8, px(d), Outward(Mantlet, p, pose), 1.5);
  }
  if (const double d = Turret(p); d < 0) {
    if (px(d) < outline) return kOutline;
    // A low dome: the normal leans outward more the nearer the rim.
    const double r = Length(p) / 9.3;
    const Vec2 n = screen * (0.75 / (9.3 * pose.scale));
    return look.paint * 1.04 * Lighting({n.x, n.y, std::sqrt(std::max(0.0, 1 - r * r))});
  }
  if (const double d = Grille(p); d < 0) return look.paint * 0.42;
  if (const double d = Lamps(p); d < 0) {
    if (px(d) < outline * 0.7) return kOutline;
    return kLamp;
  }
  if (const double d = Deck(p); d < 0) {
    if (px(d) < outline * 0.8) return look.paint * 0.45;
    return Bevelled(look.paint, px(d), Outward(Deck, p, pose), 2.0);
  }
  if (const double d = Hull(p); d < 0) {
    if (px(d) < outline) return kOutline;
    return Bevelled(look.paint * 0.7, px(d), Outward(Hull, p, pose), 2.0);
  }
  if (const double d = Tracks(p); d < 0) {
    if (px(d) < outline) return kOutline;
    // Cross links every three units along the track.
    const double phase = p.x / 3.0 - std::floor(p.x / 3.0);
    return phase < 0.38 ? kTread : kTrack;
  }
  return std::nullopt;
}

// Keeps a drawn pixel from turning into the transparent colour on a 16-bit screen.
Rgb Opaque(Rgb c) {
  if (c.r < 8 && c.g < 4 && c.b < 8) return {24, 24, 24};
  return c;
}

// Draws one tank into `image` centred on the middle of pixel (cx, cy). A pixel is part of the
// sprite when at least half of its samples hit the tank, and then takes their mean colour; the
// rest stay black (transparent), so edges never fade towards black.
void DrawTank(Image& image, int left, int top, int width, int height, int cx, int cy,
              const Pose& pose, const SlotLook& look) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb sum;
      int hits = 0;
      for (int j = 0; j < kSuper; ++j) {
        for (int i = 0; i < kSuper; ++i) {
          const Vec2 screen{x - cx + (i + 0.5) / kSuper - 0.5, y - cy + (j + 0.5) / kSuper - 0.5};
          if (const auto c = TankAt(screen, pose, look)) {
            sum = sum + *c;
            ++hits;
          }
        }
      }
      if (hits * 2 >= kSuper * kSuper) image.At(left + x, top + y) = Opaque(sum * (1.0 / hits));
    }
  }
}

}  // namespace

Image DrawTankSheet() {
  Image sheet(kSheetWidth, kSheetHeight);
  for (int slot = 1; slot <= kSlots; ++slot) {
    const SlotLook& look = kLooks[slot - 1];
    for (int heading = 1; heading <= kHeadings; ++heading) {
      const int left = (heading - 1) * kCellPitch;
      const int top = (slot - 1) * kCellHeight;
      DrawTank(sheet, left, top, kCellWidth, kCellHeight, kCellCentre, kCellCentre,
               PoseFor((heading - 1) * 10.0, 1.0), look);
      // The slot number stays upright at every heading, centred on the turret.
      const char digit = static_cast<char>('0' + slot);
      DrawText(sheet, left + kCellCentre - kGlyphWidth / 2, top + kCellCentre - kGlyphHeight / 2,
               std::string_view(&digit, 1), look.digit);
    }
  }
  return sheet;
}

Image DrawIcon() {
  Image icon(32, 32);
  DrawTank(icon, 0, 0, 32, 32, 16, 16, PoseFor(45.0, 0.6, 1.6), kLooks[3]);
  return icon;
}

Image DrawShell() {
  // A hot yellow-white core with an orange rim; the black corners round it off.
  constexpr Rgb kCore{255, 250, 205};
  constexpr Rgb kRim{255, 150, 30};
  constexpr Rgb kClear{0, 0, 0};
  const Rgb rows[4][4] = {{kClear, kRim, kRim, kClear},
                          {kRim, kCore, kCore, kRim},
                          {kRim, kCore, kCore, kRim},
                          {kClear, kRim, kRim, kClear}};
  Image shell(kShellSize, kShellSize);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) shell.At(x, y) = rows[y][x];
  }
  return shell;
}

}  // namespace veltrach::pics
