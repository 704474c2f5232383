// The cheaper way for a frame to reach the screen where no GPU draws it: widened to 32 bits (and
// scaled, on a larger screen) by our own loop straight into the window's pixels (X11 shared
// memory), instead of a streaming texture that a processor-bound renderer converts, scales and
// composes every frame. The picture is the same to the bit: the widening is SDL's own
// (toolkit/pixels.h). Where GL itself runs on the processor, windows get SDL's software
// renderer instead of it.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/pixels.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

// The GL implementation's own name, where the renderer draws with GL; empty otherwise.
std::string GlRendererName() {
  if (SDL_GL_GetCurrentContext() == nullptr) return {};
  using GetString = const unsigned char*(SDLCALL*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return {};
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string(kGlRenderer);
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

bool DrawsOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || SDL_strcmp(info.name, "software") == 0) {
    return true;
  }
  if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;
  // Mesa's processor rasterisers call themselves so.
  const std::string gl = GlRendererName();
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (gl.find(soft) != std::string::npos) return true;
  }
  return false;
}

int SoftwareDriver() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcmp(info.name, "software") == 0) return i;
  }
  return -1;
}

bool IsXrgb8888(const SDL_Surface& s) {
  return s.format->format == SDL_PIXELFORMAT_RGB888 || s.format->format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

SDL_Renderer* CreateRenderer(SDL_Window* window, bool& vsync) {
  // GL drawn by the processor (Mesa's llvmpipe) does nothing SDL's software renderer cannot,
  // and its drawing threads crash when another program destroys the window under them. Once
  // the first window has shown that GL is such, later windows skip it. A renderer the player
  // chose (SDL_RENDER_DRIVER) is left alone.
  static bool gl_on_processor = false;
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (!gl_on_processor || chosen) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    vsync = renderer != nullptr;
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr || chosen || !DrawsOnTheProcessor(renderer)) return renderer;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && SDL_strcmp(info.name, "software") == 0) {
      return renderer;
    }
    gl_on_processor = true;
    SDL_DestroyRenderer(renderer);
  }
  // Frames are paced by our own clock where the renderer does not wait for the refresh.
  vsync = false;
  return SDL_CreateRenderer(window, SoftwareDriver(), 0);
}

bool ChooseSurfacePath(const Window& w) {
  const char* forced = SDL_getenv("VELTRACH_PRESENT");
  if (forced != nullptr && SDL_strcmp(forced, "renderer") == 0) return false;
  if (forced != nullptr && SDL_strcmp(forced, "surface") == 0) return true;
  return DrawsOnTheProcessor(w.renderer);
}

namespace {

// For the end-to-end check that the screen shows each frame exactly
// (tests/e2e/screen_exact_test.sh): with VELTRACH_SCREEN_LOG naming a file, a frame through the
// window's pixels appends "sending" before any of it goes to the X server and, once the server
// has all of it, "shown WIDTH HEIGHT DIGEST whole|part": DIGEST is FNV-1a (64 bits, one step a
// pixel over 0xRRGGBB) of the whole frame converted at the window's size, row by row, which is
// what the window must show now. Anything else that draws in the window appends why.
FILE* ScreenLog() {
  static FILE* log = [] {
    const char* path = SDL_getenv("VELTRACH_SCREEN_LOG");
    FILE* file = path != nullptr && *path != 0 ? std::fopen(path, "a") : nullptr;
    if (file != nullptr) std::setvbuf(file, nullptr, _IOLBF, 0);
    return file;
  }();
  return log;
}

void LogShown(const uint16_t* pixels, int width, int height, int pitch, int area_width,
              int area_height, bool whole) {
  FILE* log = ScreenLog();
  if (log == nullptr) return;
  thread_local std::vector<uint32_t> expected;
  expected.resize(static_cast<size_t>(area_width) * static_cast<size_t>(area_height));
  ScaleRgb565(pixels, width, height, pitch, expected.data(), area_width, area_height, area_width);
  uint64_t digest = 14695981039346656037ULL;
  for (const uint32_t p : expected) digest = (digest ^ (p & 0xFFFFFFU)) * 1099511628211ULL;
  std::fprintf(log, "shown %d %d %016llx %s\n", area_width, area_height,
               static_cast<unsigned long long>(digest), whole ? "whole" : "part");
}

}  // namespace

void ForgetPicture(Window& w, const char* why) {
  w.pixels.Forget();
  if (FILE* log = ScreenLog()) std::fprintf(log, "%s\n", why);
}

int SDLCALL WatchWindowEvents(void* /*unused*/, SDL_Event* event) {
  if (event->type != SDL_WINDOWEVENT) return 0;
  switch (event->window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The X server keeps no copy of a window's pixels: what was covered, moved or resized
      // has to be sent again, and a new size means new window pixels altogether.
      if (Window* w = FindWindow(event->window.windowID)) ForgetPicture(*w, "exposed");
      return 0;
    default:
      return 0;
  }
}

bool PresentThroughWindowSurface(Window& w, const uint16_t* pixels, int width, int height,
                                 int pitch, const std::vector<Rect>* changed) {
  // Our own image shared with the X server where it can be had (no wait for the server after
  // each frame), else SDL's window surface.
  int area_width = 0;
  int area_height = 0;
  SDL_GetWindowSizeInPixels(w.window, &area_width, &area_height);
  uint32_t* area = nullptr;
  int area_pitch = 0;
  bool made = false;
  SDL_Surface* screen = nullptr;
  const bool shared =
      FitSharedImage(w.shared, w.window, area_width, area_height, area, area_pitch, made);
  if (!shared) {
    screen = SDL_GetWindowSurface(w.window);
    // No window pixels on this video driver, or not 32-bit xRGB: the renderer it is, for good.
    if (screen == nullptr || !IsXrgb8888(*screen)) {
      w.surface_path = false;
      return false;
    }
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return false;
    area = static_cast<uint32_t*>(screen->pixels);
    area_width = screen->w;
    area_height = screen->h;
    area_pitch = screen->pitch / 4;
  }
  if (made || w.last_shared != static_cast<int>(shared)) {
    ForgetPicture(w, shared ? "shared pixels" : "window surface");
    w.last_shared = static_cast<int>(shared);
  }
  FILE* log = ScreenLog();
  if (shared) AwaitSharedImage(*w.shared);
  if (log != nullptr) std::fprintf(log, "sending\n");
  // A larger screen, or a window at twice the size, gets the frame scaled as the renderer's
  // logical size would: the same shape, bars around it.
  const std::vector<PixelRect>& written = w.pixels.Show(pixels, width, height, pitch, changed, area,
                                                        area_width, area_height, area_pitch);
  if (screen != nullptr && SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  w.update_rects.clear();
  for (const PixelRect& r : written) w.update_rects.push_back({r.x, r.y, r.width, r.height});
  const int count = static_cast<int>(w.update_rects.size());
  if (shared) {
    // The screen log tells what the window shows once the server has it: only then is there a
    // wait.
    SendSharedImage(*w.shared, w.update_rects.data(), count, log != nullptr);
  } else {
    const int status = w.pixels.whole() ? SDL_UpdateWindowSurface(w.window)
                       : count > 0
                           ? SDL_UpdateWindowSurfaceRects(w.window, w.update_rects.data(), count)
                           : 0;
    if (status != 0) {
      // What reached the screen is not known.
      ForgetPicture(w, "failed");
      return false;
    }
  }
  LogShown(pixels, width, height, pitch, area_width, area_height, w.pixels.whole());
  return true;
}

void NotePath(Window& w, bool through_surface) {
  const int path = through_surface ? 1 : 0;
  if (w.last_path == path) return;
  w.last_path = path;
  if (SDL_getenv("VELTRACH_PRESENT") == nullptr) return;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(w.renderer, &info);
  std::fprintf(stderr, "veltrach: frames go through %s\n",
               through_surface ? "the window's pixels" : info.name);
}

void LimitFrameRate(Window& w, bool waits_for_refresh) {
  if (!w.want_vsync || waits_for_refresh) {
    w.next_frame_micros = 0;
    return;
  }
  SDL_DisplayMode mode{};
  int hz = 60;
  if (SDL_GetWindowDisplayMode(w.window, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  const uint64_t period = 1000000 / static_cast<uint64_t>(hz);
  const uint64_t now = platform::NowMicros();
  // A frame far behind its slot starts the schedule afresh rather than rushing to catch up.
  if (w.next_frame_micros == 0 || now > w.next_frame_micros + 2 * period) {
    w.next_frame_micros = now;
  } else if (now < w.next_frame_micros) {
    platform::SleepMicros(w.next_frame_micros - now);
  }
  w.next_frame_micros += period;
}

}  // namespace tk::sdl
