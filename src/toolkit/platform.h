// The procedures a backend supplies. The toolkit and the display layer call only these; the
// real backend (toolkit/sdl) and the test backend (toolkit/headless) each define all of them,
// and the one that is linked in is the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/sounds.h"
#include "toolkit/surface.h"

namespace tk {

class Form;

// Close: a window is asked to close from outside (its window manager's close, or the window
// destroyed by another program). Quit: the program is asked to stop (SIGTERM, SIGINT). The Pad
// events: a game pad came or went, or moved a button or an axis.
enum class EventType {
  KeyDown,
  KeyUp,
  KeyPress,  // a character typed, in `key`: printable ASCII only
  Click,
  Quit,
  Close,
  PadAdded,
  PadRemoved,
  PadButtonDown,
  PadButtonUp,
  PadAxis
};

// One input event. Keys carry the game's virtual-key code, and whether a key-down only repeats
// a key held down already; clicks carry a position in the client area of the window with the
// given handle. Pad events carry the backend's id of the device, a button or axis
// (toolkit/pads.h) and an axis position.
struct Event {
  EventType type = EventType::KeyDown;
  int32_t window = 0;
  int16_t key = 0;
  int16_t shift = 0;
  bool repeat = false;
  int x = 0;
  int y = 0;
  int32_t device = 0;
  int16_t control = 0;
  int16_t value = 0;
};

namespace platform {

// Clock in microseconds since the platform started; only the toolkit reads it.
uint64_t NowMicros();
// Microseconds since the local midnight of the wall clock (the virtual clock's day under the
// test backend): the battle's random source mixes it in.
uint64_t MicrosSinceMidnight();
// A number nobody can guess, for what must differ between machines and games (an online
// game's session and the seed of its battles). The test backend counts from its reset instead,
// so that a test plays the same game every run.
uint64_t UnguessableNumber();
// Waits without burning a core. The headless clock simply moves on.
void SleepMicros(uint64_t micros);
// Blocks until input may be pending or the timeout passes (the idle main loop's wait).
void WaitForEvents(uint64_t timeout_micros);
// Takes the next pending input event, if any.
bool PollEvent(Event& event);

int ScreenWidth();
int ScreenHeight();

// Window lifecycle, mirrored from the forms. The backend keeps whatever it needs per window and
// repaints a window whose controls changed when it next delivers events.
void WindowCreated(Form& form);
void WindowShown(Form& form);
void WindowHidden(Form& form);
void WindowDestroyed(Form& form);
void WindowChanged(Form& form);

// A modal message box with one OK button; returns once it has been closed.
void ShowMessageBox(const std::string& text, const std::string& title);

// The folder the program lives in, with a trailing slash: a portable copy keeps dxinfo.dat and
// pics/ there.
std::string ProgramFolder();
// The user's own folder for the game's settings, with a trailing slash (it may not exist yet).
std::string UserDataFolder();

// Exclusive full screen for a window, and its release. Failures return false with a reason.
bool EnterFullScreen(Form& form, std::string& error);
void LeaveFullScreen(Form& form);
// Switches the full-screen window to a logical size; the desktop's own mode is never changed.
bool SetDisplayMode(int width, int height, int bits_per_pixel, std::string& error);
// Shows one RGB565 frame (pitch in pixels) on the full-screen window. `changed`, when given,
// holds every rectangle in which the frame may differ from the one presented just before it; a
// backend that still shows that frame need only send those. Throws on failure.
void Present(const uint16_t* pixels, int width, int height, int pitch,
             const std::vector<Rect>* changed = nullptr);
// Whether Present waits for the display's refresh (the default). A battle that paces its own
// frames turns it off: two clocks, the pacer's and a refresh a little off 60 Hz, beat against
// each other and now and then double a frame's time.
void SetVSync(bool on);

// Opens the audio device with `channels` mixing channels. Returns false with the reason when
// there is no device; then nothing stays open and the calls below do nothing.
bool OpenAudio(int channels, std::string& error);
// Decodes one sound of the table from the bytes of its file, read and checked by the caller.
// Returns false with the decoder's reason when they are no sound it can play; the sound then
// stays silent and the others play.
bool LoadSound(Sound sound, const std::string& bytes, std::string& error);
// Starts a sound on a channel, cutting off whatever played there; pan from -1 (left) to 1
// (right). `source` is who made it, for the test backend's record. A sound that did not load
// is not heard.
void StartVoice(int channel, Sound sound, float pan, int source);
// Cuts off the sound on a channel.
void StopVoice(int channel);
// A line about something a screenshot cannot tell (a replay kept, paused or resumed), for the
// end-to-end tests: the real backend appends it to the file VELTRACH_EVENT_LOG names, if any.
void LogEvent(const std::string& line);

// Shakes a game pad's motors (0..65535 each) for `ms` milliseconds. A pad without motors, or one
// that has gone, does nothing.
void RumblePad(int32_t device, uint16_t low, uint16_t high, uint32_t ms);

}  // namespace platform
}  // namespace tk
