// Raw X events as SDL passes them on, for the key tests: apart from GoogleTest, whose names
// Xlib's macros (None, Bool, ...) clash with.
#include "sdl/x_events.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

SDL_SysWMmsg* XEventMessage(XNews news) {
  constexpr unsigned kKeyCode = 36;  // Return on the usual X keyboard
  static SDL_SysWMmsg message;
  SDL_zero(message);
  SDL_VERSION(&message.version);
  message.subsystem = SDL_SYSWM_X11;
  XEvent& event = message.msg.x11.event;
  switch (news) {
    case XNews::KeyDown:
    case XNews::KeyUp:
      event.type = news == XNews::KeyDown ? KeyPress : KeyRelease;
      event.xkey.keycode = kKeyCode;
      break;
    case XNews::NothingHeld:
    case XNews::KeyHeld:
      event.type = KeymapNotify;
      if (news == XNews::KeyHeld) event.xkeymap.key_vector[kKeyCode / 8] = 1 << (kKeyCode % 8);
      break;
    case XNews::FocusGained:
      event.type = FocusIn;
      break;
  }
  return &message;
}
