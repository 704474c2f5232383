// The test backend: everything the platform does, kept as state a test can read and drive.
#include "toolkit/headless/headless.h"

#include "toolkit/headless/fake_router.h"
#include "toolkit/headless/sim_network.h"
#include "toolkit/net.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

#include "toolkit/sound.h"

namespace headless {
namespace {

struct Scheduled {
  uint64_t at_micros;
  uint64_t order;
  tk::Event event;
};

// Everything the backend simulates, in one object, so Reset can replace it whole.
struct State {
  uint64_t now_micros = 0;
  uint64_t numbers_given = 0;
  std::vector<Scheduled> pending;
  uint64_t next_order = 0;
  std::map<int32_t, WindowRecord> windows;
  std::map<std::string, int> creations;
  std::vector<MessageBox> messages;
  bool ended = false;
  int exit_code = 0;
  uint64_t frames = 0;
  uint64_t refresh_micros = headless::kFrameMicros;
  std::vector<uint16_t> last_frame;
  bool keep_frames = true;
  int window_width = 0;
  int window_height = 0;
  std::vector<uint32_t> window_pixels;
  tk::WindowPixels window;
  std::vector<tk::PixelRect> window_sent;
  int frame_width = 0;
  int frame_height = 0;
  std::function<void(uint64_t)> frame_hook;
  bool fail_next_present = false;
  bool vsync = true;
  bool full_screen = false;
  int32_t full_screen_window = 0;
  bool refuse_full_screen = false;
  bool refuse_mode = false;
  std::string program_folder;
  std::string user_data_folder;
  std::vector<SoundRecord> sounds;
  int audio_opens = 0;
  std::vector<tk::Sound> loaded_sounds;
  bool refuse_audio = false;
  uint64_t wait_limit = UINT64_MAX;  // the idle wait never moves the clock past this
  std::set<int32_t> rumbling_devices;
  std::vector<Rumble> rumbles;
  std::vector<std::string> event_log;
};

State& S() {
  static State state;
  return state;
}

// Times are kept in microseconds, but scripted input is given in whole milliseconds. The order
// number keeps events due at the same time in the order they were scheduled.
void Schedule(const tk::Event& event, uint64_t at_ms) {
  auto& s = S();
  s.pending.push_back({at_ms * 1000, s.next_order++, event});
}

// Runs one pass of the idle loop and records an End instead of leaving the process.
bool Step();

}  // namespace

// Forms are unloaded and sound is reset before the state is replaced, so any window or sound
// records they write land in the old state and are then discarded. The two folders are carried
// over because a test usually sets them once.
void Reset() {
  tk::UnloadAll();
  tk::ResetSound();
  std::string folder = S().program_folder;
  std::string user_folder = S().user_data_folder;
  S() = State{};
  S().program_folder = folder;
  S().user_data_folder = user_folder;
  ResetDefaultNetwork();
  ResetRouter();
}

namespace {
bool Step() {
  // Going through Call turns a ProgramEnd raised inside the idle loop into Ended() instead of
  // leaving the test.
  return Call([] { tk::WaitAndDoEvents(); });
}
}  // namespace

uint64_t NowMs() {
  return S().now_micros / 1000;
}
uint64_t NowMicros() {
  return S().now_micros;
}
void AdvanceMs(uint64_t ms) {
  S().now_micros += ms * 1000;
}
void SetRefreshMicros(uint64_t micros) {
  S().refresh_micros = micros;
}

void KeyDown(int16_t key, uint64_t at_ms, int16_t shift) {
  tk::Event e;
  e.type = tk::EventType::KeyDown;
  e.key = key;
  e.shift = shift;
  Schedule(e, at_ms);
}

void Type(const std::string& text, uint64_t at_ms) {
  for (const char c : text) {
    tk::Event e;
    e.type = tk::EventType::KeyPress;
    e.key = static_cast<int16_t>(static_cast<unsigned char>(c));
    Schedule(e, at_ms);
  }
}

void KeyRepeat(int16_t key, uint64_t at_ms) {
  tk::Event e;
  e.type = tk::EventType::KeyDown;
  e.key = key;
  e.repeat = true;
  Schedule(e, at_ms);
}

void KeyUp(int16_t key, uint64_t at_ms, int16_t shift) {
  tk::Event e;
  e.type = tk::EventType::KeyUp;
  e.key = key;
  e.shift = shift;
  Schedule(e, at_ms);
}

void ClickAt(tk::Form& form, int x, int y, uint64_t at_ms) {
  tk::Event e;
  e.type = tk::EventType::Click;
  e.window = form.hWnd();
  e.x = x;
  e.y = y;
  Schedule(e, at_ms);
}

void CloseFromOutside(tk::Form& form, uint64_t at_ms) {
  tk::Event e;
  e.type = tk::EventType::Close;
  e.window = form.hWnd();
  Schedule(e, at_ms);
}

void Click(tk::Form& form, const std::string& control, uint64_t at_ms) {
  const tk::Control* c = form.Find(control);
  if (c == nullptr) throw std::invalid_argument("no control " + control + " on " + form.name());
  // Aims at the control's centre in client coordinates, using integer division. For example, left
  // 10 and width 75 give x = 47.
  ClickAt(form, c->ClientLeft() + c->width() / 2, c->ClientTop() + c->height() / 2, at_ms);
}

void PadAdded(int32_t device, uint64_t at_ms, bool rumble) {
  tk::Event e;
  e.type = tk::EventType::PadAdded;
  e.device = device;
  // Whether the pad has motors is recorded now, when the event is scheduled, not when the program
  // receives it.
  if (rumble) {
    S().rumbling_devices.insert(device);
  } else {
    S().rumbling_devices.erase(device);
  }
  Schedule(e, at_ms);
}

void PadRemoved(int32_t device, uint64_t at_ms) {
  tk::Event e;
  e.type = tk::EventType::PadRemoved;
  e.device = device;
  Schedule(e, at_ms);
}

void PadButton(int32_t device, tk::PadButton button, bool down, uint64_t at_ms) {
  tk::Event e;
  e.type = down ? tk::EventType::PadButtonDown : tk::EventType::PadButtonUp;
  e.device = device;
  e.control = static_cast<int16_t>(button);
  Schedule(e, at_ms);
}

void PadAxis(int32_t device, tk::PadAxis axis, int16_t value, uint64_t at_ms) {
  tk::Event e;
  e.type = tk::EventType::PadAxis;
  e.device = device;
  e.control = static_cast<int16_t>(axis);
  e.value = value;
  Schedule(e, at_ms);
}

const std::vector<std::string>& EventLog() {
  return S().event_log;
}

const std::vector<Rumble>& Rumbles() {
  return S().rumbles;
}

// wait_limit stops the idle wait from moving the clock past the end. A flip or SleepMicros still
// advances the clock by its full amount, so the clock can end up past it.
bool RunFor(uint64_t ms) {
  const uint64_t end = S().now_micros + ms * 1000;
  S().wait_limit = end;
  while (!S().ended && S().now_micros < end) {
    if (!Step()) break;
  }
  S().wait_limit = UINT64_MAX;
  return !S().ended;
}

// done is checked before each step, and once more for the result. It is therefore false when the
// limit ran out first, or when the program ended, even if done holds.
bool RunUntil(const std::function<bool()>& done, uint64_t limit_ms) {
  const uint64_t end = S().now_micros + limit_ms * 1000;
  S().wait_limit = end;
  while (!S().ended && !done() && S().now_micros < end) {
    if (!Step()) break;
  }
  S().wait_limit = UINT64_MAX;
  return !S().ended && done();
}

bool Call(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const tk::ProgramEnd& end) {
    S().ended = true;
    S().exit_code = end.code;
  }
  return !S().ended;
}

bool Ended() {
  return S().ended;
}
int ExitCode() {
  return S().exit_code;
}
const std::vector<MessageBox>& Messages() {
  return S().messages;
}

uint64_t FrameCount() {
  return S().frames;
}
const std::vector<uint16_t>& LastFrame() {
  return S().last_frame;
}
int LastFrameWidth() {
  return S().frame_width;
}
int LastFrameHeight() {
  return S().frame_height;
}
void SetFrameHook(std::function<void(uint64_t)> hook) {
  S().frame_hook = std::move(hook);
}
bool VSync() {
  return S().vsync;
}
void KeepFrames(bool keep) {
  S().keep_frames = keep;
}

void KeepWindowPixels(int width, int height) {
  auto& s = S();
  // Negative sizes count as 0, which turns the pixels off. Forget makes the next frame be
  // converted whole.
  s.window_width = std::max(width, 0);
  s.window_height = std::max(height, 0);
  s.window_pixels.assign(static_cast<size_t>(s.window_width) * s.window_height, 0);
  s.window.Forget();
}
const std::vector<uint32_t>& WindowPixels() {
  return S().window_pixels;
}
int WindowPixelsWidth() {
  return S().window_width;
}
int WindowPixelsHeight() {
  return S().window_height;
}
const std::vector<tk::PixelRect>& WindowPixelsSent() {
  static const std::vector<tk::PixelRect> none;
  // While the window pixels are off, this is empty, even if window_sent still holds rectangles
  // from before.
  return S().window_width > 0 ? S().window_sent : none;
}
void ExposeWindowPixels() {
  auto& s = S();
  for (size_t i = 0; i < s.window_pixels.size(); ++i) {
    // Fills the pixels with a spread of values rather than leaving the last frame. Forget then
    // makes the next Present convert the whole frame again.
    s.window_pixels[i] = static_cast<uint32_t>(i * 2654435761U);
  }
  s.window.Forget();
}

void FailNextPresent() {
  S().fail_next_present = true;
}

bool FullScreen() {
  return S().full_screen;
}
int32_t FullScreenWindow() {
  return S().full_screen_window;
}
void RefuseFullScreen(bool refuse) {
  S().refuse_full_screen = refuse;
}
void RefuseDisplayMode(bool refuse) {
  S().refuse_mode = refuse;
}
const std::vector<SoundRecord>& Sounds() {
  return S().sounds;
}
void ClearSounds() {
  S().sounds.clear();
}
int AudioOpens() {
  return S().audio_opens;
}
const std::vector<tk::Sound>& LoadedSounds() {
  return S().loaded_sounds;
}
void RefuseAudio(bool refuse) {
  S().refuse_audio = refuse;
}

void SetProgramFolder(const std::string& folder) {
  // Adds a trailing slash so callers can append file names. An empty folder stays empty.
  S().program_folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}
void SetUserDataFolder(const std::string& folder) {
  S().user_data_folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

WindowRecord Window(const tk::Form& form) {
  auto it = S().windows.find(form.hWnd());
  WindowRecord record;
  // A window the backend never saw gets a default record. The name and creation count always come
  // from the form itself.
  if (it != S().windows.end()) record = it->second;
  record.name = form.name();
  record.creations = S().creations[form.name()];
  return record;
}

}  // namespace headless

namespace tk::platform {

using headless::S;

uint64_t NowMicros() {
  return S().now_micros;
}
uint64_t MicrosSinceMidnight() {
  // The virtual clock starts at midnight.
  return S().now_micros % 86'400'000'000ULL;
}
uint64_t UnguessableNumber() {
  // SplitMix64 over a count: well spread, and the same sequence after every reset.
  uint64_t z = ++S().numbers_given * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}
void SleepMicros(uint64_t micros) {
  S().now_micros += micros;
}

void WaitForEvents(uint64_t timeout_micros) {
  // Nothing can arrive that is not already scheduled: move the clock to the earlier of the
  // timeout and the next scripted event, and at least by a millisecond so time always passes.
  auto& s = S();
  // Traced example: now 5000 µs, timeout 0, one event due at 5500. Until starts at 6000 and drops
  // to 5500. An event already due at 3000 would hold until at now, so the clock would not move
  // with timeout 0.
  uint64_t until = s.now_micros + std::max<uint64_t>(timeout_micros, 1000);
  for (const auto& p : s.pending) until = std::min(until, std::max(p.at_micros, s.now_micros));
  until = std::min(until, std::max(s.wait_limit, s.now_micros));
  // With a nonzero timeout the clock moves at least 1 µs, even when an event is already due, so a
  // busy loop still sees time pass.
  s.now_micros = std::max(until, s.now_micros + (timeout_micros > 0 ? 1 : 0));
}

bool PollEvent(Event& event) {
  auto& s = S();
  auto best = s.pending.end();
  for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
    // Only events already due can be picked. Among them the earliest wins, and on a tie the one
    // scheduled first. So the characters from Type come out in text order.
    if (it->at_micros > s.now_micros) continue;
    if (best == s.pending.end() || it->at_micros < best->at_micros ||
        (it->at_micros == best->at_micros && it->order < best->order)) {
      best = it;
    }
  }
  if (best == s.pending.end()) return false;
  event = best->event;
  s.pending.erase(best);
  return true;
}

int ScreenWidth() {
  return 1024;
}
int ScreenHeight() {
  return 768;
}

void WindowCreated(Form& form) {
  // Each creation marks the window existing but hidden until WindowShown is called. The per-name
  // count survives destruction, so re-creating a form is visible to tests.
  auto& record = S().windows[form.hWnd()];
  record.name = form.name();
  record.exists = true;
  record.visible = false;
  S().creations[form.name()]++;
}
void WindowShown(Form& form) {
  S().windows[form.hWnd()].visible = true;
}
void WindowHidden(Form& form) {
  S().windows[form.hWnd()].visible = false;
}
void WindowDestroyed(Form& form) {
  auto& record = S().windows[form.hWnd()];
  record.exists = false;
  record.visible = false;
}
void WindowChanged(Form&) {}

void ShowMessageBox(const std::string& text, const std::string& title) {
  S().messages.push_back({text, title});
}

std::string ProgramFolder() {
  return S().program_folder;
}

std::string UserDataFolder() {
  // Until a test sets a user folder, user data goes to the program folder.
  return S().user_data_folder.empty() ? S().program_folder : S().user_data_folder;
}

bool EnterFullScreen(Form& form, std::string& error) {
  if (S().refuse_full_screen) {
    error = "full screen refused";
    return false;
  }
  S().full_screen = true;
  S().full_screen_window = form.hWnd();
  // A window that takes the screen starts with none of the frames in its pixels.
  S().window.Forget();
  return true;
}

void LeaveFullScreen(Form&) {
  S().full_screen = false;
  S().full_screen_window = 0;
  // Leaving full screen also invalidates the window pixels, so the next frame is converted whole.
  S().window.Forget();
}

bool SetDisplayMode(int width, int height, int bits_per_pixel, std::string& error) {
  // A mode can only be set while in full screen. Outside it, the request is refused with the same
  // message as an explicit refusal.
  if (S().refuse_mode || !S().full_screen) {
    error = "display mode " + std::to_string(width) + "x" + std::to_string(height) + "x" +
            std::to_string(bits_per_pixel) + " refused";
    return false;
  }
  return true;
}

void SetVSync(bool on) {
  S().vsync = on;
}

bool OpenAudio(int, std::string& error) {
  if (S().refuse_audio) {
    error = "no audio device";
    return false;
  }
  ++S().audio_opens;
  return true;
}

bool LoadSound(Sound sound, const std::string&, std::string&) {
  S().loaded_sounds.push_back(sound);
  return true;
}

void StartVoice(int channel, Sound sound, float pan, int source) {
  S().sounds.push_back({S().now_micros, channel, false, sound, pan, source});
}

void StopVoice(int channel) {
  headless::SoundRecord record;
  record.at_micros = S().now_micros;
  record.channel = channel;
  record.stop = true;
  S().sounds.push_back(record);
}

void RumblePad(int32_t device, uint16_t low, uint16_t high, uint32_t ms) {
  auto& s = S();
  // Devices added without rumble, or never added at all, ignore the request. The time is recorded
  // in whole milliseconds.
  if (s.rumbling_devices.count(device) == 0) return;
  s.rumbles.push_back({device, low, high, ms, s.now_micros / 1000});
}

void Present(const uint16_t* pixels, int width, int height, int pitch,
             const std::vector<Rect>* changed) {
  auto& s = S();
  if (s.fail_next_present) {
    // The flag is cleared before throwing, so only one flip fails.
    s.fail_next_present = false;
    throw std::runtime_error("flip failed");
  }
  if (!s.full_screen) throw std::runtime_error("flip without a full-screen display");
  if (s.window_width > 0 && s.window_height > 0) {
    s.window_sent = s.window.Show(pixels, width, height, pitch, changed, s.window_pixels.data(),
                                  s.window_width, s.window_height, s.window_width);
  }
  if (s.keep_frames) {
    // Rows are copied one at a time because pitch, counted in pixels, may exceed width. The kept
    // frame is packed at exactly width pixels per row.
    s.last_frame.resize(static_cast<size_t>(width) * height);
    // memcpy, not std::copy_n: under AddressSanitizer the memmove that copy_n becomes is a byte
    // loop, and this copy of every frame was most of a sanitized battle's time.
    for (int y = 0; y < height; ++y) {
      std::memcpy(s.last_frame.data() + static_cast<size_t>(y) * width,
                  pixels + static_cast<size_t>(y) * pitch, sizeof(uint16_t) * width);
    }
  }
  s.frame_width = width;
  s.frame_height = height;
  // A vsync'd flip returns at the next refresh of the display.
  s.now_micros += s.refresh_micros;
  ++s.frames;
  // frames is incremented first, so the hook receives 1 for the first frame. By then the clock has
  // already moved on by one refresh.
  if (s.frame_hook) s.frame_hook(s.frames);
}

void LogEvent(const std::string& line) {
  headless::S().event_log.push_back(line);
}

std::unique_ptr<Transport> CreateTransport(std::string&) {
  // Each program of a test gets a machine of its own on the one simulated network.
  return headless::NextDefaultMachine();
}

}  // namespace tk::platform
