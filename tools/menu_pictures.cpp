// The menu's slot pictures: who drives a slot, readable at a glance on the grey dialog. Each has
// a background of its own so that it reads as a tile, not as a hole in the window.
#include <cmath>
#include <string_view>

#include "art.h"
#include "font.h"
#include "raster.h"

namespace veltrach::pics {
namespace {

constexpr int kSize = 57;
constexpr Rgb kInk{40, 42, 50};
// The drivers wear their tanks' colours: slot 1 red, slot 2 blue.
constexpr Rgb kPlayerOneShirt{222, 52, 42};
constexpr Rgb kPlayerTwoShirt{46, 98, 218};

// A raised tile: a vertical gradient with a light top-left edge and a dark bottom-right one.
Image Tile(Rgb top, Rgb bottom) {
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Rgb c = Mix(top, bottom, y / (kSize - 1.0));
      if (x == 0 || y == 0) c = c * 1.35;
      if (x == kSize - 1 || y == kSize - 1) c = c * 0.6;
      image.At(x, y) = c;
    }
  }
  return image;
}

// A shape with a dark rim of `rim` pixels inside its edge.
void PaintOutlined(Image& image, const Sdf& sdf, Rgb fill, double rim = 1.0) {
  Paint(image, sdf, [fill, rim](Vec2, double d) { return d > -rim ? kInk : fill; });
}

// Head and shoulders, centred at the top of the tile.
void Person(Image& image, Rgb shirt) {
  const Vec2 head{28.5, 10.5};
  auto shoulders = [](Vec2 p) {
    return std::max(SdBox(p, {28.5, 27.5}, {12.0, 9.0}, 7.0), p.y - 27.5);
  };
  PaintOutlined(image, shoulders, shirt);
  PaintOutlined(image, [head](Vec2 p) { return SdCircle(p, head, 6.5); }, {238, 204, 166});
  // A collar gap between head and shirt keeps the two shapes apart.
  Paint(image, [](Vec2 p) { return SdBox(p, {28.5, 18.6}, {3.0, 1.2}, 1.0); }, {238, 204, 166});
}

struct Key {
  double left, top;
};

// Three keys below and one above, the way arrow keys and W A S D sit under the fingers.
constexpr double kKeyWidth = 14;
constexpr double kKeyHeight = 12;
constexpr Key kKeys[4] = {{21.5, 30.0}, {5.5, 44.0}, {21.5, 44.0}, {37.5, 44.0}};  // up, l, d, r

void KeyCap(Image& image, const Key& k) {
  const Vec2 centre{k.left + kKeyWidth / 2, k.top + kKeyHeight / 2};
  const Vec2 half{kKeyWidth / 2, kKeyHeight / 2};
  const double face_bottom = k.top + kKeyHeight - 3.0;
  Paint(
      image, [=](Vec2 p) { return SdBox(p, centre, half, 2.5); },
      [=](Vec2 p, double d) {
        if (d > -1.0) return kInk;
        // The lower edge is the cap's side, in shade.
        return p.y > face_bottom ? Rgb{168, 172, 182} : Rgb{228, 230, 236};
      });
}

Vec2 FaceCentre(const Key& k) {
  return {k.left + kKeyWidth / 2, k.top + kKeyHeight / 2 - 1.0};
}

void Arrow(Image& image, const Key& k, Vec2 dir) {
  const Vec2 c = FaceCentre(k);
  const Vec2 side{-dir.y, dir.x};
  const Vec2 tip = c + dir * 3.2;
  const Vec2 a = c - dir * 2.4 + side * 3.6;
  const Vec2 b = c - dir * 2.4 - side * 3.6;
  // Rotating the up arrow keeps the corners in clockwise order.
  Paint(
      image,
      [=](Vec2 p) {
        return SdConvex(p, {tip, a, b});
      },
      kInk);
}

void Letter(Image& image, const Key& k, char letter) {
  const Vec2 c = FaceCentre(k);
  const int x = static_cast<int>(std::lround(c.x - kGlyphWidth / 2.0));
  const int y = static_cast<int>(std::lround(c.y - kGlyphHeight / 2.0));
  DrawText(image, x, y, std::string_view(&letter, 1), kInk);
}

// Each kind of driver has a tile colour of its own, so the set-up reads from across the room.
constexpr Rgb kArrowsTop{112, 76, 80};
constexpr Rgb kArrowsBottom{62, 40, 46};
constexpr Rgb kWasdTop{74, 90, 128};
constexpr Rgb kWasdBottom{40, 50, 78};
constexpr Rgb kComputerTop{76, 96, 90};
constexpr Rgb kComputerBottom{40, 54, 52};
constexpr Rgb kPadTop{118, 86, 138};
constexpr Rgb kPadBottom{62, 44, 80};

}  // namespace

Image DrawPersonOnArrows() {
  Image image = Tile(kArrowsTop, kArrowsBottom);
  Person(image, kPlayerOneShirt);
  for (const Key& k : kKeys) KeyCap(image, k);
  Arrow(image, kKeys[0], {0, -1});
  Arrow(image, kKeys[1], {-1, 0});
  Arrow(image, kKeys[2], {0, 1});
  Arrow(image, kKeys[3], {1, 0});
  return image;
}

Image DrawPersonOnWasd() {
  Image image = Tile(kWasdTop, kWasdBottom);
  Person(image, kPlayerTwoShirt);
  for (const Key& k : kKeys) KeyCap(image, k);
  Letter(image, kKeys[0], 'W');
  Letter(image, kKeys[1], 'A');
  Letter(image, kKeys[2], 'S');
  Letter(image, kKeys[3], 'D');
  return image;
}

Image DrawComputer() {
  Image image = Tile(kComputerTop, kComputerBottom);
  // Stand first, so the monitor sits on it.
  PaintOutlined(image,
                [](Vec2 p) {
                  return SdBox(p, {28.5, 44.5}, {4.0, 4.5}, 0.5);
                },
                {120, 126, 138});
  PaintOutlined(image,
                [](Vec2 p) {
                  return SdBox(p, {28.5, 50.0}, {13.0, 2.8}, 2.0);
                },
                {120, 126, 138});
  PaintOutlined(image,
                [](Vec2 p) {
                  return SdBox(p, {28.5, 23.5}, {24.0, 18.0}, 3.5);
                },
                {150, 156, 168});
  // The screen glows; faint scan lines say "display".
  Paint(
      image,
      [](Vec2 p) {
        return SdBox(p, {28.5, 22.5}, {19.5, 13.5}, 1.5);
      },
      [](Vec2 p, double d) {
        const Rgb glow{18, 74, 64};
        if (d > -1.0) return kInk;
        return static_cast<int>(p.y) % 2 == 0 ? glow * 1.15 : glow;
      });
  const std::string_view text = "CPU";
  const int width = TextWidth(text, 1);
  DrawText(image, (kSize - width) / 2, 16, text, {128, 255, 170});
  // A cursor under the text, as if the computer were thinking about its next move.
  for (int x = 0; x < kGlyphWidth; ++x) image.At((kSize - width) / 2 + x, 25) = {128, 255, 170};
  // Power light.
  Paint(image, [](Vec2 p) { return SdCircle(p, {46.0, 38.2}, 1.3); }, {90, 230, 110});
  return image;
}

Image DrawEmptySlot() {
  Image image = Tile({172, 172, 176}, {140, 140, 146});
  const Vec2 centre{28.5, 28.5};
  const Vec2 half{22.5, 22.5};
  // A dashed outline of the place where a tank would be.
  Paint(
      image, [=](Vec2 p) { return std::fabs(SdBox(p, centre, half, 5.0)) - 0.9; },
      [=](Vec2 p, double) {
        const Vec2 q = p - centre;
        const double along = std::fabs(q.x) > std::fabs(q.y) ? q.y : q.x;
        const double phase = (along + 100.0) / 6.0 - std::floor((along + 100.0) / 6.0);
        return phase < 0.55 ? Rgb{96, 96, 102} : Rgb{160, 160, 166};
      });
  // A grey cross: nobody plays here.
  Paint(image,
        [](Vec2 p) {
          return std::min(SdSegment(p, {19.5, 19.5}, {37.5, 37.5}, 2.8),
                          SdSegment(p, {37.5, 19.5}, {19.5, 37.5}, 2.8));
        },
        {104, 104, 110});
  return image;
}

Image DrawPersonOnPad(int number) {
  Image image = Tile(kPadTop, kPadBottom);
  // The pad's number, large and bright at the top: it is what tells the pads apart.
  const char digit = static_cast<char>('0' + number);
  DrawText(image, kPadNumberLeft, kPadNumberTop, std::string_view(&digit, 1), {255, 236, 140},
           kPadNumberScale);
  // The pad below it: a body with two grips, a d-pad on the left and four buttons on the right.
  PaintOutlined(image,
                [](Vec2 p) {
                  return std::min({SdBox(p, {28.5, 39.0}, {21.0, 7.5}, 6.0),
                                   SdCircle(p, {13.0, 45.5}, 7.0), SdCircle(p, {44.0, 45.5}, 7.0)});
                },
                {206, 208, 218});
  Paint(
      image,
      [](Vec2 p) {
        return std::min(SdBox(p, {15.5, 40.0}, {4.6, 1.6}, 0.5),
                        SdBox(p, {15.5, 40.0}, {1.6, 4.6}, 0.5));
      },
      kInk);
  struct Button {
    Vec2 centre;
    Rgb colour;
  };
  const Button buttons[] = {{{41.5, 43.5}, {58, 176, 74}},    // A, the fire button
                            {{45.5, 40.0}, {214, 60, 52}},    // B
                            {{37.5, 40.0}, {56, 110, 214}},   // X
                            {{41.5, 36.5}, {226, 190, 40}}};  // Y
  for (const Button& b : buttons) {
    PaintOutlined(
        image, [b](Vec2 p) { return SdCircle(p, b.centre, 2.3); }, b.colour, 0.8);
  }
  // Back and Start.
  for (double x : {25.0, 32.0}) {
    Paint(
        image,
        [x](Vec2 p) {
          return SdBox(p, {x, 36.5}, {1.8, 0.9}, 0.8);
        },
        kInk);
  }
  return image;
}

}  // namespace veltrach::pics
