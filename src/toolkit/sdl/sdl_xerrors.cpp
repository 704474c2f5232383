// X errors arrive late and out of order: a request about the battle window can fail after the
// window is gone. Xlib's default handler would end the game on it; the game goes on instead.
#include <X11/Xlib.h>

#include <cstdio>

// Xlib's macros (None, Bool, …) clash with the toolkit's names, so this file includes neither.
namespace tk::sdl {
void KeepGoingOnXErrors();
}

namespace tk::sdl {
namespace {

int LogXError(Display* display, XErrorEvent* event) {
  char text[128] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "veltrach: ignored an X error: %s (request %d, resource 0x%lx)\n", text,
               event->request_code, event->resourceid);
  return 0;
}

}  // namespace

void KeepGoingOnXErrors() {
  XSetErrorHandler(LogXError);
}

}  // namespace tk::sdl
