// The real platform behind platform.h: SDL2 windows, SDL2_ttf text, the desktop's full screen.
// main calls Init first so that a machine without a display fails with one clear line instead
// of deep inside the first window.
#pragma once

#include <string>

#include "toolkit/sounds.h"

namespace tk::sdl {

// Opens the display (SDL video) and the font engine. Safe to call again once it has succeeded.
// Returns false with the reason when there is no display to open.
bool Init(std::string& error);
// Opens every font the windows use and draws with each, so that a missing or damaged font is
// reported at start-up; false with the file and the reason.
bool CheckFonts(std::string& error);
// Closes every window, the fonts and the display; the end of the program.
void Shutdown();

// Closes the audio device and frees the sounds, if they were opened.
void CloseAudio();
// A loaded sound's length in frames of the open device, with the device's rate and channel
// count; 0 while no device is open.
int LoadedSoundFrames(Sound sound, int& rate, int& channels);

}  // namespace tk::sdl
