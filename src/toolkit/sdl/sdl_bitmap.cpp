// BMP files are decoded by SDL's reader, which handles every common depth and needs no video;
// the result is converted to the 16-bit 5-6-5 format the game draws in.
#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "toolkit/files.h"
#include "toolkit/surface.h"

namespace tk {
namespace {

// A header may claim any size, and SDL's reader allocates the whole picture before it reads a
// pixel, so a corrupt file could ask for gigabytes. The game's largest bitmap is 2086 x 464.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{4096} * 4096;

// The largest file such a picture can take: 32 bits a pixel, and room for headers and palette.
constexpr int64_t kMaxFileBytes = kMaxPixels * 4 + 65536;

// Refuses data that is not a BMP file, or a bitmap whose header claims more than the limits
// above; leaves `rw` at its start.
void RefuseHugeBitmap(SDL_RWops* rw, const std::string& what) {
  uint8_t h[26];
  const size_t got = SDL_RWread(rw, h, 1, sizeof h);
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  if (got < 2 || h[0] != 'B' || h[1] != 'M') {
    SDL_RWclose(rw);
    const bool png = got >= 4 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G';
    throw std::runtime_error("cannot read bitmap " + what + ": " +
                             (png ? "it is a PNG picture, not a BMP file"
                                  : "it is not a BMP file (it does not begin with \"BM\")"));
  }
  // A field cut off by the end of the data reads as 0, as it does for the reader.
  auto le = [&](size_t at, size_t bytes) {
    uint32_t v = 0;
    if (at + bytes > got) return v;
    for (size_t i = bytes; i-- > 0;) v = (v << 8) | h[at + i];
    return v;
  };
  int64_t width = 0;
  int64_t height = 0;
  if (le(14, 4) == 12) {  // the old core header has 16-bit sizes
    width = le(18, 2);
    height = le(20, 2);
  } else {
    width = static_cast<int32_t>(le(18, 4));
    height = std::llabs(static_cast<int32_t>(le(22, 4)));  // negative: stored top row first
  }
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    SDL_RWclose(rw);
    throw std::runtime_error("cannot read bitmap " + what + ": it claims to be " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels, far larger than any picture of the game");
  }
}

Surface Convert(SDL_Surface* loaded, const std::string& what) {
  if (loaded == nullptr) {
    throw std::runtime_error("cannot read bitmap " + what + ": " + SDL_GetError());
  }
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB565, 0);
  SDL_FreeSurface(loaded);
  if (converted == nullptr) {
    throw std::runtime_error("cannot convert bitmap " + what + ": " + SDL_GetError());
  }
  Surface out(converted->w, converted->h);
  SDL_LockSurface(converted);
  for (int y = 0; y < converted->h; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(
        static_cast<const uint8_t*>(converted->pixels) + static_cast<size_t>(y) * converted->pitch);
    for (int x = 0; x < converted->w; ++x) out.Set(x, y, row[x]);
  }
  SDL_UnlockSurface(converted);
  SDL_FreeSurface(converted);
  return out;
}

}  // namespace

Surface LoadBitmapFile(const std::string& path) {
  // Read here rather than by SDL, so that what is wrong with the file can be said plainly, and a
  // named pipe or a device in its place is refused instead of waited on.
  std::string bytes;
  const FileRead read = ReadSmallFile(path, static_cast<size_t>(kMaxFileBytes), bytes);
  if (read.status != FileRead::Read) throw std::runtime_error("bitmap " + path + " " + read.why);
  return LoadBitmapMemory(bytes.data(), bytes.size(), path);
}

Surface LoadBitmapMemory(const void* data, size_t size, const std::string& what) {
  if (size == 0) throw std::runtime_error("cannot read bitmap " + what + ": it is empty");
  if (size > static_cast<size_t>(kMaxFileBytes)) {
    throw std::runtime_error("cannot read bitmap " + what + ": it is " + std::to_string(size) +
                             " bytes, far larger than any picture of the game");
  }
  SDL_RWops* mem = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (mem == nullptr)
    throw std::runtime_error("cannot read bitmap " + what + ": " + SDL_GetError());
  RefuseHugeBitmap(mem, what);
  return Convert(SDL_LoadBMP_RW(mem, 1), what);
}

}  // namespace tk
