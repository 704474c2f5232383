/*
 * Stands in for the display object the battle draws through: it takes the window full screen, sets
 * the mode, makes the flipping primary surface with its back buffer and the bitmap surfaces, and
 * shows frames. The calls must come in order: StartDirectDraw (cooperative level), SetVideoMode,
 * then InitSurfaces, since CreateSurface needs exclusive use and a mode size. Flip holds frames
 * apart with FramePacer when paced, and sends only the changed parts when it can.
 */
#include "display/moddx7.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "toolkit/platform.h"

namespace veltrach {

std::unique_ptr<DirectDraw7> dd;
int16_t ddready = 0;

// The first call after a restart sets the deadline to now and waits not at all. Each later call
// moves the deadline on by one frame and returns the time left until it. A frame that is late by
// up to kResyncMicros returns 0 but keeps the deadline, so the next frames come sooner and catch
// up. A frame that is later than that moves the deadline to now, so there is no burst of catch-up
// frames.
uint64_t FramePacer::SleepBefore(uint64_t now_micros) {
  if (!started_) {
    started_ = true;
    deadline_ = now_micros;
    return 0;
  }
  deadline_ += kFrameMicros;
  if (now_micros < deadline_) return deadline_ - now_micros;
  if (now_micros - deadline_ > kResyncMicros) deadline_ = now_micros;
  return 0;
}

void DirectDraw7::SetCooperativeLevel(tk::Form& window, int32_t flags) {
  if (flags == DDSCL_NORMAL) {
    tk::platform::LeaveFullScreen(window);
    window_ = nullptr;
    return;
  }
  const int32_t exclusive = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
  // Full screen with exclusive use is the only mode taken; ALLOWMODEX may come with it or not.
  if ((flags & ~DDSCL_ALLOWMODEX) != exclusive) {
    throw std::invalid_argument("unsupported cooperative level " + std::to_string(flags));
  }
  std::string error;
  if (!tk::platform::EnterFullScreen(window, error)) {
    // Kept so that later RequireExclusive errors can say why the screen was refused.
    refusal_ = error.empty() ? "the screen was refused" : error;
    throw std::runtime_error("cannot take the screen full screen: " + refusal_);
  }
  window_ = &window;
  refusal_.clear();
}

void DirectDraw7::RequireExclusive(const char* what) const {
  if (exclusive()) return;
  std::string reason =
      "cannot " + std::string(what) + ": the battle window does not hold the screen";
  if (!refusal_.empty()) reason += " (" + refusal_ + ")";
  throw std::runtime_error(reason);
}

void DirectDraw7::SetDisplayMode(int32_t width, int32_t height, int32_t bits_per_pixel,
                                 int32_t /*refresh_rate*/, int32_t /*flags*/) {
  RequireExclusive("set the display mode");
  std::string error;
  if (!tk::platform::SetDisplayMode(width, height, bits_per_pixel, error)) {
    throw std::runtime_error("cannot set the display mode " + std::to_string(width) + " x " +
                             std::to_string(height) + " x " + std::to_string(bits_per_pixel) +
                             ": " + error);
  }
  // CreateSurface sizes the primary surface from these, so it refuses to run before this call.
  mode_width_ = width;
  mode_height_ = height;
}

SurfacePtr DirectDraw7::CreateSurface(const DDSURFACEDESC2& desc) {
  RequireExclusive("create the primary surface");
  const int32_t primary = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  if ((desc.caps & primary) != primary || desc.backbuffercount != 1) {
    throw std::invalid_argument("only a flipping primary surface with one back buffer is made");
  }
  if (mode_width_ <= 0 || mode_height_ <= 0) {
    throw std::runtime_error("cannot create the primary surface before a display mode is set");
  }
  // Each new primary surface starts its pacing afresh, so a battle does not inherit a deadline
  // from the one before.
  pacer_.Restart();
  return std::make_unique<tk::Surface>(mode_width_, mode_height_);
}

SurfacePtr DirectDraw7::GetAttachedSurface(const tk::Surface& primary, const DDSCAPS2& caps) {
  if (caps.caps != DDSCAPS_BACKBUFFER) {
    throw std::invalid_argument("only the back buffer is attached to the primary surface");
  }
  return std::make_unique<tk::Surface>(primary.width(), primary.height());
}

SurfacePtr DirectDraw7::CreateSurfaceFromFile(const std::string& path, const DDSURFACEDESC2& desc) {
  auto surface = std::make_unique<tk::Surface>(tk::LoadBitmapFile(path));
  if (surface->width() != desc.width || surface->height() != desc.height) {
    throw std::runtime_error("bitmap " + path + " is " + std::to_string(surface->width()) + " x " +
                             std::to_string(surface->height()) + " pixels, not " +
                             std::to_string(desc.width) + " x " + std::to_string(desc.height));
  }
  return surface;
}

void DirectDraw7::Flip(tk::Surface& primary, tk::Surface& backbuffer, bool paced) {
  RequireExclusive("flip");
  // When paced, the pacer holds the frames apart, so the vertical sync is turned off; unpaced
  // frames wait for the vertical sync instead.
  tk::platform::SetVSync(!paced);
  if (paced) {
    const uint64_t wait = pacer_.SleepBefore(tk::platform::NowMicros());
    if (wait > 0) tk::platform::SleepMicros(wait);
  }
  // Read only: the back buffer keeps track of what was drawn onto it since the field went on.
  const tk::Surface& shown = backbuffer;
  // The primary surface holds the frame on the screen, unless something has drawn on it since;
  // the two frames then differ only where sprites were drawn onto either of them.
  const bool known = shown_version_ != 0 && primary.version() == shown_version_ &&
                     tk::Surface::Differences(primary, shown, changes_);
  tk::platform::Present(shown.pixels(), shown.width(), shown.height(), shown.pitch(),
                        known ? &changes_ : nullptr);
  // The version is taken before the swap, so the next Flip can check that the surface then in the
  // primary place still holds this frame unchanged.
  shown_version_ = shown.version();
  // The two surfaces trade contents, so the primary now holds the frame just shown and the back
  // buffer can be drawn again.
  std::swap(primary, backbuffer);
}

void StartDirectDraw(tk::Form& window) {
  // A nonzero ddready (-1) means the screen is already held. A failed try leaves ddready at 0, so
  // the next call builds a new object.
  if (ddready != 0) return;
  // Any failure here is quiet; the display mode set next reports why the screen is not ours.
  try {
    dd = std::make_unique<DirectDraw7>();
    dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX);
    ddready = -1;
  } catch (const std::exception&) {
  }
}

void EndDirectDraw(tk::Form& window) {
  if (dd != nullptr) {
    dd->SetCooperativeLevel(window, DDSCL_NORMAL);
  } else {
    tk::platform::LeaveFullScreen(window);
  }
  // Clearing ddready lets a later StartDirectDraw take the screen again.
  ddready = 0;
}

void SetVideoMode(int16_t width, int16_t height, uint8_t bits_per_pixel) {
  if (dd == nullptr) throw std::runtime_error("cannot set the display mode: no display object");
  dd->SetDisplayMode(width, height, bits_per_pixel, 0, 0);
}

void LoadSurfaceFromFile(SurfacePtr& surface, DDSURFACEDESC2& desc, const std::string& path,
                         int16_t width, int16_t height) {
  desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.caps = DDSCAPS_OFFSCREENPLAIN;
  desc.width = width;
  desc.height = height;
  if (dd == nullptr) throw std::runtime_error("cannot load " + path + ": no display object");
  surface = dd->CreateSurfaceFromFile(path, desc);
}

void SetSourceColourKey(tk::Surface& surface, DDCOLORKEY& key, int32_t low, int32_t high) {
  key.low = low;
  key.high = high;
  // Both ends must lie in the 16-bit screen format, 0 to 0xFFFF, with low no greater than high;
  // 0x10000, for example, is refused.
  if (low < 0 || high > 0xFFFF || low > high) {
    throw std::invalid_argument("colour key outside the 16-bit screen format");
  }
  surface.SetColourKey(static_cast<uint16_t>(low), static_cast<uint16_t>(high));
}

}  // namespace veltrach
