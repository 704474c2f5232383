/*
 * Encodes an Image plus one alpha coverage per pixel as an 8-bit RGBA PNG file. WritePng builds
 * unfiltered scanlines, deflates them in one zlib call, then wraps the header, pixel data and end
 * marker as chunks through Chunk before writing all bytes at once. Channel and PutBig32 turn
 * values into bytes.
 */
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace veltrach::pics {
namespace {

// Rounds to nearest, then clamps, so 255.6 gives 255 and -0.4 gives 0.
uint8_t Channel(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Most significant byte first, as PNG requires: 300 gives 00 00 01 2C.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void Chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data only, not the length already written, so the offset is taken
  // here.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

void WritePng(const Image& image, const std::vector<double>& alpha, const std::string& path) {
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  // Checked before any work, since the row loop indexes alpha by y * width + x.
  if (alpha.size() != static_cast<size_t>(width) * height) {
    throw std::runtime_error("cannot write " + path + ": alpha does not match the image");
  }
  // Each row: filter type 0 (none), then R, G, B, A.
  std::vector<uint8_t> raw;
  // One filter byte plus four per pixel: width 32 gives 129 bytes per row.
  raw.reserve(static_cast<size_t>(height) * (1 + 4 * static_cast<size_t>(width)));
  for (int y = 0; y < image.height(); ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width(); ++x) {
      const Rgb& c = image.At(x, y);
      const double a = alpha[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
      raw.insert(raw.end(), {Channel(c.r), Channel(c.g), Channel(c.b), Channel(a * 255.0)});
    }
  }
  // compressBound is the worst case; compress2 lowers packed_size to the real length, hence the
  // resize.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress " + path);
  }
  packed.resize(packed_size);

  std::vector<uint8_t> header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, plain
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});

  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open or write leaves the stream false, so one check covers both.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace veltrach::pics
