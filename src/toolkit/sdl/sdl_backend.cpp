// Start-up, clock, input and the message box of the SDL backend.
#include "toolkit/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "toolkit/keys.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

bool video_ready = false;
bool ttf_ready = false;

// Shift 1, Ctrl 2, Alt 4, as key handlers expect them.
int16_t ShiftState(uint16_t mod) {
  int16_t shift = 0;
  if ((mod & KMOD_SHIFT) != 0) shift |= 1;
  if ((mod & KMOD_CTRL) != 0) shift |= 2;
  if ((mod & KMOD_ALT) != 0) shift |= 4;
  return shift;
}

// Turns one SDL event into an event of ours; false for the ones nobody listens to.
bool Translate(const SDL_Event& in, Event& out) {
  switch (in.type) {
    case SDL_QUIT:
      out = Event{};
      out.type = EventType::Quit;
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int16_t key = VirtualKeyFromScancode(in.key.keysym.scancode);
      if (key == 0) return false;
      out = Event{};
      out.type = in.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      out.key = key;
      out.shift = ShiftState(in.key.keysym.mod);
      // Keys belong to whichever window previews them, so one from a window that is gone still
      // counts; the name of the window is only a hint.
      const Window* w = FindWindow(in.key.windowID);
      out.window = w != nullptr ? w->form->hWnd() : 0;
      return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (in.button.button != SDL_BUTTON_LEFT) return false;
      Window* w = FindWindow(in.button.windowID);
      if (w == nullptr || w->full_screen || !w->form->Visible()) return false;
      w->pressed = w->form->HitTest(in.button.x, in.button.y);
      if (w->pressed != nullptr) w->dirty = true;
      return false;
    }
    case SDL_MOUSEBUTTONUP: {
      if (in.button.button != SDL_BUTTON_LEFT) return false;
      Window* w = FindWindow(in.button.windowID);
      if (w == nullptr) return false;
      const Control* pressed = w->pressed;
      w->pressed = nullptr;
      if (pressed == nullptr) return false;
      w->dirty = true;
      // A desktop button clicks when the button is let go over the control it went down on.
      if (!w->form->Visible() || w->form->HitTest(in.button.x, in.button.y) != pressed) {
        return false;
      }
      out = Event{};
      out.type = EventType::Click;
      out.window = w->form->hWnd();
      out.x = in.button.x;
      out.y = in.button.y;
      return true;
    }
    case SDL_WINDOWEVENT: {
      Window* w = FindWindow(in.window.windowID);
      if (w == nullptr) return false;
      switch (in.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          w->dirty = true;
          return false;
        case SDL_WINDOWEVENT_CLOSE:
          out = Event{};
          out.type = EventType::Quit;
          out.window = w->form->hWnd();
          return true;
        default:
          return false;
      }
    }
    default:
      return TranslatePad(in, out);
  }
}

}  // namespace

bool Init(std::string& error) {
  if (video_ready && ttf_ready) return true;
  if (!video_ready) {
    // A message box or another program taking the focus must not minimise the battle.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Only drivers that show something on a screen: SDL would otherwise fall back to drawing
    // off screen, and the game would run unseen. SDL_VIDEODRIVER still picks any driver.
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen) {
      // Wayland is only tried where it runs, since its library complains on standard error.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland != nullptr ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (chosen) {
        error = SDL_GetError();
      } else if (x11 != nullptr && *x11 != '\0') {
        error = std::string("no X server answers at DISPLAY=") + x11;
      } else if (wayland == nullptr) {
        error = "DISPLAY is not set";
      } else {
        error = SDL_GetError();
      }
      return false;
    }
    video_ready = true;
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) sdl::KeepGoingOnXErrors();
    // Keys are all the game reads; no text input or input method is wanted.
    SDL_StopTextInput();
  }
  if (!ttf_ready) {
    if (TTF_Init() != 0) {
      error = std::string("cannot start the font engine: ") + TTF_GetError();
      return false;
    }
    ttf_ready = true;
  }
  InitPads();
  return true;
}

void Shutdown() {
  ClosePads();
  DestroyAllWindows();
  CloseFonts();
  if (ttf_ready) TTF_Quit();
  ttf_ready = false;
  if (video_ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ready = false;
  SDL_Quit();
}

void EnsureVideo() {
  std::string error;
  if (!Init(error)) throw std::runtime_error("cannot open the display (" + error + ")");
}

}  // namespace tk::sdl

namespace tk::platform {

uint64_t NowMicros() {
  static const uint64_t start = SDL_GetPerformanceCounter();
  static const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t ticks = SDL_GetPerformanceCounter() - start;
  // Split so that the product cannot overflow however long the program runs.
  return ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency;
}

void SleepMicros(uint64_t micros) {
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

void WaitForEvents(uint64_t timeout_micros) {
  sdl::EnsureVideo();
  sdl::PaintDirtyWindows();
  // Round up: waking a little late is harmless, waking early only spins the idle loop.
  const auto ms = static_cast<int>(std::min<uint64_t>((timeout_micros + 999) / 1000, 1000000));
  if (ms <= 0) return;
  // With no event to fill in, the event stays queued for PollEvent.
  SDL_WaitEventTimeout(nullptr, ms);
}

bool PollEvent(Event& event) {
  sdl::EnsureVideo();
  SDL_Event in;
  while (SDL_PollEvent(&in) != 0) {
    if (sdl::Translate(in, event)) return true;
  }
  // Everything pending is handled: bring the windows up to date before the caller moves on.
  sdl::PaintDirtyWindows();
  return false;
}

int ScreenWidth() {
  sdl::EnsureVideo();
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 800;
  return mode.w;
}

int ScreenHeight() {
  sdl::EnsureVideo();
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 600;
  return mode.h;
}

void ShowMessageBox(const std::string& text, const std::string& title) {
  // Works with or without video started; when there is no display at all there is nobody to
  // show it to, and the caller has written the message to standard error as well.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr);
  // The box may have covered our windows.
  sdl::MarkAllDirty();
}

std::string ProgramFolder() {
  static const std::string folder = [] {
    char* base = SDL_GetBasePath();
    if (base == nullptr) return std::string("./");
    std::string path(base);
    SDL_free(base);
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }();
  return folder;
}

}  // namespace tk::platform
