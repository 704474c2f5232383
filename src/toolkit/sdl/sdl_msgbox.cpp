// The message box, drawn by the toolkit like every other window of the game, so that it shows on
// any X server the game can open (the desktop's own dialog helpers are often not there). It waits
// for OK, Enter or Escape; a request to stop the program closes it at once.
#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {

bool quit_requested = false;

namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 27;
constexpr int kWrapWidth = 440;  // about 70 characters a line
constexpr int kMinTextWidth = 200;
const Font kTextFont{"MS Sans Serif", 9.75F, false};

struct Layout {
  int width = 0;
  int height = 0;
  int text_width = 0;
  int text_height = 0;
  std::string text;  // wrapped: one line per '\n'
};

// Wraps the text to a comfortable width, and cuts it short where it would run off the screen.
Layout Arrange(const std::string& text) {
  const int screen_w = platform::ScreenWidth();
  const int screen_h = platform::ScreenHeight();
  const int wrap = std::max(80, std::min(kWrapWidth, screen_w - 2 * kMargin - 16));
  std::vector<std::string> lines = WrapText(kTextFont, text, wrap);
  const int skip = std::max(1, FontLineSkip(kTextFont));
  const int room = screen_h - 3 * kMargin - kButtonHeight - 48;  // the title bar takes some
  const auto max_lines = static_cast<size_t>(std::max(1, room / skip));
  if (lines.size() > max_lines) {
    lines.resize(max_lines);
    lines.back() += " ...";
  }
  Layout layout;
  layout.text_width = kMinTextWidth;
  for (const std::string& line : lines) {
    layout.text_width = std::max(layout.text_width, TextWidthIn(kTextFont, line));
    layout.text += (layout.text.empty() ? "" : "\n") + line;
  }
  layout.text_width = std::min(layout.text_width, wrap);
  layout.text_height = skip * static_cast<int>(lines.size());
  layout.width = layout.text_width + 2 * kMargin;
  layout.height = kMargin + layout.text_height + kMargin + kButtonHeight + kMargin;
  return layout;
}

class MessageBoxForm : public Form {
 public:
  MessageBoxForm(const std::string& title, const Layout& layout)
      : Form("msgbox", title, layout.width, layout.height),
        text(this, "text", kMargin, kMargin, layout.text_width, layout.text_height, layout.text,
             kTextFont),
        ok(this, "ok", (layout.width - kButtonWidth) / 2, layout.height - kMargin - kButtonHeight,
           kButtonWidth, kButtonHeight, "OK", kTextFont) {
    text.word_wrap = false;  // wrapped already, long words included
    show_caption = false;    // only for the painter: a raised edge shows where the box ends
  }
  Label text;
  CommandButton ok;
};

struct BoxWindow {
  SDL_Window* window = nullptr;
  SDL_Surface* canvas = nullptr;
  ~BoxWindow() {
    if (canvas != nullptr) SDL_FreeSurface(canvas);
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

void Paint(const MessageBoxForm& form, BoxWindow& box, bool pressed) {
  PaintForm(form, pressed ? &form.ok : nullptr, box.canvas);
  // Straight to the window's own surface: no renderer, so nothing of the GPU is needed.
  SDL_Surface* target = SDL_GetWindowSurface(box.window);
  if (target == nullptr) return;
  SDL_BlitSurface(box.canvas, nullptr, target, nullptr);
  SDL_UpdateWindowSurface(box.window);
}

bool OnButton(const MessageBoxForm& form, int x, int y) {
  return form.ok.Contains(x, y);
}

// A pad plugged in or pulled out while the box shows is news for the game, not input for the
// box: without it the pad would stay unopened, or be taken for one still there. So is a button
// let go and where a stick stands: the game keeps what each pad holds, and would otherwise hold
// a button released meanwhile down for good (a tank firing on its own in the next battle). A
// button pressed meanwhile stays the box's.
bool PadNewsForTheGame(const SDL_Event& event) {
  return event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED ||
         event.type == SDL_CONTROLLERBUTTONUP || event.type == SDL_CONTROLLERAXISMOTION;
}

// Gives the keyboard back to the window that had it before the box. A window manager does that
// by itself; without one nothing would have it, and SDL then hears neither keys nor pads.
void GiveFocusBack(SDL_Window* window) {
  if (window == nullptr || quit_requested) return;
  const Uint32 flags = SDL_GetWindowFlags(window);
  if ((flags & SDL_WINDOW_SHOWN) == 0 || (flags & SDL_WINDOW_MINIMIZED) != 0) return;
  SDL_SetWindowInputFocus(window);
}

// Shows the box until it is closed. What the pads did meanwhile that the game must hear is kept
// for it.
void ShowBox(const std::string& text, const std::string& title,
             std::vector<SDL_Event>& for_the_game) {
  const Layout layout = Arrange(text);
  MessageBoxForm form(title, layout);
  BoxWindow box;
  box.window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width,
                       layout.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (box.window == nullptr) {
    throw std::runtime_error(std::string("cannot create the message box: ") + SDL_GetError());
  }
  box.canvas =
      SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_RGB888);
  if (box.canvas == nullptr) {
    throw std::runtime_error(std::string("cannot draw the message box: ") + SDL_GetError());
  }
  AllowOnlyMoving(box.window, true);
  const Uint32 id = SDL_GetWindowID(box.window);
  SDL_ShowWindow(box.window);
  SDL_RaiseWindow(box.window);
  SDL_SetWindowInputFocus(box.window);
  Paint(form, box, false);

  bool pressed = false;
  bool done = false;
  while (!done) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 500) == 0) continue;
    const bool held_from_before = KeyDownHeldFromBefore(event);
    switch (event.type) {
      case SDL_QUIT:
        quit_requested = true;
        done = true;
        break;
      case SDL_KEYDOWN:
        // The box has the keyboard for as long as it is up, whichever window had the focus.
        if (event.key.repeat == 0 && !held_from_before &&
            (event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
             event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER ||
             event.key.keysym.scancode == SDL_SCANCODE_ESCAPE)) {
          done = true;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT &&
            OnButton(form, event.button.x, event.button.y)) {
          pressed = true;
          Paint(form, box, true);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT && pressed) {
          pressed = false;
          done = OnButton(form, event.button.x, event.button.y);
          if (!done) Paint(form, box, false);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != id) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          Paint(form, box, pressed);
        }
        break;
      default:
        // The box is modal: input meant for the game's windows goes unheard.
        if (PadNewsForTheGame(event)) for_the_game.push_back(event);
        break;
    }
  }
}

}  // namespace

void RunMessageBox(const std::string& text, const std::string& title) {
  EnsureVideo();
  if (quit_requested) return;
  SDL_Window* had_focus = SDL_GetKeyboardFocus();
  std::vector<SDL_Event> for_the_game;
  ShowBox(text, title, for_the_game);
  // Ahead of whatever came after the box closed, so that a press just after it is not undone by
  // a release from before.
  SDL_Event later;
  while (SDL_PeepEvents(&later, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    for_the_game.push_back(later);
  }
  for (SDL_Event& event : for_the_game) SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
  GiveFocusBack(had_focus);
}

}  // namespace tk::sdl
