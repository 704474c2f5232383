// What the units of the SDL backend share: the per-window records and the painter.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "toolkit/toolkit.h"

namespace tk::sdl {

// One SDL window per loaded form.
struct Window {
  Form* form = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  uint32_t id = 0;
  // The form as painted: a software canvas uploaded to a texture of the client size.
  SDL_Surface* canvas = nullptr;
  SDL_Texture* canvas_texture = nullptr;
  bool dirty = true;
  bool shown = false;
  int left = 0;
  int top = 0;
  // Desktop full screen, and the frame texture once a display mode is set.
  bool full_screen = false;
  SDL_Texture* frame = nullptr;
  int frame_width = 0;
  int frame_height = 0;
  bool vsync = true;  // whether its renderer waits for the refresh
  // The control under the left button while it is held; a click needs press and release on it.
  const Control* pressed = nullptr;
};

// Opens SDL video on first need; throws std::runtime_error when there is no display.
void EnsureVideo();

Window* FindWindow(uint32_t sdl_id);
Window* FindWindow(const Form& form);
// Paints every visible window whose content changed since it was last shown.
void PaintDirtyWindows();
void MarkAllDirty();
// Destroys every window (end of the program).
void DestroyAllWindows();
// Xlib's default error handler ends the program; an error about a window that has just gone
// away (the battle window after a battle) is logged instead.
void KeepGoingOnXErrors();

// Game pads: opens SDL's game controller support (quietly nothing without it), turns its events
// into ours, and closes every pad at the end.
void InitPads();
bool TranslatePad(const SDL_Event& in, Event& out);
void ClosePads();

// Draws the whole client area of a form onto its canvas (client size, XRGB8888).
void PaintForm(const Form& form, const Control* pressed, SDL_Surface* canvas);
// Frees the cached fonts.
void CloseFonts();

}  // namespace tk::sdl
