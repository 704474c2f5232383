// Playing in a window: Alt+Enter or F11 switch the window that shows the battle's frames between
// the desktop's full screen and a window of the frame at the largest whole scale that fits the
// desktop. The choice holds for the rest of the run, for battles started later as well. The
// switch itself waits for the next frame, which is drawn at once in the new shape.
#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

bool play_in_window = false;

// The border the window was created with, from its form.
bool FormBordered(const Form& form) {
  return form.show_caption && !form.full_screen && form.border_style != BorderStyle::None;
}

}  // namespace

bool PlayInWindow() {
  return play_in_window;
}

bool ApplyFrameWindowShape(Window& w, std::string& error) {
  const Form& form = *w.form;
  if (!play_in_window) {
    SDL_SetWindowBordered(w.window, FormBordered(form) ? SDL_TRUE : SDL_FALSE);
    if (SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      error = std::string("cannot take the full screen: ") + SDL_GetError();
      return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    w.in_window = false;
    return true;
  }
  if ((SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0 &&
      SDL_SetWindowFullscreen(w.window, 0) != 0) {
    error = std::string("cannot leave the full screen: ") + SDL_GetError();
    return false;
  }
  // Until a display mode is set, the form's size stands for the frame's.
  const int width = std::max(w.frame_width > 0 ? w.frame_width : form.Width(), 1);
  const int height = std::max(w.frame_height > 0 ? w.frame_height : form.Height(), 1);
  const int display = std::max(SDL_GetWindowDisplayIndex(w.window), 0);
  SDL_Rect desktop{0, 0, width, height};
  if (SDL_GetDisplayUsableBounds(display, &desktop) != 0) SDL_GetDisplayBounds(display, &desktop);
  // Whole scales only, so that every pixel of the frame is the same square on the screen.
  const int scale = std::max(1, std::min(desktop.w / width, desktop.h / height));
  SDL_SetWindowBordered(w.window, SDL_TRUE);
  SDL_SetWindowSize(w.window, width * scale, height * scale);
  SDL_SetWindowPosition(w.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_ShowCursor(SDL_ENABLE);
  w.in_window = true;
  return true;
}

void RestoreFormShape(Window& w) {
  const Form& form = *w.form;
  SDL_SetWindowBordered(w.window, FormBordered(form) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowSize(w.window, std::max(form.Width(), 1), std::max(form.Height(), 1));
}

void TogglePlayInWindow() {
  play_in_window = !play_in_window;
  LogEvent(std::string("chose ") + (play_in_window ? "a window" : "full screen"));
}

void ApplyWindowSwitch(Window& w) {
  if (w.in_window == play_in_window) return;
  std::string error;
  if (!ApplyFrameWindowShape(w, error)) {
    // The battle goes on as it was; the switch is simply not made.
    std::cerr << "veltrach: " << error << '\n';
    play_in_window = !play_in_window;
    ApplyFrameWindowShape(w, error);
    return;
  }
  LogEvent(std::string("switched to ") + (play_in_window ? "a window" : "full screen") +
           " at frame " + std::to_string(FramesPresented()));
  w.next_frame_micros = 0;
  SDL_RaiseWindow(w.window);
  SDL_SetWindowInputFocus(w.window);
  ForgetPicture(w, "switched");
}

}  // namespace tk::sdl
