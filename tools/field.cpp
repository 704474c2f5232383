// The battlefield: muted grass and earth, worn by old tank tracks and a few shell craters, so
// that the bright tanks and shells stand out on it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "art.h"
#include "noise.h"
#include "raster.h"

namespace veltrach::pics {
namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

constexpr Rgb kGrass{84, 96, 62};
constexpr Rgb kEarth{106, 95, 71};
constexpr Rgb kDust{122, 110, 86};

double SmoothStep(double low, double high, double v) {
  const double t = std::clamp((v - low) / (high - low), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

void Ground(Image& field) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double earth = SmoothStep(0.38, 0.62, Fbm(x, y, 170, 4, 11));
      Rgb c = Mix(kGrass, kEarth, earth);
      const double dust = SmoothStep(0.58, 0.70, Fbm(x + 911, y + 377, 95, 3, 23));
      c = Mix(c, kDust, 0.75 * dust);
      // Mottling and grain, so the ground never reads as a flat colour.
      c = c * (0.93 + 0.14 * Fbm(x, y, 22, 2, 37));
      c = c * (1.0 + 0.07 * (LatticeValue(x, y, 41) - 0.5));
      field.At(x, y) = c;
    }
  }
}

// Pairs of ruts as left by a tank whose tracks are about as far apart as the game's tanks.
void Tracks(Image& field, Rng& rng) {
  std::vector<double> wear(static_cast<size_t>(kWidth) * kHeight, 0.0);
  for (int path = 0; path < 6; ++path) {
    Vec2 at{rng.Range(60, kWidth - 60), rng.Range(60, kHeight - 60)};
    double angle = rng.Range(0, 2 * std::numbers::pi);
    const double length = rng.Range(260, 620);
    const double bend = rng.Range(0.002, 0.006);
    const double wave = rng.Range(70, 160);
    const double phase = rng.Range(0, 2 * std::numbers::pi);
    const double strength = rng.Range(0.55, 1.0);
    for (double s = 0; s < length; s += 0.5) {
      angle += 0.5 * bend * std::sin(s / wave + phase);
      const Vec2 ahead{std::cos(angle), std::sin(angle)};
      const Vec2 side{-ahead.y, ahead.x};
      at = at + ahead * 0.5;
      // Fade in and out at the ends, as tracks do where the ground hardens.
      const double ends = std::min({1.0, s / 60.0, (length - s) / 60.0});
      const bool link = s / 3.0 - std::floor(s / 3.0) < 0.4;
      const double mark = strength * ends * (link ? 1.0 : 0.6);
      for (double o = -16.5; o <= 16.5; o += 0.5) {
        if (std::fabs(o) < 9.0) continue;
        const Vec2 p = at + side * o;
        const int x = static_cast<int>(std::floor(p.x));
        const int y = static_cast<int>(std::floor(p.y));
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
        double& w = wear[static_cast<size_t>(y) * kWidth + x];
        w = std::max(w, mark);
      }
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double w = wear[static_cast<size_t>(y) * kWidth + x];
      if (w > 0) field.At(x, y) = Mix(field.At(x, y), field.At(x, y) * 0.82 + Rgb{6, 3, 0}, w);
    }
  }
}

void Craters(Image& field, Rng& rng) {
  for (int i = 0; i < 7; ++i) {
    const Vec2 centre{rng.Range(40, kWidth - 40), rng.Range(40, kHeight - 40)};
    const double radius = rng.Range(9, 20);
    const int reach = static_cast<int>(radius * 1.6) + 1;
    for (int y = static_cast<int>(centre.y) - reach; y <= static_cast<int>(centre.y) + reach; ++y) {
      for (int x = static_cast<int>(centre.x) - reach; x <= static_cast<int>(centre.x) + reach;
           ++x) {
        if (!field.Contains(x, y)) continue;
        const double d = Length(Vec2{x + 0.5, y + 0.5} - centre) / radius;
        Rgb& c = field.At(x, y);
        // Scorched hollow, then a raised rim lit from the top left, then thrown-out soil.
        if (d < 1.0) {
          const double light = Dot(Vec2{x + 0.5, y + 0.5} - centre, Vec2{0.6, 0.8}) / radius;
          c = Mix(c, Rgb{74, 68, 58}, 0.55 * (1 - d * d)) * (1.0 + 0.10 * light);
        } else if (d < 1.35) {
          const double rim = 1 - std::fabs(d - 1.12) / 0.23;
          c = Mix(c, kDust, 0.35 * std::max(0.0, rim));
        } else if (d < 1.6) {
          c = Mix(c, kDust, 0.15 * (1.6 - d) / 0.25);
        }
      }
    }
  }
}

// Pebbles and tufts of grass, scattered at random but the same every build.
void Specks(Image& field, Rng& rng) {
  for (int i = 0; i < 500; ++i) {
    const int x = static_cast<int>(rng.Range(0, kWidth - 2));
    const int y = static_cast<int>(rng.Range(0, kHeight - 2));
    const double shade = rng.Range(0.0, 1.0);
    field.At(x, y) = Mix(field.At(x, y), Rgb{152, 146, 130}, 0.35 + 0.3 * shade);
    field.At(x + 1, y + 1) = field.At(x + 1, y + 1) * 0.85;
  }
  for (int i = 0; i < 700; ++i) {
    const int x = static_cast<int>(rng.Range(1, kWidth - 2));
    const int y = static_cast<int>(rng.Range(3, kHeight - 1));
    const int lean = static_cast<int>(rng.Range(-1, 2));
    for (int k = 0; k < 3; ++k) {
      Rgb& c = field.At(x + (k == 2 ? lean : 0), y - k);
      c = Mix(c, Rgb{62, 80, 44}, 0.5);
    }
  }
}

// A faint survey grid and a bevelled frame where the tanks bounce off the edges.
void GridAndFrame(Image& field) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb& c = field.At(x, y);
      if (x % 100 == 0 || y % 100 == 0) c = c * 1.05;
      const int edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
      if (edge < 4) {
        c = c * 0.62;
      } else if (edge == 4) {
        c = c * 1.18;
      }
    }
  }
}

}  // namespace

Image DrawBattlefield() {
  Image field(kWidth, kHeight);
  Rng rng(0x7E1A7AC4ull);
  Ground(field);
  Tracks(field, rng);
  Craters(field, rng);
  Specks(field, rng);
  GridAndFrame(field);
  return field;
}

}  // namespace veltrach::pics
