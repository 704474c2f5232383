// The real platform behind platform.h: SDL2 windows, SDL2_ttf text, the desktop's full screen.
// main calls Init first so that a machine without a display fails with one clear line instead
// of deep inside the first window.
#pragma once

#include <string>

namespace tk::sdl {

// Opens the display (SDL video) and the font engine. Safe to call again once it has succeeded.
// Returns false with the reason when there is no display to open.
bool Init(std::string& error);
// Opens every font the windows use and draws with each, so that a missing or damaged font is
// reported at start-up; false with the file and the reason.
bool CheckFonts(std::string& error);
// Closes every window, the fonts and the display; the end of the program.
void Shutdown();

}  // namespace tk::sdl
