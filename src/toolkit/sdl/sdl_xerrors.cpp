// X errors arrive late and out of order: a request about the battle window can fail after the
// window is gone. Xlib's default handler would end the game on it; the game goes on instead, and
// says how many it let pass.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

// Xlib's macros (None, Bool, …) clash with the toolkit's names, so this file includes neither.
namespace tk::sdl {
void KeepGoingOnXErrors();
}

namespace tk::sdl {
namespace {

// A window destroyed from outside brings a burst of errors about it, a score or more; they are
// counted and told once, as the program ends, with the first of them.
unsigned long ignored = 0;
char first[256] = "";

void TellIgnored() {
  if (ignored == 1) std::fprintf(stderr, "veltrach: ignored an X error: %s\n", first);
  if (ignored > 1) {
    std::fprintf(stderr, "veltrach: ignored %lu X errors (the first: %s)\n", ignored, first);
  }
}

int CountXError(Display* display, XErrorEvent* event) {
  if (ignored++ == 0) {
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::snprintf(first, sizeof first, "%s (request %d, resource 0x%lx)", text, event->request_code,
                  event->resourceid);
  }
  return 0;
}

}  // namespace

void KeepGoingOnXErrors() {
  static const bool told_at_exit = std::atexit(TellIgnored) == 0;
  static_cast<void>(told_at_exit);
  XSetErrorHandler(CountXError);
}

}  // namespace tk::sdl
