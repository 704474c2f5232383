// The art tool's canvas: colours kept as doubles while drawing, rounded once when written out as
// a 24-bit BMP.
#pragma once

#include <string>
#include <vector>

namespace veltrach::pics {

// 0..255 per channel; values outside are clamped when the image is written.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, double f) {
  return {a.r * f, a.g * f, a.b * f};
}
inline Rgb Mix(Rgb a, Rgb b, double t) {
  return a * (1.0 - t) + b * t;
}

class Image {
 public:
  Image(int width, int height, Rgb fill = {}) : width_(width), height_(height) {
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Rgb& At(int x, int y) { return pixels_[Index(x, y)]; }
  const Rgb& At(int x, int y) const { return pixels_[Index(x, y)]; }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

// Writes an uncompressed bottom-up 24-bit BMP. Throws std::runtime_error naming the file.
void WriteBmp(const Image& image, const std::string& path);

}  // namespace veltrach::pics
