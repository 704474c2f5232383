// What the units of the SDL backend share: the per-window records and the painter.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/pixels.h"
#include "toolkit/toolkit.h"

namespace tk::sdl {

struct SharedImage;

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
  bool vsync = true;       // whether its renderer waits for the refresh
  bool want_vsync = true;  // whether frames should come no faster than the refresh
  // How frames reach the screen: through the renderer, or straight into the window's own pixels
  // (see sdl_present.cpp), decided when the display mode is set.
  bool surface_path = false;
  // The window's own pixels as our frames left them, and the rectangles of the last update.
  WindowPixels pixels;
  std::vector<SDL_Rect> update_rects;
  // Those pixels in memory shared with the X server, where it has such (sdl_xshm.cpp); null
  // before the first frame and where SDL's window surface holds them instead.
  SharedImage* shared = nullptr;
  int last_shared = -1;  // whether the last frame went into them (1) or SDL's surface (0)
  // Whether the window shows the battle's frames in a window rather than full screen, as last
  // made; the player's choice may be ahead of it until the next frame (ApplyWindowSwitch).
  bool in_window = false;
  // The own frame limit's next slot, where nothing waits for the refresh; 0 before the first.
  uint64_t next_frame_micros = 0;
  int last_path = -1;  // the way the last frame went: 0 renderer, 1 window pixels
  // The control under the left button while it is held; a click needs press and release on it.
  const Control* pressed = nullptr;
  // The X window underneath (0 elsewhere), and whether another program destroyed it: a window
  // that is gone is never drawn in again.
  unsigned long x_window = 0;
  bool gone = false;
};

// The font file of that name: beside the program in a portable copy, else the system's.
// Throws std::runtime_error naming the places looked at.
std::string FindFontFile(const std::string& file);

// Opens SDL video on first need; throws std::runtime_error when there is no display.
void EnsureVideo();

Window* FindWindow(uint32_t sdl_id);
Window* FindWindow(const Form& form);
Window* FindWindowByX(unsigned long x_window);
// Paints every visible window whose content changed since it was last shown.
void PaintDirtyWindows();
void MarkAllDirty();
// Destroys every window (end of the program).
void DestroyAllWindows();
// Whether a window destroyed by another program was left to SDL.
bool WindowsAbandoned();
// Xlib's default error handler ends the program; an error about a window that has just gone
// away (the battle window after a battle) is logged instead.
void KeepGoingOnXErrors();

// A renderer for a new window, and whether it waits for the refresh: SDL's first choice, except
// that GL running on the processor gives way to SDL's software renderer.
SDL_Renderer* CreateRenderer(SDL_Window* window, bool& vsync);
// Whether frames go into the window's own pixels rather than through its renderer: where the
// renderer draws on the processor anyway (no GPU), the window's pixels are the cheaper way.
// VELTRACH_PRESENT=renderer or =surface forces one way, for comparing them.
bool ChooseSurfacePath(const Window& w);
// Shows a frame through the window's own pixels, scaled to fit them, sending only the rectangles
// that `changed` names (null: all of it) while the window still shows the frame before; false,
// having shown nothing, where there are none or their format is not 32-bit xRGB (the renderer
// then shows it).
bool PresentThroughWindowSurface(Window& w, const uint16_t* pixels, int width, int height,
                                 int pitch, const std::vector<Rect>* changed);
// The window's pixels no longer hold the last frame (cleared, resized, exposed, or drawn by the
// renderer): the next frame goes whole. `why` is written to the screen log, if one is kept.
void ForgetPicture(Window& w, const char* why);
// Watches SDL's window events as they arrive, before the next frame can go out, for those that
// spoil what a window shows.
int SDLCALL WatchWindowEvents(void* unused, SDL_Event* event);
// With VELTRACH_PRESENT set, says on standard error which way frames go whenever that changes.
void NotePath(Window& w, bool through_surface);
// Where nothing waits for the refresh but frames should, holds them to the display's rate.
void LimitFrameRate(Window& w, bool waits_for_refresh);
// Full screen or a window for the battle's frames, as the player last chose (Alt+Enter, F11).
// A press only changes the choice; the window follows it when the next frame is shown, so that
// a flood of presses makes at most one switch a frame rather than a queue of them.
bool PlayInWindow();
void TogglePlayInWindow();
// Brings the window that shows the frames to the shape last chosen, if it is not there yet.
void ApplyWindowSwitch(Window& w);
// For the end-to-end tests: with VELTRACH_EVENT_LOG set to a path, the backend appends a line
// there for each event a screenshot cannot tell (a switch between full screen and a window).
void LogEvent(const std::string& line);
// Frames presented since the program started.
uint64_t FramesPresented();
// Gives a window that shows the battle's frames the shape the player chose: the desktop's full
// screen, or a window of the frame at the largest whole scale that fits the desktop.
bool ApplyFrameWindowShape(Window& w, std::string& error);
// Back to the size and border its form gives it, once the window no longer shows frames.
void RestoreFormShape(Window& w);
// The window that shows the battle's frames, if one does.
Window* FullScreenWindow();
// Game pads: opens SDL's game controller support (quietly nothing without it), turns its events
// into ours, and closes every pad at the end.
void InitPads();
bool TranslatePad(const SDL_Event& in, Event& out);
// Whether any pad is open: only then is there anything to read between two looks at the events.
bool AnyPadOpen();
void ClosePads();

// Draws the whole client area of a form onto its canvas (client size, XRGB8888).
void PaintForm(const Form& form, const Control* pressed, SDL_Surface* canvas);
// Frees the cached fonts.
void CloseFonts();
// Text measuring for a window laid out from its text (the message box).
int FontLineSkip(const Font& font);
int TextWidthIn(const Font& font, const std::string& text);
// Breaks text into lines no wider than `width`: at line ends, at spaces, and inside a word too
// long for a line.
std::vector<std::string> WrapText(const Font& font, const std::string& text, int width);
// Opens every font the windows use and draws a line with each; false with the file and reason.
bool CheckFonts(std::string& error);

// Set once the program is asked to stop (SIGTERM, SIGINT): from then on every poll reports it and
// no message box waits for an answer.
extern bool quit_requested;
// Our own message box: drawn like the forms, wrapped, centred and on top; OK, Enter or Escape
// closes it. Throws std::runtime_error when it cannot be shown (no display, no font).
void RunMessageBox(const std::string& text, const std::string& title);

// X11 details, kept in a file of their own (Xlib's macros clash with the toolkit's names).
// The X window of an SDL window, or 0 when it is not an X window.
unsigned long XWindowOf(SDL_Window* window);
// Asks the window manager for a window that can only be moved: no minimise, maximise or close.
void AllowOnlyMoving(SDL_Window* window, bool decorated);
// The X window a raw X event reports destroyed, or 0.
unsigned long DestroyedXWindow(const SDL_SysWMmsg* message);
// Takes every SDL event in order, and tells whether this one is a key-down of a key that X had
// down already: held from before, not pressed. SDL's own repeat mark goes by its record of the
// keys held, which it clears whenever none of our windows has the focus for a moment (as between
// the battle and its result box); X then repeats the key as a fresh press. False where X's raw
// events do not come (another window system).
bool KeyDownHeldFromBefore(const SDL_Event& event);
// The window's pixels shared with the X server (sdl_xshm.cpp). Fits `image` to the window at
// width x height, making it on first need and again after a change of size, and gives its
// pixels, and whether they are new (holding nothing shown); false where the X server cannot
// share memory with us or its pixels are not 32-bit xRGB, and from then on.
bool FitSharedImage(SharedImage*& image, SDL_Window* window, int width, int height,
                    uint32_t*& pixels, int& pitch, bool& made);
// Before the pixels are written again: waits, only if need be, until the server has copied
// those of the frame before.
void AwaitSharedImage(SharedImage& image);
// Sends those rectangles of the pixels to the window, without waiting for the server unless
// `wait` (then it has all of them on return).
void SendSharedImage(SharedImage& image, const SDL_Rect* rects, int count, bool wait);
void FreeSharedImage(SharedImage*& image);
// Why the X server named by DISPLAY cannot be used: nobody answering, or one refusing us.
std::string WhyNoXServer(const std::string& display);

}  // namespace tk::sdl
