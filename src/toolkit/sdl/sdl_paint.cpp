// Paints a form in the grey desktop-dialog look: raised buttons, sunken label borders, etched
// frames, round option marks, pictures unscaled, text in the fonts that stand in for the
// windows' own.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kLight = 0xDFDFDF;
constexpr uint32_t kShadow = 0x808080;
constexpr uint32_t kDark = 0x000000;

struct Canvas {
  SDL_Surface* surface;
  // Everything drawn for one control stays inside this rectangle.
  SDL_Rect clip;
};

uint32_t Map(const Canvas& c, uint32_t rgb) {
  return SDL_MapRGB(c.surface->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                    static_cast<Uint8>(rgb));
}

SDL_Color Colour(uint32_t rgb) {
  return SDL_Color{static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                   static_cast<Uint8>(rgb), 255};
}

void Fill(const Canvas& c, int x, int y, int w, int h, uint32_t rgb) {
  if (w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(c.surface, &r, Map(c, rgb));
}

// One bevel ring: the top and left edges in one colour, the bottom and right in another.
void Ring(const Canvas& c, int x, int y, int w, int h, uint32_t top_left, uint32_t bottom_right) {
  if (w <= 0 || h <= 0) return;
  Fill(c, x, y, w - 1, 1, top_left);
  Fill(c, x, y, 1, h - 1, top_left);
  Fill(c, x, y + h - 1, w, 1, bottom_right);
  Fill(c, x + w - 1, y, 1, h, bottom_right);
}

void Raised(const Canvas& c, int x, int y, int w, int h) {
  Ring(c, x, y, w, h, kWhite, kDark);
  Ring(c, x + 1, y + 1, w - 2, h - 2, kLight, kShadow);
}

void Sunken(const Canvas& c, int x, int y, int w, int h) {
  Ring(c, x, y, w, h, kShadow, kWhite);
  Ring(c, x + 1, y + 1, w - 2, h - 2, kDark, kLight);
}

// ---- Fonts ----------------------------------------------------------------------------------

std::map<std::pair<std::string, int>, TTF_Font*>& FontCache() {
  static std::map<std::pair<std::string, int>, TTF_Font*> fonts;
  return fonts;
}

std::string FontFile(const Font& font) {
  if (font.name == "Comic Sans MS")
    return font.bold ? "ComicNeue-Bold.otf" : "ComicNeue-Regular.otf";
  return font.bold ? "LiberationSans-Bold.ttf" : "LiberationSans-Regular.ttf";
}

TTF_Font* OpenFont(const Font& font) {
  // Sizes are desktop points at 96 dpi and come in quarters (8.25, 13.5, 26.25). Quarter points
  // at 24 dpi give the very same pixel size while keeping the whole-number size the font
  // engine takes.
  const int quarters = std::max(1, static_cast<int>(std::lround(font.points * 4.0F)));
  const std::string file = FontFile(font);
  auto& cache = FontCache();
  const auto key = std::make_pair(file, quarters);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const std::string path = platform::ProgramFolder() + "fonts/" + file;
  TTF_Font* opened = TTF_OpenFontDPI(path.c_str(), quarters, 24, 24);
  if (opened == nullptr) {
    throw std::runtime_error("cannot open the font " + path + ": " + TTF_GetError());
  }
  cache.emplace(key, opened);
  return opened;
}

int TextWidth(TTF_Font* font, const std::string& text) {
  int w = 0;
  int h = 0;
  if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

// Splits text into the lines it is shown in: at line breaks always, and at spaces wherever the
// next word would run past `width` when wrapping. A word longer than a line stands alone.
std::vector<std::string> Lines(TTF_Font* font, const std::string& text, int width, bool wrap) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    if (!wrap) {
      lines.push_back(paragraph);
    } else {
      std::string line;
      size_t pos = 0;
      while (pos <= paragraph.size()) {
        size_t space = paragraph.find(' ', pos);
        if (space == std::string::npos) space = paragraph.size();
        const std::string word = paragraph.substr(pos, space - pos);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && TextWidth(font, candidate) > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = candidate;
        }
        pos = space + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

void DrawLine(const Canvas& c, TTF_Font* font, const std::string& text, int x, int y,
              uint32_t rgb) {
  if (text.empty()) return;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), Colour(rgb));
  if (rendered == nullptr) return;
  SDL_Rect at{x, y, rendered->w, rendered->h};
  SDL_BlitSurface(rendered, nullptr, c.surface, &at);
  SDL_FreeSurface(rendered);
}

enum class VAlign { Top, Middle };

// Draws text inside a box, line by line, aligned as asked. Disabled text is etched grey.
void DrawText(const Canvas& c, const Control& control, const SDL_Rect& box, Align align,
              VAlign valign, bool wrap, int shift = 0) {
  if (control.Caption().empty()) return;
  TTF_Font* font = OpenFont(control.font);
  const auto lines = Lines(font, control.Caption(), box.w, wrap);
  const int skip = TTF_FontLineSkip(font);
  const int total = skip * static_cast<int>(lines.size());
  int y = box.y;
  if (valign == VAlign::Middle) y += (box.h - total) / 2;
  y += shift;
  for (const std::string& line : lines) {
    const int w = TextWidth(font, line);
    int x = box.x;
    if (align == Align::Center) x += (box.w - w) / 2;
    if (align == Align::Right) x += box.w - w;
    x += shift;
    if (control.enabled) {
      DrawLine(c, font, line, x, y, control.fore_colour);
    } else {
      DrawLine(c, font, line, x + 1, y + 1, kWhite);
      DrawLine(c, font, line, x, y, kShadow);
    }
    y += skip;
  }
}

// ---- Controls -------------------------------------------------------------------------------

SDL_Rect Bounds(const Control& control) {
  return SDL_Rect{control.ClientLeft(), control.ClientTop(), control.width(), control.height()};
}

void PaintLabel(const Canvas& c, const Control& label, const SDL_Rect& r) {
  Fill(c, r.x, r.y, r.w, r.h, label.back_colour);
  int inset = 0;
  if (label.border) {
    Sunken(c, r.x, r.y, r.w, r.h);
    inset = 3;
  }
  const SDL_Rect box{r.x + inset, r.y + inset - (label.border ? 1 : 0), r.w - 2 * inset,
                     r.h - 2 * inset};
  DrawText(c, label, box, label.alignment, VAlign::Top, label.word_wrap);
}

void PaintButton(const Canvas& c, const Control& button, const SDL_Rect& r, bool pressed) {
  Fill(c, r.x, r.y, r.w, r.h, button.back_colour);
  if (pressed) {
    Ring(c, r.x, r.y, r.w, r.h, kDark, kDark);
    Ring(c, r.x + 1, r.y + 1, r.w - 2, r.h - 2, kShadow, kShadow);
  } else {
    Raised(c, r.x, r.y, r.w, r.h);
  }
  const SDL_Rect box{r.x + 3, r.y + 2, r.w - 6, r.h - 4};
  DrawText(c, button, box, Align::Center, VAlign::Middle, true, pressed ? 1 : 0);
}

void PaintFrame(const Canvas& c, const Control& frame, const SDL_Rect& r) {
  TTF_Font* font = OpenFont(frame.font);
  const int text_height = TTF_FontHeight(font);
  const int line = frame.Caption().empty() ? 0 : text_height / 2;
  // An etched groove: a dark line with a white one beside it.
  Ring(c, r.x, r.y + line, r.w - 1, r.h - line - 1, kShadow, kShadow);
  Ring(c, r.x + 1, r.y + line + 1, r.w - 1, r.h - line - 1, kWhite, kWhite);
  Fill(c, r.x + 1, r.y + r.h - 2, 1, 1, kWhite);
  if (frame.Caption().empty()) return;
  const int width = std::min(TextWidth(font, frame.Caption()), r.w - 16);
  Fill(c, r.x + 6, r.y, width + 4, text_height, frame.back_colour);
  const SDL_Rect box{r.x + 8, r.y, std::max(width, 0), text_height};
  DrawText(c, frame, box, Align::Left, VAlign::Top, false);
}

// The round mark of an option button, 12 pixels across: a sunken double ring around a white
// well ('o' outer ring, 'i' inner ring, 'w' well, 'd' the dot of the chosen option).
void PaintOptionMark(const Canvas& c, int x, int y, bool selected, bool enabled) {
  static constexpr const char* kMark[12] = {
      "....oooo....",  //
      "..ooiiiioo..",  //
      ".oiiwwwwiio.",  //
      ".oiwwwwwwio.",  //
      "oiwwwddwwwio",  //
      "oiwwddddwwio",  //
      "oiwwddddwwio",  //
      "oiwwwddwwwio",  //
      ".oiwwwwwwio.",  //
      ".oiiwwwwiio.",  //
      "..ooiiiioo..",  //
      "....oooo....",  //
  };
  for (int py = 0; py < 12; ++py) {
    for (int px = 0; px < 12; ++px) {
      // Light falls from the top left: that half of each ring is the dark one.
      const bool upper_left = px + py < 11;
      uint32_t rgb = 0;
      switch (kMark[py][px]) {
        case 'o':
          rgb = upper_left ? kShadow : kWhite;
          break;
        case 'i':
          rgb = upper_left ? kDark : kLight;
          break;
        case 'w':
          rgb = enabled ? kWhite : kLight;
          break;
        case 'd':
          if (selected) {
            rgb = enabled ? kDark : kShadow;
          } else {
            rgb = enabled ? kWhite : kLight;
          }
          break;
        default:
          continue;
      }
      Fill(c, x + px, y + py, 1, 1, rgb);
    }
  }
}

void PaintOption(const Canvas& c, const OptionButton& option, const SDL_Rect& r) {
  Fill(c, r.x, r.y, r.w, r.h, option.back_colour);
  PaintOptionMark(c, r.x, r.y + (r.h - 12) / 2, option.Value(), option.enabled);
  const SDL_Rect box{r.x + 17, r.y, r.w - 17, r.h};
  DrawText(c, option, box, Align::Left, VAlign::Middle, option.word_wrap);
}

void PaintPicture(const Canvas& c, const PictureBox& box, const SDL_Rect& r) {
  Fill(c, r.x, r.y, r.w, r.h, box.back_colour);
  const tk::Surface* picture = box.picture();
  if (picture == nullptr || picture->width() <= 0 || picture->height() <= 0) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint16_t*>(picture->pixels()), picture->width(), picture->height(), 16,
      picture->pitch() * static_cast<int>(sizeof(uint16_t)), SDL_PIXELFORMAT_RGB565);
  if (source == nullptr) return;
  SDL_Rect at{r.x, r.y, picture->width(), picture->height()};
  SDL_BlitSurface(source, nullptr, c.surface, &at);
  SDL_FreeSurface(source);
}

SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect out{0, 0, 0, 0};
  if (SDL_IntersectRect(&a, &b, &out) == SDL_FALSE) return SDL_Rect{0, 0, 0, 0};
  return out;
}

void PaintControl(SDL_Surface* surface, const Control& control, const Control* pressed) {
  const SDL_Rect r = Bounds(control);
  SDL_Rect clip = Intersect(r, SDL_Rect{0, 0, surface->w, surface->h});
  // Whatever sits in a frame is cut off at the frame's edge.
  for (const Frame* f = control.container(); f != nullptr; f = f->container()) {
    clip = Intersect(clip, Bounds(*f));
  }
  if (clip.w <= 0 || clip.h <= 0) return;
  SDL_SetClipRect(surface, &clip);
  const Canvas c{surface, clip};
  switch (control.kind()) {
    case ControlKind::Label:
      PaintLabel(c, control, r);
      break;
    case ControlKind::CommandButton:
      PaintButton(c, control, r, &control == pressed);
      break;
    case ControlKind::Frame:
      PaintFrame(c, control, r);
      break;
    case ControlKind::OptionButton:
      PaintOption(c, static_cast<const OptionButton&>(control), r);
      break;
    case ControlKind::PictureBox:
      PaintPicture(c, static_cast<const PictureBox&>(control), r);
      break;
  }
  SDL_SetClipRect(surface, nullptr);
}

}  // namespace

void PaintForm(const Form& form, const Control* pressed, SDL_Surface* canvas) {
  SDL_SetClipRect(canvas, nullptr);
  SDL_FillRect(
      canvas, nullptr,
      SDL_MapRGB(canvas->format, static_cast<Uint8>(form.back_colour >> 16),
                 static_cast<Uint8>(form.back_colour >> 8), static_cast<Uint8>(form.back_colour)));
  // Frames hold other controls, so they go underneath whatever lies in them.
  for (const Control* control : form.controls()) {
    if (control->kind() == ControlKind::Frame) PaintControl(canvas, *control, pressed);
  }
  for (const Control* control : form.controls()) {
    if (control->kind() != ControlKind::Frame) PaintControl(canvas, *control, pressed);
  }
  // A dialog without a title bar still shows its raised dialog edge, as the result box does.
  if (!form.show_caption && !form.full_screen && form.border_style != BorderStyle::None) {
    const Canvas whole{canvas, SDL_Rect{0, 0, canvas->w, canvas->h}};
    Raised(whole, 0, 0, canvas->w, canvas->h);
  }
}

void CloseFonts() {
  for (auto& [key, font] : FontCache()) TTF_CloseFont(font);
  FontCache().clear();
}

}  // namespace tk::sdl
