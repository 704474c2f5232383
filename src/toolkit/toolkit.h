// Our small forms-and-timers layer: windows with controls at pixel positions, timers, the
// yield (DoEvents), a message box and the end of the program. It holds state only; drawing
// and input belong to the backend behind platform.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/pads.h"
#include "toolkit/platform.h"
#include "toolkit/surface.h"

namespace tk {

// Colours are 0xRRGGBB.
constexpr uint32_t kButtonFace = 0xC0C0C0;
constexpr uint32_t kWindowText = 0x000000;

struct Font {
  std::string name = "MS Sans Serif";  // "MS Sans Serif" or "Comic Sans MS"
  float points = 8.25F;
  bool bold = false;
};

enum class Align { Left, Center, Right };
enum class BorderStyle { None, FixedSingle, FixedDialog };
enum class ControlKind { Label, CommandButton, PictureBox, OptionButton, Frame };

class Form;
class Frame;

// What every control has: a name, a kind, a rectangle relative to its container (the form's
// client area or an enclosing frame), a caption, a font and colours. Each control remembers the
// values it was designed with and gets them back whenever its form loads afresh.
class Control {
 public:
  Control(Form* form, ControlKind kind, std::string name, int left, int top, int width, int height,
          std::string caption = "", Font design_font = {});
  Control(Frame* frame, ControlKind kind, std::string name, int left, int top, int width,
          int height, std::string caption = "", Font design_font = {});
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Form& form() const { return *form_; }
  Frame* container() const { return container_; }

  // Position in the form's client area, through any enclosing frame.
  int ClientLeft() const;
  int ClientTop() const;
  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(int client_x, int client_y) const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  Font font;
  Align alignment = Align::Left;
  bool border = false;    // a sunken single border
  bool word_wrap = true;  // labels wrap at word boundaries
  uint32_t fore_colour = kWindowText;
  uint32_t back_colour = kButtonFace;
  bool enabled = true;

  // Clicks land here; labels and frames ignore them.
  std::function<void()> Click;

  virtual void ResetToDesign();

 protected:
  void Changed();

 private:
  void Register();
  Form* form_;
  Frame* container_ = nullptr;
  ControlKind kind_;
  std::string name_;
  int left_, top_, width_, height_;
  std::string caption_;
  std::string design_caption_;
};

class Label : public Control {
 public:
  Label(Form* form, std::string name, int left, int top, int width, int height, std::string caption,
        Font design_font = {})
      : Control(form, ControlKind::Label, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)) {}
  Label(Frame* frame, std::string name, int left, int top, int width, int height,
        std::string caption, Font design_font = {})
      : Control(frame, ControlKind::Label, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)) {}
};

class CommandButton : public Control {
 public:
  CommandButton(Form* form, std::string name, int left, int top, int width, int height,
                std::string caption, Font design_font = {})
      : Control(form, ControlKind::CommandButton, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)) {}
  CommandButton(Frame* frame, std::string name, int left, int top, int width, int height,
                std::string caption, Font design_font = {})
      : Control(frame, ControlKind::CommandButton, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)) {}
};

class Frame : public Control {
 public:
  Frame(Form* form, std::string name, int left, int top, int width, int height, std::string caption,
        Font design_font = {})
      : Control(form, ControlKind::Frame, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)) {}
};

// Shows a bitmap unscaled from its top-left corner. Loading reads the file at once and throws
// std::runtime_error naming the file when it cannot be read.
class PictureBox : public Control {
 public:
  PictureBox(Form* form, std::string name, int left, int top, int width, int height)
      : Control(form, ControlKind::PictureBox, std::move(name), left, top, width, height) {}
  void LoadPicture(const std::string& path);
  const tk::Surface* picture() const { return picture_.get(); }
  const std::string& picture_path() const { return path_; }
  void ResetToDesign() override;

 private:
  std::shared_ptr<const tk::Surface> picture_;
  std::string path_;
};

// Option buttons that share a container form one group: selecting one clears the others.
// Clicking one selects it and then runs the group's shared click handler with its index.
class OptionButton : public Control {
 public:
  OptionButton(Frame* frame, std::string name, int index, int left, int top, int width, int height,
               std::string caption, Font design_font = {}, bool selected = false)
      : Control(frame, ControlKind::OptionButton, std::move(name), left, top, width, height,
                std::move(caption), std::move(design_font)),
        index_(index),
        design_value_(selected),
        value_(selected) {}
  int index() const { return index_; }
  bool Value() const { return value_; }
  // Selects this button (and clears the others of its group); true only selects.
  void SetValue(bool value);
  std::function<void(int index)> ClickIndex;
  void ResetToDesign() override;

 private:
  int index_;
  bool design_value_;
  bool value_;
};

// A timer of a form. It ticks while its form is loaded and it is enabled with an interval above
// 0. An overdue timer ticks once, not once per missed interval, and keeps its phase. A handler
// still running is never entered again by its own timer.
class Timer {
 public:
  Timer(Form* form, std::string name, int interval_ms, bool enabled = true);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::string& name() const { return name_; }
  int Interval() const { return interval_; }
  // Setting the interval of an enabled timer starts its count afresh.
  void SetInterval(int interval_ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool running() const { return running_; }

  std::function<void()> Tick;

 private:
  // The toolkit's schedule: the form's load and the yield arm, test and fire timers.
  friend class Form;
  friend void DoEvents();
  friend void WaitAndDoEvents();
  void ResetToDesign();
  void Arm();
  bool Due(uint64_t now_ms) const;
  uint64_t due_ms() const { return due_ms_; }
  bool Active() const;
  void Fire(uint64_t now_ms);

  Form* form_;
  std::string name_;
  int design_interval_;
  bool design_enabled_;
  int interval_;
  bool enabled_;
  bool running_ = false;
  uint64_t due_ms_ = 0;
};

// A window. It is created (loaded) on its first Show, which runs Form_Load; Hide keeps it;
// Unload destroys it, and the next Show creates it afresh with every control and timer back at
// its design values.
class Form {
 public:
  Form(std::string name, std::string caption, int client_width, int client_height);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  void Show();
  void Hide();
  void Unload();
  // Loads without showing, as touching an unloaded window does.
  void Load();
  bool Loaded() const { return loaded_; }
  bool Visible() const { return visible_; }

  const std::string& name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  int32_t hWnd() const { return hwnd_; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  void Move(int left, int top);
  int Width() const { return client_width_; }
  int Height() const { return client_height_; }
  // Places the window in the middle of the screen.
  void Centre();

  // Window properties, fixed at design time.
  BorderStyle border_style = BorderStyle::FixedDialog;
  bool show_caption = true;
  bool show_in_taskbar = true;
  bool key_preview = false;
  // Whether a key held down reaches the window again and again as the keyboard repeats it. The
  // battle wants that; a box that a key closes must count only keys pressed while it shows.
  bool hears_key_repeat = true;
  // One key that reaches the window again and again all the same (0: none), such as Backspace in
  // a window that takes text.
  int16_t repeating_key = 0;
  // Whether the window takes typed text (Form_KeyPress). Text is read, through any input method,
  // only while such a window shows; elsewhere the keys are all that is read.
  bool takes_text = false;
  bool full_screen = false;  // the battle window: borderless, taken full screen by the display
  // Minimise, maximise and close boxes, where the window manager honours the request.
  bool control_box = false;
  uint32_t back_colour = kButtonFace;
  std::string icon_path;  // relative to the data folder; empty for none

  const std::vector<Control*>& controls() const { return controls_; }
  const std::vector<Timer*>& timers() const { return timers_; }
  Control* Find(const std::string& control_name) const;
  // The topmost enabled control under a client-area point that takes clicks, or null.
  Control* HitTest(int x, int y) const;

  // Events. Key codes are the game's virtual-key codes.
  virtual void Form_Load() {}
  virtual void Form_KeyDown(int16_t /*key*/, int16_t /*shift*/) {}
  virtual void Form_KeyUp(int16_t /*key*/, int16_t /*shift*/) {}
  // A character typed, as the keyboard's layout makes it (printable ASCII); Backspace comes as
  // a key-down of vbKeyBack.
  virtual void Form_KeyPress(int16_t /*ascii*/) {}
  // A close asked from outside (a window manager that shows a close box regardless, or the
  // window destroyed by another program). Windows without a way out of their own ignore it.
  virtual void Form_QueryUnload() {}
  // A game pad came, went, or moved a button or axis; every visible window hears it.
  virtual void Form_Pad(const PadEvent& /*event*/) {}

 private:
  friend class Control;
  friend class Timer;
  std::string name_;
  std::string caption_;
  int client_width_, client_height_;
  int left_ = 0, top_ = 0;
  bool loaded_ = false;
  bool visible_ = false;
  int32_t hwnd_ = 0;
  std::vector<Control*> controls_;
  std::vector<Timer*> timers_;
};

// The yield: delivers every pending input event and then every due timer tick, each handled
// completely before the next.
void DoEvents();
// One pass of the program's idle loop: waits for input or the next timer, then DoEvents.
void WaitAndDoEvents();

// A modal message box with OK. A long path (any run of more than kBoxWordChars characters
// without a space) is shortened in the middle, so that the words after it stay in view;
// callers write the whole text to standard error as well.
constexpr size_t kBoxWordChars = 160;
void MsgBox(const std::string& text, const std::string& title = "Veltrach");

// The clock's seconds within the current day, in single precision: the battle's random seed.
// The day is counted on the platform's clock, which is virtual under the test backend.
float SecondsSinceMidnight();

// Ends the program at once by unwinding to main (or to the test that ran it), which returns
// `code`. Handlers that catch everything must let this through.
struct ProgramEnd {
  int code;
};
[[noreturn]] void End(int code = 0);

// Unloads every form; tests start each case from a program with no windows.
void UnloadAll();
// Dispatches one input event to the visible form it belongs to.
void Dispatch(const Event& event);

}  // namespace tk
