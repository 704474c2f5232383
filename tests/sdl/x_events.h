// Raw X events as SDL passes them on (SDL_SYSWMEVENT), for the key tests.
#pragma once

#include <SDL.h>

enum class XNews {
  KeyDown,      // a key going down (pressed, or repeated by the keyboard)
  KeyUp,        // and coming up
  NothingHeld,  // the keyboard's state as a window gains the focus: no key held
  KeyHeld,      // the same with that key held
  FocusGained,  // the focus itself
};

// X's message of that kind, always about the same key. SDL copies it when it is queued.
SDL_SysWMmsg* XEventMessage(XNews news);
