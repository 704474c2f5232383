// The windows of the SDL backend: one SDL window and renderer per loaded form, painted when its
// content changed, and the full-screen window that shows the battle's frames.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "toolkit/folders.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

std::vector<std::unique_ptr<Window>>& Windows() {
  static std::vector<std::unique_ptr<Window>> windows;
  return windows;
}

void FreeFrame(Window& w) {
  FreeSharedImage(w.shared);
  if (w.frame != nullptr) SDL_DestroyTexture(w.frame);
  w.frame = nullptr;
  w.frame_width = 0;
  w.frame_height = 0;
}

// For measuring frame pacing (scripts/pacing): with VELTRACH_FRAME_LOG set to a path, every
// presented frame appends its time in microseconds to that file, one line each. The lines go
// out a quarter of a second at a time (the first at once): a write for every frame was a tenth
// of the processor time of the paced battle that scripts/battle-cpu measures beside it.
void LogFrameTime() {
  static FILE* log = [] {
    const char* path = std::getenv("VELTRACH_FRAME_LOG");
    FILE* file = path != nullptr && *path != 0 ? std::fopen(path, "a") : nullptr;
    if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    return file;
  }();
  static uint64_t written = 0;
  if (log == nullptr) return;
  const uint64_t now = platform::NowMicros();
  const Uint64 ticks = SDL_GetPerformanceCounter();
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  std::fprintf(log, "%llu\n",
               static_cast<unsigned long long>(ticks / frequency * 1000000 +
                                               ticks % frequency * 1000000 / frequency));
  if (written == 0 || now - written >= 250000) {
    std::fflush(log);
    written = now;
  }
}

uint64_t frames_presented = 0;

void FreeCanvas(Window& w) {
  if (w.canvas_texture != nullptr) SDL_DestroyTexture(w.canvas_texture);
  if (w.canvas != nullptr) SDL_FreeSurface(w.canvas);
  w.canvas_texture = nullptr;
  w.canvas = nullptr;
}

// Windows whose X window another program destroyed; SDL still lists them.
bool windows_abandoned = false;

void Destroy(Window& w) {
  if (w.gone) {
    windows_abandoned = true;
    // The shared pixels belong to no window: they are let go as anywhere else.
    FreeSharedImage(w.shared);
    // Its X window is gone: freeing what was drawn in it would talk to a drawable that no longer
    // exists, which some GL drivers do not survive. The little it holds is left.
    w.frame = nullptr;
    w.canvas_texture = nullptr;
    if (w.canvas != nullptr) SDL_FreeSurface(w.canvas);
    w.canvas = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
    return;
  }
  FreeFrame(w);
  FreeCanvas(w);
  if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  w.renderer = nullptr;
  w.window = nullptr;
}

void SetIcon(SDL_Window* window, const std::string& relative_path) {
  std::string path;
  try {
    path = DataFolder() + relative_path;
  } catch (const std::exception&) {
    return;  // the menu says what is missing
  }
  // Through the same guarded reader as every other bitmap. A window without its icon is still a
  // working window, so a bad icon is only mentioned.
  Surface picture;
  try {
    picture = LoadBitmapFile(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veltrach: the window goes without its icon: %s\n", e.what());
    return;
  }
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      picture.pixels(), picture.width(), picture.height(), 16,
      picture.pitch() * static_cast<int>(sizeof(uint16_t)), SDL_PIXELFORMAT_RGB565);
  if (icon == nullptr) return;
  // The icon is drawn on black, which stands for "no pixel" as in the sprites.
  SDL_SetColorKey(icon, SDL_TRUE, 0);
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// Moves the window to where its form says, if that changed.
void Place(Window& w) {
  if (w.full_screen) return;
  const int left = w.form->Left();
  const int top = w.form->Top();
  if (left == w.left && top == w.top) return;
  SDL_SetWindowPosition(w.window, left, top);
  w.left = left;
  w.top = top;
}

void Paint(Window& w) {
  const Form& form = *w.form;
  const int width = std::max(form.Width(), 1);
  const int height = std::max(form.Height(), 1);
  if (w.canvas == nullptr) {
    w.canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (w.canvas == nullptr)
      throw std::runtime_error(std::string("cannot paint: ") + SDL_GetError());
  }
  if (w.canvas_texture == nullptr) {
    w.canvas_texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
    if (w.canvas_texture == nullptr) {
      throw std::runtime_error(std::string("cannot paint: ") + SDL_GetError());
    }
  }
  PaintForm(form, w.pressed, w.canvas);
  SDL_UpdateTexture(w.canvas_texture, nullptr, w.canvas->pixels, w.canvas->pitch);
  SDL_RenderSetLogicalSize(w.renderer, 0, 0);
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.canvas_texture, nullptr, nullptr);
  SDL_RenderPresent(w.renderer);
  w.dirty = false;
}

// SDL's text input is on while a window that takes typed text shows, and off otherwise, so that
// no input method stands between the keys and a battle.
void FollowTextInput() {
  bool wanted = false;
  for (const auto& w : Windows()) wanted = wanted || (w->shown && w->form->takes_text);
  if (wanted && SDL_IsTextInputActive() == SDL_FALSE) SDL_StartTextInput();
  if (!wanted && SDL_IsTextInputActive() == SDL_TRUE) SDL_StopTextInput();
}

}  // namespace

uint64_t FramesPresented() {
  return frames_presented;
}

void LogEvent(const std::string& line) {
  static FILE* log = [] {
    const char* path = std::getenv("VELTRACH_EVENT_LOG");
    FILE* file = path != nullptr && *path != 0 ? std::fopen(path, "a") : nullptr;
    if (file != nullptr) std::setvbuf(file, nullptr, _IOLBF, 0);
    return file;
  }();
  if (log != nullptr) std::fprintf(log, "%s\n", line.c_str());
}

Window* FullScreenWindow() {
  for (auto& w : Windows()) {
    if (w->full_screen) return w.get();
  }
  return nullptr;
}

Window* FindWindow(uint32_t sdl_id) {
  if (sdl_id == 0) return nullptr;
  for (auto& w : Windows()) {
    if (w->id == sdl_id) return w.get();
  }
  return nullptr;
}

Window* FindWindowByX(unsigned long x_window) {
  for (auto& w : Windows()) {
    if (w->x_window == x_window) return w.get();
  }
  return nullptr;
}

Window* FindWindow(const Form& form) {
  for (auto& w : Windows()) {
    if (w->form == &form) return w.get();
  }
  return nullptr;
}

void PaintDirtyWindows() {
  for (auto& w : Windows()) {
    // The full-screen window shows the battle's frames, never a painted form.
    if (!w->dirty || !w->shown || w->full_screen || w->gone) continue;
    Paint(*w);
  }
}

bool WindowsAbandoned() {
  return windows_abandoned;
}

void MarkAllDirty() {
  for (auto& w : Windows()) w->dirty = true;
}

void DestroyAllWindows() {
  for (auto& w : Windows()) Destroy(*w);
  Windows().clear();
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace tk::sdl

namespace tk::platform {

using sdl::Window;

void WindowCreated(Form& form) {
  sdl::EnsureVideo();
  if (Window* old = sdl::FindWindow(form)) {
    sdl::Destroy(*old);
    auto& list = sdl::Windows();
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& w) { return w.get() == old; }),
        list.end());
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!form.show_caption || form.full_screen || form.border_style == BorderStyle::None) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if (!form.show_in_taskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
  auto w = std::make_unique<Window>();
  w->form = &form;
  w->left = form.Left();
  w->top = form.Top();
  w->window = SDL_CreateWindow(form.Caption().c_str(), w->left, w->top, std::max(form.Width(), 1),
                               std::max(form.Height(), 1), flags);
  if (w->window == nullptr) {
    throw std::runtime_error("cannot create the window \"" + form.Caption() +
                             "\": " + SDL_GetError());
  }
  w->renderer = sdl::CreateRenderer(w->window, w->vsync);
  if (w->renderer == nullptr) {
    const std::string reason = SDL_GetError();
    sdl::Destroy(*w);
    throw std::runtime_error("cannot draw in the window \"" + form.Caption() + "\": " + reason);
  }
  // Creating the renderer may recreate the window underneath, so ask for its id afterwards.
  w->id = SDL_GetWindowID(w->window);
  w->x_window = sdl::XWindowOf(w->window);
  if (!form.control_box && !form.full_screen) {
    sdl::AllowOnlyMoving(w->window, (flags & SDL_WINDOW_BORDERLESS) == 0);
  }
  if (!form.icon_path.empty()) sdl::SetIcon(w->window, form.icon_path);
  sdl::Windows().push_back(std::move(w));
}

void WindowShown(Form& form) {
  Window* w = sdl::FindWindow(form);
  if (w != nullptr && w->gone) {
    // Destroyed from outside while hidden: the form gets a new window when it is needed again.
    WindowCreated(form);
    w = sdl::FindWindow(form);
  }
  if (w == nullptr) return;
  sdl::Place(*w);
  // A window minimised earlier comes back when the game needs it.
  if ((SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(w->window);
  SDL_ShowWindow(w->window);
  SDL_RaiseWindow(w->window);
  w->shown = true;
  w->dirty = true;
  sdl::FollowTextInput();
}

void WindowHidden(Form& form) {
  Window* w = sdl::FindWindow(form);
  if (w == nullptr || w->gone) return;
  SDL_HideWindow(w->window);
  w->shown = false;
  w->pressed = nullptr;
  sdl::FollowTextInput();
}

void WindowDestroyed(Form& form) {
  Window* w = sdl::FindWindow(form);
  if (w == nullptr) return;
  if (w->full_screen) LeaveFullScreen(form);
  sdl::Destroy(*w);
  auto& list = sdl::Windows();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == w; }),
             list.end());
  sdl::FollowTextInput();
}

void WindowChanged(Form& form) {
  Window* w = sdl::FindWindow(form);
  if (w == nullptr || w->gone) return;
  sdl::Place(*w);
  w->dirty = true;
}

bool EnterFullScreen(Form& form, std::string& error) {
  Window* w = sdl::FindWindow(form);
  if (w == nullptr) {
    error = "the window \"" + form.Caption() + "\" does not exist";
    return false;
  }
  Window* other = sdl::FullScreenWindow();
  if (other != nullptr && other != w) {
    error = "another window already holds the full screen";
    return false;
  }
  SDL_ShowWindow(w->window);
  if (!sdl::ApplyFrameWindowShape(*w, error)) return false;
  w->full_screen = true;
  SDL_RaiseWindow(w->window);
  SDL_SetWindowInputFocus(w->window);
  // Until the first frame arrives, show black rather than whatever was on the screen.
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  SDL_RenderPresent(w->renderer);
  sdl::ForgetPicture(*w, "cleared");
  return true;
}

void LeaveFullScreen(Form& form) {
  Window* w = sdl::FindWindow(form);
  if (w == nullptr || !w->full_screen) return;
  if (w->gone) {
    w->full_screen = false;
    SDL_ShowCursor(SDL_ENABLE);
    return;
  }
  sdl::FreeFrame(*w);
  sdl::ForgetPicture(*w, "left");
  SDL_RenderSetLogicalSize(w->renderer, 0, 0);
  SDL_SetWindowFullscreen(w->window, 0);
  SDL_ShowCursor(SDL_ENABLE);
  w->full_screen = false;
  sdl::RestoreFormShape(*w);
  // Back on the desktop the window is a plain form again, where its form says it is.
  if (!w->shown) SDL_HideWindow(w->window);
  w->left = w->top = -1000000;
  sdl::Place(*w);
  w->dirty = true;
}

bool SetDisplayMode(int width, int height, int bits_per_pixel, std::string& error) {
  Window* w = sdl::FullScreenWindow();
  if (w == nullptr) {
    error = "no window holds the full screen";
    return false;
  }
  if (bits_per_pixel != 16 || width <= 0 || height <= 0) {
    error = "the display mode " + std::to_string(width) + " x " + std::to_string(height) + " x " +
            std::to_string(bits_per_pixel) + " is not supported";
    return false;
  }
  sdl::FreeFrame(*w);
  // The desktop keeps its mode: the frame is scaled to fit and letterboxed.
  if (SDL_RenderSetLogicalSize(w->renderer, width, height) != 0) {
    error = std::string("cannot set the display size: ") + SDL_GetError();
    return false;
  }
  w->frame = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  if (w->frame == nullptr) {
    error = std::string("cannot create the screen's frame: ") + SDL_GetError();
    return false;
  }
  w->frame_width = width;
  w->frame_height = height;
  w->surface_path = sdl::ChooseSurfacePath(*w);
  sdl::ForgetPicture(*w, "mode");
  w->next_frame_micros = 0;
  // A window's size follows the frame's.
  return !sdl::PlayInWindow() || sdl::ApplyFrameWindowShape(*w, error);
}

void Present(const uint16_t* pixels, int width, int height, int pitch,
             const std::vector<Rect>* changed) {
  Window* w = sdl::FullScreenWindow();
  if (w != nullptr && w->gone) return;  // the battle ends at the next look at its events
  if (w == nullptr || w->frame == nullptr) {
    throw std::runtime_error("no display mode is set for the frame");
  }
  if (width != w->frame_width || height != w->frame_height) {
    throw std::runtime_error("the frame is " + std::to_string(width) + " x " +
                             std::to_string(height) + ", the display " +
                             std::to_string(w->frame_width) + " x " +
                             std::to_string(w->frame_height));
  }
  // Alt+Enter pressed since the last frame: the switch is made once, however often it was.
  sdl::ApplyWindowSwitch(*w);
  ++sdl::frames_presented;
  const bool surface = w->surface_path;
  sdl::LimitFrameRate(*w, !surface && w->vsync);
  if (surface && sdl::PresentThroughWindowSurface(*w, pixels, width, height, pitch, changed)) {
    sdl::NotePath(*w, true);
    sdl::LogFrameTime();
    return;
  }
  sdl::NotePath(*w, false);
  // A software renderer draws into the same window pixels.
  if (surface) sdl::ForgetPicture(*w, "renderer");
  if (SDL_UpdateTexture(w->frame, nullptr, pixels, pitch * static_cast<int>(sizeof(uint16_t))) !=
          0 ||
      SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(w->renderer) != 0 ||
      SDL_RenderCopy(w->renderer, w->frame, nullptr, nullptr) != 0) {
    throw std::runtime_error(std::string("cannot show the frame: ") + SDL_GetError());
  }
  SDL_RenderPresent(w->renderer);
  sdl::LogFrameTime();
}

void SetVSync(bool on) {
  Window* w = sdl::FullScreenWindow();
  if (w != nullptr) w->want_vsync = on;
  if (w == nullptr || w->gone || w->vsync == on) return;
  // A renderer that cannot change it keeps what it has; pacing still holds without it.
  if (SDL_RenderSetVSync(w->renderer, on ? 1 : 0) == 0) w->vsync = on;
}

void LogEvent(const std::string& line) {
  sdl::LogEvent(line);
}

}  // namespace tk::platform
