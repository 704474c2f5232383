// The window's pixels in memory shared with the X server, sent without waiting for it. SDL's own
// window surface does the same, but ends every update with XSync: a round trip that puts the game
// to sleep until the server has copied the frame, a tenth of the game's time in a battle and most
// of its late frames (when the server is busy, the game waits with it). Here the last
// rectangle of a frame asks the server to report when it is done (a completion event, which
// SDL's event loop reads and passes by), and the next frame waits only if that report has not
// come by the time it is about to write the pixels again: normally it came some 15 ms earlier.
//
// Xlib's macros (None, Bool, Window, …) clash with the toolkit's names, so this file includes
// neither the toolkit nor the backend's shared header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdint>

namespace tk::sdl {
bool X11Info(SDL_Window* window, SDL_SysWMinfo& info);  // sdl_x11.cpp
struct SharedImage;
bool FitSharedImage(SharedImage*& image, SDL_Window* window, int width, int height,
                    uint32_t*& pixels, int& pitch, bool& made);
void AwaitSharedImage(SharedImage& image);
void SendSharedImage(SharedImage& image, const SDL_Rect* rects, int count, bool wait);
void FreeSharedImage(SharedImage*& image);
}  // namespace tk::sdl

namespace tk::sdl {

struct SharedImage {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  // The request number of the last frame's last rectangle, and whether the server may still be
  // reading the pixels for it.
  unsigned long last_put = 0;
  bool pending = false;
};

namespace {

// Once shared pixels could not be had (another window system, a server on another machine that
// cannot map our memory, pixels other than 32-bit xRGB), they are not tried again: SDL's surface
// it is.
bool refused = false;

bool attach_failed = false;
int NoteAttachError(Display* /*display*/, XErrorEvent* /*event*/) {
  attach_failed = true;
  return 0;
}

void Release(SharedImage& s) {
  if (s.segment.shmaddr != nullptr) {
    // The segment was marked for removal when attached: it goes once the server detaches too.
    XShmDetach(s.display, &s.segment);
    ::shmdt(s.segment.shmaddr);
    s.segment.shmaddr = nullptr;
  }
  if (s.image != nullptr) {
    s.image->data = nullptr;  // the shared segment, not Xlib's to free
    XDestroyImage(s.image);
    s.image = nullptr;
  }
  if (s.gc != nullptr) XFreeGC(s.display, s.gc);
  s.gc = nullptr;
  XFlush(s.display);
}

SharedImage* Create(SDL_Window* window, int width, int height) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return nullptr;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  XWindowAttributes attributes{};
  if (XShmQueryExtension(display) == False ||
      XGetWindowAttributes(display, xwindow, &attributes) == 0) {
    return nullptr;
  }
  // The conversion writes 0x00RRGGBB words in this machine's byte order.
  const Visual* visual = attributes.visual;
  if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    return nullptr;
  }
  auto* s = new SharedImage;
  s->display = display;
  s->window = xwindow;
  s->image = XShmCreateImage(display, attributes.visual, 24, ZPixmap, nullptr, &s->segment,
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
  const int host_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  if (s->image == nullptr || s->image->bits_per_pixel != 32 || s->image->byte_order != host_order ||
      s->image->bytes_per_line % 4 != 0) {
    Release(*s);
    delete s;
    return nullptr;
  }
  const auto bytes = static_cast<size_t>(s->image->bytes_per_line) * static_cast<size_t>(height);
  s->segment.shmid = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* address = s->segment.shmid >= 0 ? ::shmat(s->segment.shmid, nullptr, 0) : nullptr;
  if (address == nullptr || address == reinterpret_cast<void*>(-1)) {
    if (s->segment.shmid >= 0) ::shmctl(s->segment.shmid, IPC_RMID, nullptr);
    Release(*s);
    delete s;
    return nullptr;
  }
  s->segment.shmaddr = static_cast<char*>(address);
  s->segment.readOnly = True;
  s->image->data = s->segment.shmaddr;
  // The attach fails asynchronously, as an X error: errors pending from before go to the usual
  // handler first, then this one alone hears about the attach.
  XSync(display, False);
  attach_failed = false;
  XErrorHandler usual = XSetErrorHandler(NoteAttachError);
  const bool attached = XShmAttach(display, &s->segment) != False;
  XSync(display, False);
  XSetErrorHandler(usual);
  // Gone from the system once both sides have let go, whatever becomes of the program.
  ::shmctl(s->segment.shmid, IPC_RMID, nullptr);
  if (!attached || attach_failed) {
    ::shmdt(s->segment.shmaddr);
    s->segment.shmaddr = nullptr;
    Release(*s);
    delete s;
    return nullptr;
  }
  s->gc = XCreateGC(display, xwindow, 0, nullptr);
  return s;
}

bool ServerDone(const SharedImage& s) {
  // Request numbers only grow; the difference survives their wrapping around.
  return static_cast<long>(XLastKnownRequestProcessed(s.display) - s.last_put) >= 0;
}

}  // namespace

bool FitSharedImage(SharedImage*& image, SDL_Window* window, int width, int height,
                    uint32_t*& pixels, int& pitch, bool& made) {
  made = false;
  if (image != nullptr && (image->image->width != width || image->image->height != height)) {
    FreeSharedImage(image);
  }
  if (image == nullptr && !refused && width > 0 && height > 0) {
    image = Create(window, width, height);
    made = image != nullptr;
    refused = !made;
  }
  if (image == nullptr) return false;
  pixels = reinterpret_cast<uint32_t*>(image->image->data);
  pitch = image->image->bytes_per_line / 4;
  return true;
}

void AwaitSharedImage(SharedImage& s) {
  if (!s.pending) return;
  // The report is read by whichever comes first, SDL's event loop or this; only when the server
  // has not got to the frame yet does the game wait for it, as SDL's surface always does.
  if (!ServerDone(s)) XEventsQueued(s.display, QueuedAfterReading);
  if (!ServerDone(s)) XSync(s.display, False);
  s.pending = false;
}

void SendSharedImage(SharedImage& s, const SDL_Rect* rects, int count, bool wait) {
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    XShmPutImage(s.display, s.window, s.gc, s.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), i == count - 1);
  }
  if (count == 0) return;
  s.last_put = NextRequest(s.display) - 1;
  s.pending = true;
  if (wait) {
    XSync(s.display, False);
  } else {
    XFlush(s.display);
  }
}

void FreeSharedImage(SharedImage*& image) {
  if (image == nullptr) return;
  Release(*image);
  delete image;
  image = nullptr;
}

}  // namespace tk::sdl
