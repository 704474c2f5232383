// The full-screen display of a battle, shaped like the DirectDraw 7 calls the game was designed
// around: an object that takes the window's screen, a display mode, surfaces loaded from bitmaps,
// source colour keys and a page flip. Underneath are RGB565 surfaces and the platform backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/surface.h"
#include "toolkit/toolkit.h"

namespace veltrach {

// Cooperative levels.
constexpr int32_t DDSCL_FULLSCREEN = 1;
constexpr int32_t DDSCL_NORMAL = 8;
constexpr int32_t DDSCL_EXCLUSIVE = 16;
constexpr int32_t DDSCL_ALLOWMODEX = 64;
// Surface description flags and capabilities.
constexpr int32_t DDSD_CAPS = 1;
constexpr int32_t DDSD_HEIGHT = 2;
constexpr int32_t DDSD_WIDTH = 4;
constexpr int32_t DDSD_BACKBUFFERCOUNT = 32;
constexpr int32_t DDSCAPS_BACKBUFFER = 4;
constexpr int32_t DDSCAPS_COMPLEX = 8;
constexpr int32_t DDSCAPS_FLIP = 16;
constexpr int32_t DDSCAPS_OFFSCREENPLAIN = 64;
constexpr int32_t DDSCAPS_PRIMARYSURFACE = 512;
constexpr int32_t DDCKEY_SRCBLT = 8;
constexpr int32_t DDFLIP_WAIT = 1;

struct DDSURFACEDESC2 {
  int32_t flags = 0;
  int32_t caps = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t backbuffercount = 0;
};

struct DDSCAPS2 {
  int32_t caps = 0;
};

struct DDCOLORKEY {
  int32_t low = 0;
  int32_t high = 0;
};

using SurfacePtr = std::unique_ptr<tk::Surface>;

// Keeps frames 1/60 s apart on a steady schedule. Given the clock just before a flip, it says
// how long to sleep first. A flip that comes far too late starts the schedule afresh instead of
// letting the frames after it rush to catch up.
class FramePacer {
 public:
  static constexpr uint64_t kFrameMicros = 16667;
  static constexpr uint64_t kResyncMicros = 2 * kFrameMicros;

  uint64_t SleepBefore(uint64_t now_micros);
  void Restart() { started_ = false; }

 private:
  bool started_ = false;
  uint64_t deadline_ = 0;
};

// The display object of one battle.
class DirectDraw7 {
 public:
  // DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE (with or without DDSCL_ALLOWMODEX) takes the whole screen
  // for the window; DDSCL_NORMAL gives it back. A refusal throws std::runtime_error.
  void SetCooperativeLevel(tk::Form& window, int32_t flags);
  // Needs the screen taken; a mode the display refuses throws.
  void SetDisplayMode(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t refresh_rate,
                      int32_t flags);
  // The visible surface of the flipping chain, in the size of the display mode.
  SurfacePtr CreateSurface(const DDSURFACEDESC2& desc);
  // The back buffer attached to the primary surface.
  SurfacePtr GetAttachedSurface(const tk::Surface& primary, const DDSCAPS2& caps);
  // An off-screen surface holding a bitmap; the file must have exactly the size asked for.
  SurfacePtr CreateSurfaceFromFile(const std::string& path, const DDSURFACEDESC2& desc);
  // Shows the back buffer and swaps it with the primary surface. With `paced`, waits first so
  // that frames come 1/60 s apart whatever the screen's refresh rate.
  void Flip(tk::Surface& primary, tk::Surface& backbuffer, bool paced);

  bool exclusive() const { return window_ != nullptr; }
  // Why the screen could not be taken, when it could not.
  const std::string& refusal() const { return refusal_; }

 private:
  void RequireExclusive(const char* what) const;

  tk::Form* window_ = nullptr;
  std::string refusal_;
  int32_t mode_width_ = 0;
  int32_t mode_height_ = 0;
  FramePacer pacer_;
  // The pixels the screen was last given (a surface's version; 0 before the first flip), and
  // where the next frame differs from them.
  uint64_t shown_version_ = 0;
  std::vector<tk::Rect> changes_;
};

// Made afresh by each StartDirectDraw that gets past its guard; held until the next one.
extern std::unique_ptr<DirectDraw7> dd;
// -1 while the battle window holds the screen, 0 otherwise.
extern int16_t ddready;

// Takes the window's screen, unless that is already done. It raises no error: when the screen
// cannot be taken, `ddready` stays 0 and the display mode that follows refuses with the reason.
void StartDirectDraw(tk::Form& window);
// Gives the screen back. Safe to call when it was never taken.
void EndDirectDraw(tk::Form& window);
void SetVideoMode(int16_t width, int16_t height, uint8_t bits_per_pixel);
void LoadSurfaceFromFile(SurfacePtr& surface, DDSURFACEDESC2& desc, const std::string& path,
                         int16_t width, int16_t height);
void SetSourceColourKey(tk::Surface& surface, DDCOLORKEY& key, int32_t low, int32_t high);

}  // namespace veltrach
