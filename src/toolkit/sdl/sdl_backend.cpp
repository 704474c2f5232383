// Start-up, clock, input and the message box of the SDL backend.
#include "toolkit/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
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

// Alt+Enter and F11 switch between full screen and a window.
bool IsWindowKey(const SDL_Keysym& key) {
  if (key.scancode == SDL_SCANCODE_F11) return true;
  const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
  return enter && (key.mod & KMOD_ALT) != 0;
}

// Turns one SDL event into an event of ours; false for the ones nobody listens to.
bool Translate(const SDL_Event& in, Event& out) {
  const bool held_from_before = KeyDownHeldFromBefore(in);
  switch (in.type) {
    case SDL_QUIT:
      // SDL's handlers turn SIGTERM and SIGINT into this; it is remembered so that every later
      // poll, and any message box, hears it too.
      quit_requested = true;
      out = Event{};
      out.type = EventType::Quit;
      return true;
    case SDL_SYSWMEVENT: {
      // Another program destroyed one of our windows: it is never drawn in again, and its form
      // hears a close as from a close box.
      const unsigned long destroyed = DestroyedXWindow(in.syswm.msg);
      if (destroyed == 0) return false;
      Window* w = FindWindowByX(destroyed);
      if (w == nullptr || w->gone) return false;
      w->gone = true;
      std::fprintf(stderr, "veltrach: the window \"%s\" was destroyed by another program\n",
                   w->form->Caption().c_str());
      out = Event{};
      out.type = EventType::Close;
      out.window = w->form->hWnd();
      return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (in.type == SDL_KEYDOWN && IsWindowKey(in.key.keysym)) {
        // Full screen or window is the toolkit's business; the game never sees these presses.
        // A release goes on as any other: Enter held as a fire key and let go with Alt down
        // would otherwise stay held in the game.
        if (in.key.repeat == 0) TogglePlayInWindow();
        return false;
      }
      const int16_t key = VirtualKeyFromScancode(in.key.keysym.scancode);
      if (key == 0) return false;
      out = Event{};
      out.type = in.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      out.key = key;
      out.shift = ShiftState(in.key.keysym.mod);
      out.repeat = in.type == SDL_KEYDOWN && (in.key.repeat != 0 || held_from_before);
      // Keys belong to whichever window previews them, so one from a window that is gone still
      // counts; the name of the window is only a hint.
      const Window* w = FindWindow(in.key.windowID);
      out.window = w != nullptr ? w->form->hWnd() : 0;
      return true;
    }
    case SDL_TEXTINPUT: {
      // Typed text, as the layout and any compose keys make it; the game types only addresses,
      // so a character outside printable ASCII is not passed on.
      const auto c = static_cast<unsigned char>(in.text.text[0]);
      if (c < 0x20 || c > 0x7E || in.text.text[1] != '\0') return false;
      out = Event{};
      out.type = EventType::KeyPress;
      out.key = static_cast<int16_t>(c);
      const Window* w = FindWindow(in.text.windowID);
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
          out.type = EventType::Close;
          out.window = w->form->hWnd();
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          // A window with no task-bar entry would have no way back once minimised.
          if (!w->form->show_in_taskbar && !w->full_screen) SDL_RestoreWindow(w->window);
          return false;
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
    // The window's own pixels, where frames go when nothing faster draws them, are plain
    // shared memory, never a texture of a renderer drawing on the processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A message box or another program taking the focus must not minimise the battle.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Closing a window is its form's business (Back, OK or Exit), never a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only drivers that show something on a screen: SDL would otherwise fall back to drawing
    // off screen, and the game would run unseen. SDL_VIDEODRIVER still picks any driver.
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen) {
      // Wayland is only tried where it runs, since its library complains on standard error.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland != nullptr ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
    }
    // SDL keeps the X error handler it finds at start and puts it back when it closes the
    // display at the end, where errors about windows already gone still arrive: finding ours
    // there keeps Xlib's default from turning them into an exit with status 1.
    sdl::KeepGoingOnXErrors();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      if (chosen) {
        error = SDL_GetError();
      } else if (x11 != nullptr && *x11 != '\0') {
        error = WhyNoXServer(x11);
      } else if (wayland == nullptr) {
        error = "DISPLAY is not set";
      } else {
        error = SDL_GetError();
      }
      return false;
    }
    video_ready = true;
    // SDL's own handler, installed meanwhile, would hand errors on to ours in the end, but only
    // after resetting display modes for the first of them.
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) sdl::KeepGoingOnXErrors();
    // Keys are all the game reads; no text input or input method is wanted.
    SDL_StopTextInput();
    // Raw X events, for news of a window destroyed from outside.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Exposures and new sizes are heard as they arrive, whenever that is, before the next frame.
    SDL_AddEventWatch(WatchWindowEvents, nullptr);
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
  CloseAudio();
  ClosePads();
  DestroyAllWindows();
  CloseFonts();
  if (ttf_ready) TTF_Quit();
  ttf_ready = false;
  // SDL would hide a window it still lists before letting go of the display, and wait for ever
  // to hear that a window another program destroyed was unmapped. The process ends anyway.
  if (WindowsAbandoned()) return;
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

uint64_t MicrosSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const auto seconds =
      static_cast<uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  return seconds * 1000000 + static_cast<uint64_t>(now.tv_nsec / 1000);
}

uint64_t UnguessableNumber() {
  std::random_device entropy;
  return (uint64_t{entropy()} << 32) ^ entropy();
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
  if (sdl::quit_requested) {
    event = Event{};
    event.type = EventType::Quit;
    return true;
  }
  // A battle's idle stage asks ten times in a row between two frames. Looking at the X
  // connection costs system calls each time and finds nothing new within a millisecond, so it
  // is looked at no more often than that; what has already arrived is handed out every time.
  static uint64_t last_look = 0;
  const uint64_t now = NowMicros();
  if (last_look == 0 || now - last_look >= 1000) {
    SDL_PumpEvents();
    last_look = now;
  } else if (sdl::AnyPadOpen()) {
    // Open pads are read every time all the same: a button pressed now is this look's event.
    // Without one there is nothing to read, and SDL's update would only look for new pads, two
    // system calls that the look above makes often enough (a tenth of the battle's processor
    // time went on them, ten yields a frame).
    SDL_GameControllerUpdate();
  }
  SDL_Event in;
  while (SDL_PeepEvents(&in, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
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
  // The caller has written the message to standard error as well, so with no display at all
  // nothing is lost. Without a font to draw our own box, SDL's is the next best thing.
  try {
    sdl::RunMessageBox(text, title);
  } catch (const std::exception&) {
    std::string ignored;
    if (!sdl::quit_requested && sdl::Init(ignored)) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr);
    }
  }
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
