/*
 * Keeps the program's forms, their controls and their timers, and drives them through the platform
 * layer. A form joins a process-wide list when constructed; its controls and timers join the
 * form's own lists. Load resets every control and timer to its design values, makes the form's
 * timers live and arms them, tells the platform, and only then runs Form_Load. DoEvents hands each
 * polled event to the forms, then ticks the live timers that are due. WaitAndDoEvents first sleeps
 * until the next timer is due, or at most 50 ms.
 */
#include "toolkit/toolkit.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/text.h"

namespace tk {
namespace {

// Every form ever constructed, in construction order, and every timer of a loaded form.
std::vector<Form*>& Forms() {
  // A form leaves this list only in its destructor, so an unloaded form stays in it and can be
  // loaded again.
  static std::vector<Form*> forms;
  return forms;
}
// Never destroyed: it is first made while the program runs, after the program-wide windows, so
// it would otherwise be gone before their timers let go of it at exit.
std::vector<Timer*>& LiveTimers() {
  static auto* timers = new std::vector<Timer*>;
  return *timers;
}
// Each Load takes the next value, so a form that is unloaded and loaded again gets a new handle.
int32_t next_hwnd = 0x100;

uint64_t NowMs() {
  return platform::NowMicros() / 1000;
}

// A linear search. DoEvents uses it to skip a due timer that an earlier tick in the same pass
// unloaded or destroyed.
bool IsLive(const Timer* timer) {
  const auto& live = LiveTimers();
  return std::find(live.begin(), live.end(), timer) != live.end();
}

}  // namespace

// ---- Controls -------------------------------------------------------------------------------

Control::Control(Form* form, ControlKind kind, std::string name, int left, int top, int width,
                 int height, std::string caption, Font design_font)
    : font(std::move(design_font)),
      form_(form),
      kind_(kind),
      name_(std::move(name)),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      caption_(caption),
      design_caption_(std::move(caption)) {
  Register();
}

// Registers with the frame's form through the other constructor, then sets the container, so left
// and top are measured from the frame's client origin.
Control::Control(Frame* frame, ControlKind kind, std::string name, int left, int top, int width,
                 int height, std::string caption, Font design_font)
    : Control(&frame->form(), kind, std::move(name), left, top, width, height, std::move(caption),
              std::move(design_font)) {
  container_ = frame;
}

void Control::Register() {
  form_->controls_.push_back(this);
}

// Adds up offsets through nested containers: a control at left 10 inside a frame whose ClientLeft
// is 40 sits at 50 in the form.
int Control::ClientLeft() const {
  return left_ + (container_ ? container_->ClientLeft() : 0);
}
int Control::ClientTop() const {
  return top_ + (container_ ? container_->ClientTop() : 0);
}

// Half-open on the right and bottom: with a left of 50 and a width of 20, x 69 is inside and x 70
// is not.
bool Control::Contains(int x, int y) const {
  const int l = ClientLeft();
  const int t = ClientTop();
  return x >= l && x < l + width_ && y >= t && y < t + height_;
}

// An unchanged caption does not notify the platform.
void Control::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

// Sends no notification: Load calls this before the window is created.
void Control::ResetToDesign() {
  caption_ = design_caption_;
}

// Changes made before Load stay quiet; the window is created from the current state.
void Control::Changed() {
  if (form_->Loaded()) platform::WindowChanged(*form_);
}

void PictureBox::LoadPicture(const std::string& path) {
  // If loading throws, the exception leaves before either member is assigned, so the old picture
  // and path remain.
  picture_ = std::make_shared<const tk::Surface>(tk::LoadBitmapFile(path));
  path_ = path;
  Changed();
}

void PictureBox::ResetToDesign() {
  Control::ResetToDesign();
  picture_.reset();
  path_.clear();
}

void OptionButton::SetValue(bool value) {
  if (!value) {
    value_ = false;
    Changed();
    return;
  }
  // Siblings in the same container are cleared directly, with no notification of their own; the
  // single Changed below covers the whole form.
  for (Control* c : form().controls()) {
    if (c != this && c->kind() == ControlKind::OptionButton && c->container() == container()) {
      static_cast<OptionButton*>(c)->value_ = false;
    }
  }
  value_ = true;
  Changed();
}

void OptionButton::ResetToDesign() {
  Control::ResetToDesign();
  value_ = design_value_;
}

// ---- Timers ---------------------------------------------------------------------------------

Timer::Timer(Form* form, std::string name, int interval_ms, bool enabled)
    : form_(form),
      name_(std::move(name)),
      design_interval_(interval_ms),
      design_enabled_(enabled),
      interval_(interval_ms),
      enabled_(enabled) {
  // Registering with the form is not enough to tick: the timer becomes live only when its form
  // loads.
  form_->timers_.push_back(this);
}

// Leaves the live list, so DoEvents never reaches a destroyed timer.
Timer::~Timer() {
  auto& live = LiveTimers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void Timer::SetInterval(int interval_ms) {
  interval_ = interval_ms;
  Arm();
}

void Timer::SetEnabled(bool enabled) {
  // Enabling an already enabled timer does not re-arm it, so its phase is kept.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Arm();
}

void Timer::ResetToDesign() {
  interval_ = design_interval_;
  enabled_ = design_enabled_;
}

void Timer::Arm() {
  // Arms only while the form is loaded, since Load arms every timer anyway. A negative interval
  // counts as 0 here, though Active stays false for it.
  if (form_->Loaded()) due_ms_ = NowMs() + static_cast<uint64_t>(std::max(interval_, 0));
}

bool Timer::Active() const {
  return form_->Loaded() && enabled_ && interval_ > 0;
}

bool Timer::Due(uint64_t now_ms) const {
  return Active() && !running_ && now_ms >= due_ms_;
}

void Timer::Fire(uint64_t now_ms) {
  // Keep the phase, and let all the intervals missed meanwhile collapse into this one tick.
  const auto interval = static_cast<uint64_t>(interval_);
  // Due only lets an active timer through, so the interval is above 0 and now is at or past due.
  // Example: interval 100, due 1000, now 1250 gives missed 2, and the next due is 1300.
  const uint64_t missed = (now_ms - due_ms_) / interval;
  due_ms_ += (missed + 1) * interval;

  // While Tick runs, running_ makes Due false, so a nested DoEvents does not fire this timer
  // again; the guard clears it even if Tick throws.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(running_);
  if (Tick) Tick();
}

// ---- Forms ----------------------------------------------------------------------------------

Form::Form(std::string name, std::string caption, int client_width, int client_height)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      client_width_(client_width),
      client_height_(client_height) {
  Forms().push_back(this);
}

Form::~Form() {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void Form::Load() {
  // A second Load does nothing: controls and timers are reset only once per load.
  if (loaded_) return;
  loaded_ = true;
  hwnd_ = next_hwnd++;
  for (Control* c : controls_) c->ResetToDesign();
  for (Timer* t : timers_) {
    t->ResetToDesign();
    LiveTimers().push_back(t);
    t->Arm();
  }
  platform::WindowCreated(*this);
  // Runs last, with loaded_ already set, so Form_Load may call Unload; Show checks for that.
  Form_Load();
}

void Form::Show() {
  Load();
  if (!loaded_ || visible_) return;  // Form_Load may have unloaded it again
  visible_ = true;
  platform::WindowShown(*this);
}

void Form::Hide() {
  if (!loaded_ || !visible_) return;
  visible_ = false;
  platform::WindowHidden(*this);
}

void Form::Unload() {
  if (!loaded_) return;
  Hide();
  auto& live = LiveTimers();
  // Only the timers leave the live list; controls keep their values until the next Load resets
  // them.
  for (Timer* t : timers_) live.erase(std::remove(live.begin(), live.end(), t), live.end());
  platform::WindowDestroyed(*this);
  loaded_ = false;
}

void Form::Move(int left, int top) {
  left_ = left;
  top_ = top;
  if (loaded_) platform::WindowChanged(*this);
}

void Form::Centre() {
  // Integer division; a form larger than the screen gets a negative position.
  Move((platform::ScreenWidth() - client_width_) / 2,
       (platform::ScreenHeight() - client_height_) / 2);
}

Control* Form::Find(const std::string& control_name) const {
  for (Control* c : controls_) {
    if (c->name() == control_name) return c;
  }
  return nullptr;
}

Control* Form::HitTest(int x, int y) const {
  // Later controls lie on top; frames only hold other controls.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    Control* c = *it;
    // Frames and labels never receive clicks; a click on one falls to the control underneath.
    if (c->kind() == ControlKind::Frame || c->kind() == ControlKind::Label) continue;
    if (c->enabled && c->Contains(x, y)) return c;
  }
  return nullptr;
}

// ---- Events ---------------------------------------------------------------------------------

void UnloadAll() {
  for (Form* f : Forms()) f->Unload();
  // Clearing the list also drops any live timer whose form was not in Forms().
  LiveTimers().clear();
  ForgetPads();
}

void Dispatch(const Event& event) {
  switch (event.type) {
    case EventType::Quit:
      // End throws, so control never continues into Close.
      End(0);
    case EventType::Close: {
      for (Form* f : Forms()) {
        if (f->hWnd() == event.window && f->Visible()) {
          // Only the first visible form with that handle hears it, and Form_QueryUnload decides
          // whether to close.
          f->Form_QueryUnload();
          return;
        }
      }
      return;
    }
    case EventType::KeyPress:
      for (Form* f : Forms()) {
        // Goes to the first visible, previewing form in construction order.
        if (!f->Visible() || !f->key_preview) continue;
        f->Form_KeyPress(event.key);
        return;
      }
      return;
    case EventType::KeyDown:
    case EventType::KeyUp: {
      // Keys go to the visible window that previews them, whatever window the event names: a
      // release can arrive tagged with a window that was hidden a moment ago.
      for (Form* f : Forms()) {
        if (!f->Visible() || !f->key_preview) continue;
        // Returns rather than continuing, so a repeat the first previewing form ignores reaches no
        // other form.
        if (event.repeat && !f->hears_key_repeat && event.key != f->repeating_key) return;
        if (event.type == EventType::KeyDown) {
          f->Form_KeyDown(event.key, event.shift);
        } else {
          f->Form_KeyUp(event.key, event.shift);
        }
        return;
      }
      return;
    }
    case EventType::PadAdded:
    case EventType::PadRemoved:
    case EventType::PadButtonDown:
    case EventType::PadButtonUp:
    case EventType::PadAxis: {
      // The pads' state is kept whatever window shows; the windows then hear of the change.
      const int number = TakePadEvent(event);
      // Zero means no pad for the windows to hear about.
      if (number == 0) return;
      const PadEvent pad_event{event.type, number, event.control, event.value};
      std::vector<Form*> visible;
      for (Form* f : Forms()) {
        if (f->Visible()) visible.push_back(f);
      }
      // A handler may show or hide windows; only those visible when the event came hear it.
      for (Form* f : visible) {
        if (f->Visible()) f->Form_Pad(pad_event);
      }
      return;
    }
    case EventType::Click: {
      for (Form* f : Forms()) {
        if (f->hWnd() != event.window || !f->Visible()) continue;
        Control* c = f->HitTest(event.x, event.y);
        if (c == nullptr) return;
        if (c->kind() == ControlKind::OptionButton) {
          auto* option = static_cast<OptionButton*>(c);
          // The option is selected before ClickIndex and Click run, so both handlers already see
          // it chosen.
          option->SetValue(true);
          if (option->ClickIndex) option->ClickIndex(option->index());
        }
        if (c->Click) c->Click();
        return;
      }
      return;
    }
  }
}

void DoEvents() {
  Event event;
  while (platform::PollEvent(event)) Dispatch(event);

  // Due timers tick earliest first; each is checked again just before it ticks, since an earlier
  // handler may have stopped it or unloaded its window.
  const uint64_t now = NowMs();
  const auto& live = LiveTimers();
  // The yield runs many times a frame; most calls find nothing due and allocate nothing.
  if (std::none_of(live.begin(), live.end(), [now](const Timer* t) { return t->Due(now); })) return;
  std::vector<Timer*> due;
  for (Timer* t : live) {
    if (t->Due(now)) due.push_back(t);
  }
  // Stable, so timers due at the same moment tick in the order they went live.
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer* a, const Timer* b) { return a->due_ms() < b->due_ms(); });
  for (Timer* t : due) {
    if (IsLive(t) && t->Due(now)) t->Fire(now);
  }
}

void WaitAndDoEvents() {
  const uint64_t now = NowMs();
  // A timer already overdue gives a wait of zero. Example: now 1000 and a timer due at 1020 gives
  // a wait of 20000 microseconds.
  uint64_t next = now + 50;
  for (const Timer* t : LiveTimers()) {
    if (t->Active() && !t->running()) next = std::min(next, std::max(t->due_ms(), now));
  }
  if (next > now) platform::WaitForEvents((next - now) * 1000);
  DoEvents();
}

void MsgBox(const std::string& text, const std::string& title) {
  // Long paths are shortened so the surrounding words stay in the box.
  platform::ShowMessageBox(ShortenLongWords(text, kBoxWordChars), title);
}

void End(int code) {
  // Unwinds out of whatever handler is running, carrying the code.
  throw ProgramEnd{code};
}

}  // namespace tk
