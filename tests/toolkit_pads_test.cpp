// Game pads in the toolkit, on the headless backend: numbering, the kept state, delivery to the
// visible windows, and rumble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "toolkit/pads.h"
#include "toolkit/toolkit.h"

namespace {

using testing_support::ResetProgram;
using tk::EventType;
using tk::PadAxis;
using tk::PadButton;

// This window records every pad event it receives as "type:pad:control:value", the same text Line
// builds, so expectations can compare strings.
class PadProbe : public tk::Form {
 public:
  explicit PadProbe(const char* name) : tk::Form(name, name, 100, 100) {}
  void Form_Pad(const tk::PadEvent& e) override {
    log.push_back(std::to_string(static_cast<int>(e.type)) + ":" + std::to_string(e.pad) + ":" +
                  std::to_string(e.control) + ":" + std::to_string(e.value));
  }
  std::vector<std::string> log;
};

// Both probes live at namespace scope across tests. SetUp clears their logs, shows one and leaves
// the other loaded but hidden, which the delivery checks rely on.
PadProbe shown{"shown"};
PadProbe hidden{"hidden"};

class ToolkitPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    shown.log.clear();
    hidden.log.clear();
    shown.Show();
    hidden.Load();
  }
  void TearDown() override { ResetProgram(); }
};

// control and value default to 0, which is what PadAdded and PadRemoved lines are expected to
// carry.
std::string Line(EventType type, int pad, int control = 0, int value = 0) {
  return std::to_string(static_cast<int>(type)) + ":" + std::to_string(pad) + ":" +
         std::to_string(control) + ":" + std::to_string(value);
}

TEST_F(ToolkitPadsTest, PadsTakeTheLowestFreeNumberAndKeepItWhileConnected) {
  headless::PadAdded(700);
  headless::PadAdded(12);
  headless::PadAdded(-3);
  tk::DoEvents();
  // Pads are numbered in announcement order, whatever their device ids, negative ones included.
  EXPECT_EQ(tk::ConnectedPads(), 3);
  EXPECT_EQ(tk::Pad(1).device, 700);
  EXPECT_EQ(tk::Pad(2).device, 12);
  EXPECT_EQ(tk::Pad(3).device, -3);

  // Pad 2 goes; the next pad takes its number, and 1 and 3 keep theirs.
  headless::PadRemoved(12);
  tk::DoEvents();
  EXPECT_FALSE(tk::Pad(2).connected);
  EXPECT_EQ(tk::ConnectedPads(), 2);
  headless::PadAdded(99);
  headless::PadAdded(99);  // announced twice: still one pad
  tk::DoEvents();
  // Device 99 takes the freed number 2 rather than 4, and its second announcement adds nothing.
  EXPECT_EQ(tk::Pad(2).device, 99);
  EXPECT_EQ(tk::Pad(1).device, 700);
  EXPECT_EQ(tk::Pad(3).device, -3);
  EXPECT_EQ(tk::ConnectedPads(), 3);
}

TEST_F(ToolkitPadsTest, ANinthPadHasNoNumberAndIsNotHeard) {
  // This announces devices 10 to 90; the first eight take numbers 1 to 8 and device 90 gets none.
  for (int32_t d = 1; d <= 9; ++d) headless::PadAdded(d * 10);
  tk::DoEvents();
  EXPECT_EQ(tk::ConnectedPads(), 8);
  // Clearing the log here drops the eight PadAdded lines, so only a delivery of the button press
  // could show.
  shown.log.clear();
  headless::PadButton(90, PadButton::A, true);
  tk::DoEvents();
  EXPECT_TRUE(shown.log.empty());
  // No numbered pad picked up the ninth device's press in its button state.
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(tk::Pad(n).buttons, 0u);
}

TEST_F(ToolkitPadsTest, ButtonsAndAxesAreKeptAndDeliveredToVisibleWindowsOnly) {
  headless::PadAdded(5);
  headless::PadButton(5, PadButton::DpadLeft, true);
  headless::PadButton(5, PadButton::A, true);
  headless::PadAxis(5, PadAxis::LeftY, -32768);
  headless::PadAxis(5, PadAxis::TriggerRight, 32767);
  headless::PadButton(5, PadButton::A, false);
  // All five changes are queued before a single DoEvents, and the state read afterwards is the
  // final one. So A, pressed and then released, is not held.
  tk::DoEvents();
  const tk::PadState& pad = tk::Pad(1);
  EXPECT_TRUE(pad.Held(PadButton::DpadLeft));
  EXPECT_FALSE(pad.Held(PadButton::A));
  // Both ends of the signed 16-bit range are kept exactly, and an axis that never moved reads 0.
  EXPECT_EQ(pad.Axis(PadAxis::LeftY), -32768);
  EXPECT_EQ(pad.Axis(PadAxis::TriggerRight), 32767);
  EXPECT_EQ(pad.Axis(PadAxis::LeftX), 0);

  const int left = static_cast<int>(PadButton::DpadLeft);
  const int a = static_cast<int>(PadButton::A);
  const std::vector<std::string> expected{
      Line(EventType::PadAdded, 1),
      Line(EventType::PadButtonDown, 1, left),
      Line(EventType::PadButtonDown, 1, a),
      Line(EventType::PadAxis, 1, static_cast<int>(PadAxis::LeftY), -32768),
      Line(EventType::PadAxis, 1, static_cast<int>(PadAxis::TriggerRight), 32767),
      Line(EventType::PadButtonUp, 1, a)};
  // The log keeps every step, including the press of A that the final state no longer shows.
  EXPECT_EQ(shown.log, expected);
  EXPECT_TRUE(hidden.log.empty());

  // Removal forgets everything the pad held, and says which pad went.
  headless::PadRemoved(5);
  tk::DoEvents();
  EXPECT_EQ(shown.log.back(), Line(EventType::PadRemoved, 1));
  EXPECT_FALSE(tk::Pad(1).Held(PadButton::DpadLeft));
  EXPECT_EQ(tk::Pad(1).Axis(PadAxis::LeftY), 0);
}

TEST_F(ToolkitPadsTest, EventsOfUnknownDevicesAndControlsAreDropped) {
  headless::PadAdded(1);
  headless::PadButton(2, PadButton::A, true);  // never announced
  tk::Event bad;
  bad.type = EventType::PadButtonDown;
  bad.device = 1;
  bad.control = 40;
  // TakePadEvent refuses a button code of 40 and an axis of -1 by returning 0.
  EXPECT_EQ(tk::TakePadEvent(bad), 0);
  bad.type = EventType::PadAxis;
  bad.control = -1;
  EXPECT_EQ(tk::TakePadEvent(bad), 0);
  tk::DoEvents();
  // The single log line is pad 1's PadAdded; neither the unannounced device nor the refused events
  // reached a window.
  EXPECT_EQ(shown.log.size(), 1u);
  EXPECT_EQ(tk::Pad(1).buttons, 0u);
  // Out-of-range numbers read as a pad that is not there.
  EXPECT_FALSE(tk::Pad(0).connected);
  EXPECT_FALSE(tk::Pad(9).connected);
}

TEST_F(ToolkitPadsTest, RumbleReachesConnectedPadsWithMotorsOnly) {
  headless::PadAdded(40);
  headless::PadAdded(41, 0, /*rumble=*/false);
  tk::DoEvents();
  // The arguments are pad number, low, high and duration in ms, matching the recorded fields
  // below.
  tk::RumblePad(1, 100, 200, 300);
  tk::RumblePad(2, 1, 2, 3);  // no motors: nothing, and no error
  tk::RumblePad(3, 1, 2, 3);  // no such pad
  // Only the pad with motors records a rumble; pad 2 and the absent pad 3 record nothing.
  ASSERT_EQ(headless::Rumbles().size(), 1u);
  EXPECT_EQ(headless::Rumbles()[0].device, 40);
  EXPECT_EQ(headless::Rumbles()[0].low, 100);
  EXPECT_EQ(headless::Rumbles()[0].high, 200);
  EXPECT_EQ(headless::Rumbles()[0].ms, 300u);
  headless::PadRemoved(40);
  tk::DoEvents();
  tk::RumblePad(1, 100, 200, 300);
  // After removal, number 1 names no connected pad, so the count stays at 1.
  EXPECT_EQ(headless::Rumbles().size(), 1u);
}

}  // namespace
