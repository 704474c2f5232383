/*
 * Writes an Image to disk as an uncompressed 24-bit BMP. The 14-byte file header and the 40-byte
 * info header are packed little-endian into one byte vector. The pixel rows follow from bottom to
 * top in blue, green, red order, each padded to a multiple of four bytes, and the whole buffer is
 * written at once.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace veltrach::pics {
namespace {

uint8_t Channel(double v) {
  // Rounds to the nearest value with halves going away from zero, then clamps, so 255.6 gives 255
  // and -3 gives 0.
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// BMP fields are little-endian, so the low byte comes first.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

void WriteBmp(const Image& image, const std::string& path) {
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  // For a width of 57, a row is 171 bytes, padded to 172. A width of 800 gives 2400 bytes, which
  // needs no padding.
  const uint32_t row_bytes = (width * 3 + 3) & ~3u;  // rows are padded to four bytes
  const uint32_t data_offset = 14 + 40;
  const uint32_t data_size = row_bytes * height;

  std::vector<uint8_t> out;
  out.reserve(data_offset + data_size);
  out.push_back('B');
  out.push_back('M');
  Put32(out, data_offset + data_size);
  Put32(out, 0);  // reserved
  Put32(out, data_offset);
  Put32(out, 40);  // BITMAPINFOHEADER
  Put32(out, width);
  Put32(out, height);  // positive: bottom row first
  Put16(out, 1);       // planes
  Put16(out, 24);      // bits per pixel
  Put32(out, 0);       // BI_RGB
  Put32(out, data_size);
  Put32(out, 3780);  // 96 dpi in pixels per metre
  Put32(out, 3780);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // important colours

  // Starting at the last row matches the positive height written in the header.
  for (int y = image.height() - 1; y >= 0; --y) {
    for (int x = 0; x < image.width(); ++x) {
      const Rgb& c = image.At(x, y);
      out.push_back(Channel(c.b));
      out.push_back(Channel(c.g));
      out.push_back(Channel(c.r));
    }
    for (uint32_t pad = width * 3; pad < row_bytes; ++pad) out.push_back(0);
  }

  // Any existing file is truncated, so a shorter image leaves no stale bytes behind.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot create " + path);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace veltrach::pics
