// The forms-and-timers layer on the headless backend: form lifecycle, timers, the yield, option
// groups, click routing and key translation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/keys.h"
#include "toolkit/numbers.h"
#include "toolkit/text.h"
#include "toolkit/toolkit.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using testing_support::ResetProgram;

// The form holds one control of each kind the tests need, plus a log that the handlers append to,
// so a test can check order by comparing logs.
class ProbeForm : public tk::Form {
 public:
  ProbeForm() : tk::Form("probe", "Probe", 200, 100) {
    key_preview = true;
    fast.Tick = [this] { log.push_back("fast@" + std::to_string(headless::NowMs())); };
    slow.Tick = [this] { log.push_back("slow@" + std::to_string(headless::NowMs())); };
    button.Click = [this] { log.push_back("button"); };
    nested.Click = [this] { log.push_back("nested"); };
    on.ClickIndex = [this](int i) { log.push_back("option" + std::to_string(i)); };
    off.ClickIndex = [this](int i) { log.push_back("option" + std::to_string(i)); };
  }
  void Form_Load() override {
    ++loads;
    caption.SetCaption("loaded");
  }
  void Form_KeyDown(int16_t key, int16_t) override { log.push_back("down" + std::to_string(key)); }
  void Form_KeyUp(int16_t key, int16_t) override { log.push_back("up" + std::to_string(key)); }

  // fast starts enabled at 10 ms. slow is built disabled (the false) at 35 ms and ticks only where
  // a test enables it.
  tk::Timer fast{this, "fast", 10};
  tk::Timer slow{this, "slow", 35, false};
  tk::Label caption{this, "caption", 0, 0, 50, 20, "design"};
  tk::CommandButton button{this, "button", 10, 30, 40, 20, "Go"};
  tk::Frame frame{this, "frame", 100, 10, 90, 80, "Group"};
  // nested is placed inside frame, so its 5, 50 are relative to the frame's 100, 10; the click
  // tests rely on that offset.
  tk::CommandButton nested{&frame, "nested", 5, 50, 30, 20, "In"};
  // The two option buttons share the frame and take indices 0 and 1; on starts selected.
  tk::OptionButton on{&frame, "on", 0, 5, 10, 60, 15, "ON", {}, true};
  tk::OptionButton off{&frame, "off", 1, 5, 28, 60, 15, "OFF"};

  int loads = 0;
  std::vector<std::string> log;
};

// One global form serves every test, so its state carries over unless SetUp or ResetProgram clears
// it.
ProbeForm probe;

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    probe.log.clear();
    probe.loads = 0;
    // Tests replace fast.Tick with lambdas that capture their locals by reference. Resetting it
    // keeps a later test from calling into a finished test's locals.
    probe.fast.Tick = [] {};
  }
  void TearDown() override { ResetProgram(); }
};

TEST_F(ToolkitTest, FormLoadsOnFirstShowAndAfreshAfterUnload) {
  EXPECT_FALSE(probe.Loaded());
  // The first Show loads the form, which runs Form_Load and replaces the design caption.
  probe.Show();
  EXPECT_TRUE(probe.Loaded());
  EXPECT_TRUE(probe.Visible());
  EXPECT_EQ(probe.loads, 1);
  EXPECT_EQ(probe.caption.Caption(), "loaded");

  probe.Hide();
  probe.Show();
  EXPECT_EQ(probe.loads, 1) << "a hidden window is only shown again";

  probe.caption.SetCaption("changed");
  probe.slow.SetEnabled(true);
  // Changes made before unloading are thrown away along with the window.
  probe.Unload();
  EXPECT_FALSE(probe.Loaded());
  EXPECT_FALSE(headless::Window(probe).exists);

  probe.Load();
  EXPECT_EQ(probe.loads, 2);
  EXPECT_FALSE(probe.Visible()) << "loading does not show";
  EXPECT_FALSE(probe.slow.Enabled()) << "timers come back with their design values";
  // There is one window creation per load: the first Show and this Load.
  EXPECT_EQ(headless::Window(probe).creations, 2);
}

TEST_F(ToolkitTest, CentreUsesScreenAndClientSize) {
  probe.Show();
  probe.Centre();
  // 200 and 100 are the form's size from its constructor, so the centred position is half of the
  // difference from the screen size.
  EXPECT_EQ(probe.Left(), (tk::platform::ScreenWidth() - 200) / 2);
  EXPECT_EQ(probe.Top(), (tk::platform::ScreenHeight() - 100) / 2);
}

TEST_F(ToolkitTest, TimersTickOnScheduleOnlyWhileLoadedAndEnabled) {
  std::vector<uint64_t> ticks;
  probe.fast.Tick = [&] { ticks.push_back(headless::NowMs()); };
  // The form has not been shown, so it is not loaded.
  headless::RunFor(50);
  EXPECT_TRUE(ticks.empty()) << "a timer of an unloaded window never ticks";

  probe.Show();
  const uint64_t start = headless::NowMs();
  headless::RunFor(45);
  ASSERT_EQ(ticks.size(), 4U);
  // 45 ms holds four 10 ms ticks, at start + 10, 20, 30 and 40.
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], start + 10 * (i + 1));

  probe.fast.SetEnabled(false);
  headless::RunFor(50);
  EXPECT_EQ(ticks.size(), 4U);
  probe.Unload();
  // Enabling a timer of an unloaded form does not make it tick.
  probe.fast.SetEnabled(true);
  headless::RunFor(50);
  EXPECT_EQ(ticks.size(), 4U);
}

TEST_F(ToolkitTest, OverdueTimerTicksOnceAndKeepsItsPhase) {
  std::vector<uint64_t> ticks;
  probe.fast.Tick = [&] { ticks.push_back(headless::NowMs()); };
  probe.Show();
  const uint64_t start = headless::NowMs();
  headless::AdvanceMs(55);  // five intervals missed while something else held the thread
  // The 55 ms jump covers five due ticks, but only one is delivered.
  tk::DoEvents();
  ASSERT_EQ(ticks.size(), 1U);
  headless::AdvanceMs(5);
  tk::DoEvents();
  ASSERT_EQ(ticks.size(), 2U) << "the next tick keeps the original 10 ms phase";
  // The next due time is counted from start, not from the late tick, so it comes at start + 60
  // rather than start + 65.
  EXPECT_EQ(ticks[1], start + 60);
}

TEST_F(ToolkitTest, RunningHandlerIsNotReenteredByItsOwnTimer) {
  int depth = 0;
  int max_depth = 0;
  int slow_ticks = 0;
  probe.slow.Tick = [&] { ++slow_ticks; };
  probe.fast.Tick = [&] {
    ++depth;
    max_depth = std::max(max_depth, depth);
    // A handler that yields for a long time, as the frame loop does.
    for (int i = 0; i < 20; ++i) {
      headless::AdvanceMs(10);
      tk::DoEvents();
    }
    --depth;
  };
  probe.Show();
  probe.slow.SetEnabled(true);
  headless::RunFor(15);
  EXPECT_EQ(max_depth, 1);
  // slow, at 35 ms, falls due five times in those 200 ms (35 · 5 = 175 ≤ 200 < 210).
  EXPECT_GE(slow_ticks, 5) << "other timers still tick inside the yield";
}

TEST_F(ToolkitTest, SettingIntervalRestartsTheCount) {
  std::vector<uint64_t> ticks;
  probe.fast.Tick = [&] { ticks.push_back(headless::NowMs()); };
  probe.Show();
  headless::AdvanceMs(8);
  const uint64_t set_at = headless::NowMs();
  // The first tick comes 30 ms after set_at, not at the 10 ms mark that was only 2 ms away.
  probe.fast.SetInterval(30);
  headless::RunFor(35);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks[0], set_at + 30);
}

TEST_F(ToolkitTest, HandlerThatUnloadsItsFormStopsItsOtherTimers) {
  int slow_ticks = 0;
  probe.slow.Tick = [&] { ++slow_ticks; };
  probe.fast.Tick = [&] { probe.Unload(); };
  probe.Show();
  // slow and fast now fall due at the same 10 ms, and the unload in fast's handler keeps slow from
  // ticking at all.
  probe.slow.SetInterval(10);
  probe.slow.SetEnabled(true);
  headless::RunFor(30);
  EXPECT_FALSE(probe.Loaded());
  EXPECT_EQ(slow_ticks, 0);
}

TEST_F(ToolkitTest, EventsAreDeliveredBeforeTimersInOrder) {
  probe.fast.Tick = [&] { probe.log.push_back("tick"); };
  probe.Show();
  // The tick falls due before the events are queued, yet the log shows it after them.
  headless::AdvanceMs(10);
  headless::KeyDown(38);
  headless::Click(probe, "button");
  headless::KeyUp(38);
  tk::DoEvents();
  EXPECT_EQ(probe.log, (std::vector<std::string>{"down38", "button", "up38", "tick"}));
}

struct ClickCase {
  const char* name;
  int x, y;
  const char* expect;  // empty: nothing happens
};

class ClickTest : public ToolkitTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTest, LandsOnTheControlUnderThePoint) {
  probe.Show();
  headless::ClickAt(probe, GetParam().x, GetParam().y);
  tk::DoEvents();
  std::vector<std::string> expected;
  // An empty expect string stands for no log entry.
  if (*GetParam().expect) expected.push_back(GetParam().expect);
  EXPECT_EQ(probe.log, expected);
}

// The button covers x 10 to 49 and y 30 to 49, so x 50 and y 50 both miss it. In form terms nested
// sits at (105, 60), and "off" at (105, 38) with a size of 60 by 15, so (110, 40) hits index 1.
// The label and the frame's own area log nothing.
INSTANTIATE_TEST_SUITE_P(
    Points, ClickTest,
    ::testing::Values(ClickCase{"ButtonTopLeft", 10, 30, "button"},
                      ClickCase{"ButtonBottomRightInside", 49, 49, "button"},
                      ClickCase{"JustRightOfButton", 50, 40, ""},
                      ClickCase{"JustBelowButton", 20, 50, ""}, ClickCase{"OnLabel", 5, 5, ""},
                      ClickCase{"NestedInFrameUsesFrameOffset", 106, 61, "nested"},
                      ClickCase{"FrameOwnArea", 180, 15, ""},
                      ClickCase{"OptionInFrame", 110, 40, "option1"}),
    testing_support::CaseName());

TEST_F(ToolkitTest, ClicksOnHiddenWindowsAreIgnored) {
  probe.Show();
  probe.Hide();
  headless::Click(probe, "button");
  tk::DoEvents();
  EXPECT_TRUE(probe.log.empty());
}

TEST_F(ToolkitTest, OptionButtonsFormOneGroupWithASharedHandler) {
  probe.Show();
  EXPECT_TRUE(probe.on.Value());
  EXPECT_FALSE(probe.off.Value());
  headless::Click(probe, "off");
  tk::DoEvents();
  EXPECT_FALSE(probe.on.Value());
  EXPECT_TRUE(probe.off.Value());
  headless::Click(probe, "on");
  tk::DoEvents();
  EXPECT_TRUE(probe.on.Value());
  EXPECT_FALSE(probe.off.Value());
  // The shared handler receives the index of the clicked button: off (1) first, then on (0).
  EXPECT_EQ(probe.log, (std::vector<std::string>{"option1", "option0"}));
}

TEST_F(ToolkitTest, KeysGoToTheVisibleWindowWhateverWindowTheyName) {
  // A press with no window visible is dropped rather than held for later, so the log afterwards
  // holds only the release.
  headless::KeyDown(65);
  tk::DoEvents();
  EXPECT_TRUE(probe.log.empty()) << "no window is visible";
  probe.Show();
  tk::Event release;
  release.type = tk::EventType::KeyUp;
  release.window = 12345;  // a window that no longer exists
  release.key = 65;
  tk::Dispatch(release);
  EXPECT_EQ(probe.log, (std::vector<std::string>{"up65"}));
}

TEST_F(ToolkitTest, EndUnwindsToTheCallerWithItsStatus) {
  probe.fast.Tick = [] { tk::End(3); };
  probe.Show();
  // RunFor reports false here, where End stopped the run before its 100 ms.
  EXPECT_FALSE(headless::RunFor(100));
  EXPECT_TRUE(headless::Ended());
  EXPECT_EQ(headless::ExitCode(), 3);
  EXPECT_FALSE(probe.fast.running()) << "the unwinding leaves no timer marked as running";
}

// The program's windows outlive main: leaving with one still loaded must not touch the toolkit's
// own lists after they are gone (the sanitizer build sees it).
TEST_F(ToolkitTest, LeavingWithAWindowStillLoadedIsClean) {
  // The death-test child shows the form and exits with 0, so a crash while tearing down the global
  // windows would change the status. The "" matcher accepts any output.
  EXPECT_EXIT(
      {
        probe.Show();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ToolkitTest, MessageBoxesAreRecorded) {
  tk::MsgBox("hello", "Title");
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text, "hello");
  EXPECT_EQ(headless::Messages()[0].title, "Title");
}

// Words of more than ten bytes kept to their first four and last three around "...", never
// cutting a character in two; bytes that begin no character (a stray UTF-8 continuation, as in a
// file name that is not UTF-8) are never taken for the end of one before the word.
struct ShortenCase {
  const char* name;
  std::string text;
  std::string shortened;
};

class ShortenLongWordsTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenLongWordsTest, KeepsBothEndsOfEachLongWord) {
  // Words are limited to 10 bytes.
  EXPECT_EQ(tk::ShortenLongWords(GetParam().text, 10), GetParam().shortened);
}

// A word of exactly 10 bytes stays. "/0123456789abc" has 14 bytes and keeps "/012" and "abc". When
// the fourth head byte or third tail byte would split a two-byte character, that whole character
// is dropped from that side. A head made only of stray continuation bytes keeps nothing before
// "...".
INSTANTIATE_TEST_SUITE_P(
    Words, ShortenLongWordsTest,
    ::testing::Values(
        ShortenCase{"ShortWordsStay", "a bc\ndef 0123456789", "a bc\ndef 0123456789"},
        ShortenCase{"LongWordBetweenWords", "see /0123456789abc now", "see /012...abc now"},
        ShortenCase{"CharacterAtTheHeadCut", "abc\xC3\xA9ghijklm", "abc...klm"},
        ShortenCase{"CharacterAtTheTailCut", "abcdefghij\xC3\xA9yz", "abcd...yz"},
        ShortenCase{"WholeCharacterInTheTail", "abcdefghij\xC3\xA9z", "abcd...\xC3\xA9z"},
        ShortenCase{"StrayBytesAfterAWord", "x \x80\x80\x80\x80\x80\x80ghijklm y", "x ...klm y"},
        ShortenCase{"StrayBytesFirst", "\x80\x80\x80\x80\x80\x80ghijklm y", "...klm y"}),
    testing_support::CaseName());

struct KeyCase {
  const char* name;
  int usage;
  int16_t code;
};

class KeyTranslationTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslationTest, MapsKeyPositionsToGameCodes) {
  // The input is a key-position usage number; keys without a game code come back as 0.
  EXPECT_EQ(tk::VirtualKeyFromScancode(GetParam().usage), GetParam().code);
}

// Return and KeypadEnter both give 13, and the modifiers give 0, the same as an unknown key.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTranslationTest,
                         ::testing::Values(KeyCase{"Left", 80, 37}, KeyCase{"Up", 82, 38},
                                           KeyCase{"Right", 79, 39}, KeyCase{"Down", 81, 40},
                                           KeyCase{"Return", 40, 13},
                                           KeyCase{"KeypadEnter", 88, 13}, KeyCase{"Space", 44, 32},
                                           KeyCase{"Escape", 41, 27}, KeyCase{"A", 4, 65},
                                           KeyCase{"D", 7, 68}, KeyCase{"S", 22, 83},
                                           KeyCase{"W", 26, 87}, KeyCase{"Z", 29, 90},
                                           KeyCase{"LeftShift", 225, 0}, KeyCase{"CapsLock", 57, 0},
                                           KeyCase{"Unknown", 0, 0}),
                         testing_support::CaseName());

// Rounding to 32 bits is nearbyint's, ties to even, up to the edges of the range, where it
// refuses rather than wraps.
TEST(NumbersTest, RoundToInt32TiesToEvenAndRefusesWhatDoesNotFit) {
  // Ties go to the even neighbour: 2.5 to 2, -2.5 to -2 and 797.5 to 798. -2147483648.5 rounds to
  // -2147483648, which still fits.
  for (const double v : {0.0, 0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 3.49999, 797.5, -13.7, 1e9 + 0.5,
                         2147483647.0, 2147483647.4999, -2147483648.0, -2147483648.5}) {
    EXPECT_EQ(tk::RoundToInt32(v), static_cast<int32_t>(std::nearbyint(v))) << v;
  }
  // Each of these rounds to a value outside int32: 2147483647.5 ties to 2147483648, and
  // -2147483648.5000005 goes to -2147483649. NaN and the infinities have no integer at all.
  for (const double v :
       {2147483647.5, 2147483648.0, -2147483648.5000005, -3e9, 1e300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(tk::RoundToInt32(v), std::overflow_error) << v;
  }
}

}  // namespace
