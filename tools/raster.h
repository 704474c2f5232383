// Shapes as signed distance functions (negative inside, in pixels) and a supersampling painter,
// so that every edge is anti-aliased the same way whatever the shape or its rotation.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "image.h"

namespace veltrach::pics {

struct Vec2 {
  double x = 0, y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, double f) {
  return {a.x * f, a.y * f};
}
inline double Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
inline double Length(Vec2 a) {
  return std::hypot(a.x, a.y);
}

inline double SdCircle(Vec2 p, Vec2 centre, double radius) {
  return Length(p - centre) - radius;
}

// A rectangle of half-size `half` around `centre` with corners rounded by `round`.
inline double SdBox(Vec2 p, Vec2 centre, Vec2 half, double round = 0) {
  const double qx = std::fabs(p.x - centre.x) - half.x + round;
  const double qy = std::fabs(p.y - centre.y) - half.y + round;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - round;
}

// A line from a to b with round ends, `radius` thick on each side.
inline double SdSegment(Vec2 p, Vec2 a, Vec2 b, double radius) {
  const Vec2 pa = p - a;
  const Vec2 ba = b - a;
  const double h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0, 1.0);
  return Length(pa - ba * h) - radius;
}

// A convex polygon with its corners in clockwise order on screen (y down). Exact inside; outside
// near a corner it underestimates slightly, which is harmless for edge smoothing.
inline double SdConvex(Vec2 p, std::initializer_list<Vec2> corners) {
  double d = -1e9;
  const Vec2* prev = std::prev(corners.end());
  for (const Vec2& c : corners) {
    const Vec2 edge = c - *prev;
    const Vec2 outward = Vec2{edge.y, -edge.x} * (1.0 / Length(edge));
    d = std::max(d, Dot(p - *prev, outward));
    prev = &c;
  }
  return d;
}

using Sdf = std::function<double(Vec2)>;
// Colour of a shape at a point; `d` is the shape's distance there (negative, inside).
using Shader = std::function<Rgb(Vec2, double d)>;

// Samples per pixel along each axis.
constexpr int kSuper = 4;

// Paints a shape onto an opaque image: each pixel takes the mean colour of its covered samples,
// blended with what is there by the covered fraction. Pixel (x, y) spans [x, x+1) × [y, y+1).
inline void Paint(Image& image, const Sdf& sdf, const Shader& shade) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Skip pixels that the shape cannot reach.
      if (sdf({x + 0.5, y + 0.5}) > 1.0) continue;
      Rgb sum;
      int hits = 0;
      for (int j = 0; j < kSuper; ++j) {
        for (int i = 0; i < kSuper; ++i) {
          const Vec2 p{x + (i + 0.5) / kSuper, y + (j + 0.5) / kSuper};
          const double d = sdf(p);
          if (d < 0) {
            sum = sum + shade(p, d);
            ++hits;
          }
        }
      }
      if (hits == 0) continue;
      const double coverage = static_cast<double>(hits) / (kSuper * kSuper);
      image.At(x, y) = Mix(image.At(x, y), sum * (1.0 / hits), coverage);
    }
  }
}

inline void Paint(Image& image, const Sdf& sdf, Rgb colour) {
  Paint(image, sdf, [colour](Vec2, double) { return colour; });
}

}  // namespace veltrach::pics
