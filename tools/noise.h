// Fixed-seed randomness for the art, so every build draws the same bytes.
#pragma once

#include <cmath>
#include <cstdint>

namespace veltrach::pics {

// SplitMix64: small, fast and good enough for scattering stones and patches.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double low, double high) { return low + (high - low) * Unit(); }

 private:
  uint64_t state_;
};

// A value in [0, 1) fixed for each lattice point and seed.
inline double LatticeValue(int64_t x, int64_t y, uint64_t seed) {
  Rng rng(seed ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
          (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full));
  return rng.Unit();
}

// Smoothly interpolated lattice noise in [0, 1); one lattice cell is `scale` pixels wide.
inline double ValueNoise(double x, double y, double scale, uint64_t seed) {
  const double fx = x / scale;
  const double fy = y / scale;
  const double x0 = std::floor(fx);
  const double y0 = std::floor(fy);
  const auto ix = static_cast<int64_t>(x0);
  const auto iy = static_cast<int64_t>(y0);
  auto smooth = [](double t) { return t * t * (3 - 2 * t); };
  const double tx = smooth(fx - x0);
  const double ty = smooth(fy - y0);
  const double a = LatticeValue(ix, iy, seed);
  const double b = LatticeValue(ix + 1, iy, seed);
  const double c = LatticeValue(ix, iy + 1, seed);
  const double d = LatticeValue(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Several octaves of lattice noise, each half the size and half the weight; result in [0, 1).
inline double Fbm(double x, double y, double scale, int octaves, uint64_t seed) {
  double sum = 0, weight = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * ValueNoise(x, y, scale, seed + static_cast<uint64_t>(i) * 7919);
    total += weight;
    weight *= 0.5;
    scale *= 0.5;
  }
  return sum / total;
}

}  // namespace veltrach::pics
