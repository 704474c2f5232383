// BMP files are decoded by SDL's reader, which handles every common depth and needs no video;
// the result is converted to the 16-bit 5-6-5 format the game draws in.
#include <SDL.h>

#include <stdexcept>

#include "display/surface.h"

namespace display {
namespace {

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
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr)
    throw std::runtime_error("cannot open bitmap " + path + ": " + SDL_GetError());
  return Convert(SDL_LoadBMP_RW(file, 1), path);
}

Surface LoadBitmapMemory(const void* data, size_t size, const std::string& what) {
  SDL_RWops* mem = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (mem == nullptr)
    throw std::runtime_error("cannot read bitmap " + what + ": " + SDL_GetError());
  return Convert(SDL_LoadBMP_RW(mem, 1), what);
}

}  // namespace display
