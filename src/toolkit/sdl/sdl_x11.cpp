// What the X window system needs beyond SDL: hints that take the window manager's minimise,
// maximise and close boxes away, news of a window destroyed by another program, X's record of
// the keys held, and why an X server could not be opened. Xlib's macros (None, Bool, …) clash
// with the toolkit's names, so this file includes neither the toolkit nor the backend's shared
// header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bitset>
#include <cstddef>
#include <cstring>
#include <string>

namespace tk::sdl {
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info);
unsigned long XWindowOf(SDL_Window* window);
void AllowOnlyMoving(SDL_Window* window, bool decorated);
unsigned long DestroyedXWindow(const SDL_SysWMmsg* message);
bool KeyDownHeldFromBefore(const SDL_Event& event);
std::string WhyNoXServer(const std::string& display);
}  // namespace tk::sdl

namespace tk::sdl {

// SDL's record of an X window (its display and window); false for another window system.
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

namespace {

// Whether something accepts connections on the local socket of display `number`: the named
// one, or Linux's abstract one that Xorg and Xvfb also listen on.
bool LocalServerListens(const std::string& number) {
  for (const bool abstract : {false, true}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + number;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               path.size() + (abstract ? 0 : 1));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (ok) return true;
  }
  return false;
}

// Keeps X's record of the keys held, by key code, from its raw events, and tells whether this
// one is of a key going down that was down already.
bool XKeyWasDownAlready(const SDL_SysWMmsg* message) {
  static std::bitset<256> down;
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& event = message->msg.x11.event;
  switch (event.type) {
    case KeyPress: {
      const auto code = static_cast<size_t>(event.xkey.keycode & 0xFF);
      const bool was = down[code];
      down[code] = true;
      return was;
    }
    case KeyRelease:
      down[static_cast<size_t>(event.xkey.keycode & 0xFF)] = false;
      return false;
    case KeymapNotify:
      // Sent as a window gains the focus: every key held then, pressed wherever it was.
      for (size_t code = 8; code < down.size(); ++code) {
        const auto eight = static_cast<unsigned char>(event.xkeymap.key_vector[code / 8]);
        down[code] = ((eight >> (code % 8)) & 1U) != 0;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, info) ? info.info.x11.window : 0;
}

void AllowOnlyMoving(SDL_Window* window, bool decorated) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  // The Motif hints that window managers read for which boxes and actions a window has.
  constexpr unsigned long kFunctions = 1UL << 0;
  constexpr unsigned long kDecorations = 1UL << 1;
  constexpr unsigned long kFuncMove = 1UL << 2;
  constexpr unsigned long kDecorBorder = 1UL << 1;
  constexpr unsigned long kDecorTitle = 1UL << 3;
  const unsigned long hints[5] = {kFunctions | kDecorations, kFuncMove,
                                  decorated ? kDecorBorder | kDecorTitle : 0UL, 0, 0};
  Display* display = info.info.x11.display;
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
}

unsigned long DestroyedXWindow(const SDL_SysWMmsg* message) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& event = message->msg.x11.event;
  return event.type == DestroyNotify ? event.xdestroywindow.window : 0;
}

bool KeyDownHeldFromBefore(const SDL_Event& event) {
  // SDL passes on X's raw event for a key going down just before its own key-down.
  static bool x_key_was_down = false;
  const bool held = event.type == SDL_KEYDOWN && x_key_was_down;
  x_key_was_down = event.type == SDL_SYSWMEVENT && XKeyWasDownAlready(event.syswm.msg);
  return held;
}

std::string WhyNoXServer(const std::string& display) {
  // ":N", ":N.S" or "unix:N" name a server on this machine; anything else is reached by network,
  // which this check leaves to the plain message.
  std::string rest = display;
  if (rest.rfind("unix", 0) == 0) rest.erase(0, 4);
  if (rest.empty() || rest[0] != ':') return "no X server answers at DISPLAY=" + display;
  const std::string number =
      rest.substr(1, rest.find('.') == std::string::npos ? std::string::npos : rest.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return "DISPLAY=" + display + " does not name an X server";
  }
  if (!LocalServerListens(number)) return "no X server answers at DISPLAY=" + display;
  // The server is there: either it turns this program away, or it let it in and SDL failed
  // after that, in which case SDL's own words say why.
  if (Display* x = XOpenDisplay(display.c_str())) {
    XCloseDisplay(x);
    return "SDL could not use the X server at DISPLAY=" + display + ": " + SDL_GetError();
  }
  // Xlib refuses a screen the server does not have just as it refuses a stranger; the server
  // itself, asked without a screen, tells the two apart.
  const size_t dot = rest.find('.');
  if (dot != std::string::npos) {
    if (Display* x = XOpenDisplay((":" + number).c_str())) {
      const int screens = ScreenCount(x);
      XCloseDisplay(x);
      const std::string screen = rest.substr(dot + 1);
      return "the X server at DISPLAY=" + display + " has no screen " + screen + " (it has " +
             (screens == 1 ? std::string("only screen 0")
                           : "screens 0 to " + std::to_string(screens - 1)) +
             ")";
    }
  }
  return "the X server at DISPLAY=" + display +
         " does not let this program in (not authorised: see XAUTHORITY or xhost)";
}

}  // namespace tk::sdl
