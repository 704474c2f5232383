// The test backend: a virtual clock, scripted input, windows kept as state, recorded message
// boxes and presented frames, and an End that a test can observe. Only tests include this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/pixels.h"
#include "toolkit/toolkit.h"

namespace headless {

// Puts the backend back to its starting state: clock at 0, no events, no windows, no records.
// Also unloads every form.
void Reset();

// The virtual clock. A flip advances it by one refresh of the display: 60 Hz unless a test
// chooses a faster screen.
uint64_t NowMs();
uint64_t NowMicros();
void AdvanceMs(uint64_t ms);
constexpr uint64_t kFrameMicros = 16667;
void SetRefreshMicros(uint64_t micros);

// Scripted input. An event waits until the clock reaches `at_ms` (0: at once) and is then
// delivered by the next DoEvents.
void KeyDown(int16_t key, uint64_t at_ms = 0, int16_t shift = 0);
void KeyUp(int16_t key, uint64_t at_ms = 0, int16_t shift = 0);
// A key-down the keyboard repeats for a key held down.
void KeyRepeat(int16_t key, uint64_t at_ms = 0);
// Text typed: a key-press event for each character.
void Type(const std::string& text, uint64_t at_ms = 0);
// A click in the middle of the named control of the form, when the form is visible.
void Click(tk::Form& form, const std::string& control, uint64_t at_ms = 0);
void ClickAt(tk::Form& form, int x, int y, uint64_t at_ms = 0);
// A close of the window asked from outside, as a window manager's close box would.
void CloseFromOutside(tk::Form& form, uint64_t at_ms = 0);

// Game pads, by a device id the test chooses (any number, as a backend's ids are). A pad added
// without motors ignores rumble, as such pads do.
void PadAdded(int32_t device, uint64_t at_ms = 0, bool rumble = true);
void PadRemoved(int32_t device, uint64_t at_ms = 0);
void PadButton(int32_t device, tk::PadButton button, bool down, uint64_t at_ms = 0);
void PadAxis(int32_t device, tk::PadAxis axis, int16_t value, uint64_t at_ms = 0);

// The lines the program logged (platform::LogEvent), in order.
const std::vector<std::string>& EventLog();

// Rumble the program asked of pads with motors, in order.
struct Rumble {
  int32_t device;
  uint16_t low;
  uint16_t high;
  uint32_t ms;
  uint64_t at_ms;
};
const std::vector<Rumble>& Rumbles();

// Runs the program's idle loop (DoEvents, then the clock moves to the next timer or by 1 ms)
// until the clock has advanced `ms` or the program ended. Returns false once it has ended.
bool RunFor(uint64_t ms);
// Runs the idle loop until `done` holds, the program ends, or `limit_ms` of clock pass.
bool RunUntil(const std::function<bool()>& done, uint64_t limit_ms);

// Runs `fn` as an event handler would run, recording an End instead of leaving the test.
// Returns false once the program has ended.
bool Call(const std::function<void()>& fn);
// What End left.
bool Ended();
int ExitCode();

struct MessageBox {
  std::string text;
  std::string title;
};
const std::vector<MessageBox>& Messages();

// Presented frames. The last one is kept whole; every frame calls the hook, if set, after it is
// kept, so a test can look at the state after each frame or script input by frame number.
uint64_t FrameCount();
const std::vector<uint16_t>& LastFrame();
int LastFrameWidth();
int LastFrameHeight();
void SetFrameHook(std::function<void(uint64_t frame)> hook);
// Whether Present keeps the frame for LastFrame (it does until told otherwise, and again after a
// Reset). A run that never looks at the pixels saves copying every frame.
void KeepFrames(bool keep);
// The window's own 32-bit pixels, kept as the real backend keeps them: each frame converted into
// them (scaled to their size) whole, or only where it changed when they still hold the frame
// before it. Off until a test asks for them with a size, since the conversion costs time in
// every frame; (0, 0) turns them off again. A new size is a mode switch: the next frame is
// converted whole.
void KeepWindowPixels(int width, int height);
const std::vector<uint32_t>& WindowPixels();
int WindowPixelsWidth();
int WindowPixelsHeight();
// The rectangles of the window's pixels the last frame wrote (the whole area when it was
// converted whole).
const std::vector<tk::PixelRect>& WindowPixelsSent();
// Scrambles the window's pixels as an exposure leaves a real window, and tells the backend so.
void ExposeWindowPixels();
// Makes the next Present throw, as a failing flip would.
void FailNextPresent();
// What the program last asked of the display's vsync (on at the start). The clock moves on by
// one refresh per flip either way.
bool VSync();

// Full-screen state of the display.
bool FullScreen();
int32_t FullScreenWindow();
// Makes EnterFullScreen or SetDisplayMode refuse, as a machine without the mode would.
void RefuseFullScreen(bool refuse);
void RefuseDisplayMode(bool refuse);

// Sound: what the toolkit asked of the mixer, in order. A stop has no sound.
struct SoundRecord {
  uint64_t at_micros = 0;
  int channel = 0;
  bool stop = false;
  tk::Sound sound = tk::Sound::Shot;
  float pan = 0.0F;
  int source = 0;
};
const std::vector<SoundRecord>& Sounds();
void ClearSounds();
// How often the audio device was opened, the sounds whose files reached the mixer, in order,
// and a machine without one: OpenAudio fails when refused.
int AudioOpens();
const std::vector<tk::Sound>& LoadedSounds();
void RefuseAudio(bool refuse);

// Where the program's files are; defaults to the build's folder of bitmaps' parent.
void SetProgramFolder(const std::string& folder);
// The user's data folder; until a test sets one it is the program folder.
void SetUserDataFolder(const std::string& folder);

// Window state as the backend saw it.
struct WindowRecord {
  std::string name;
  bool exists = false;
  bool visible = false;
  int creations = 0;
};
WindowRecord Window(const tk::Form& form);

}  // namespace headless
