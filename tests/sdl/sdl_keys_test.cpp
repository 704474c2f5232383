// The SDL backend's keys: whether a key-down only repeats a key held down (boxes closed by a key
// count only fresh presses), by SDL's record of the keys held or, on X, by X's, which SDL's
// forgets whenever none of our windows has the focus for a moment. No display needed: the events
// are queued as SDL would queue them on an X display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sdl/sdl_test_support.h"
#include "sdl/x_events.h"
#include "support/case_name.h"
#include "toolkit/keys.h"
#include "toolkit/platform.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

// Events queued one after another: X's raw news and SDL's own key events, as SDL queues them on
// an X display (its raw event first). The last key event is the one looked at.
struct Step {
  Uint32 type;   // SDL_SYSWMEVENT, SDL_KEYDOWN, SDL_KEYUP or SDL_WINDOWEVENT (the focus gained)
  XNews news;    // for SDL_SYSWMEVENT
  Uint8 repeat;  // for SDL_KEYDOWN: whether SDL's own record had the key held
};

constexpr Step XDown{SDL_SYSWMEVENT, XNews::KeyDown, 0};
constexpr Step XUp{SDL_SYSWMEVENT, XNews::KeyUp, 0};
constexpr Step Down{SDL_KEYDOWN, XNews::KeyDown, 0};
constexpr Step DownRepeated{SDL_KEYDOWN, XNews::KeyDown, 1};
constexpr Step Up{SDL_KEYUP, XNews::KeyUp, 0};

struct KeyCase {
  const char* name;
  std::vector<Step> steps;
  bool repeated;
};

class SdlKeysTest : public sdl_test::DummyVideoTest,
                    public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlKeysTest, AKeyDownIsARepeatWhenSDLOrXHadTheKeyHeld) {
  const KeyCase& c = GetParam();
  tk::Event ignored;
  while (tk::platform::PollEvent(ignored)) {
  }
  // Whatever the last case left, X's record starts with no key held.
  std::vector<Step> steps{{SDL_SYSWMEVENT, XNews::NothingHeld, 0}};
  steps.insert(steps.end(), c.steps.begin(), c.steps.end());
  for (const Step& step : steps) {
    SDL_Event e;
    SDL_zero(e);
    e.type = step.type;
    if (step.type == SDL_SYSWMEVENT) e.syswm.msg = XEventMessage(step.news);
    if (step.type == SDL_WINDOWEVENT) e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    if (step.type == SDL_KEYDOWN || step.type == SDL_KEYUP) {
      e.key.state = step.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.repeat = step.repeat;
      e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  std::vector<tk::Event> keys;
  for (tk::Event e; tk::platform::PollEvent(e);) keys.push_back(e);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back().type, tk::EventType::KeyDown);
  EXPECT_EQ(keys.back().key, tk::vbKeyReturn);
  EXPECT_EQ(keys.back().repeat, c.repeated);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeysTest,
    ::testing::Values(
        // Without X's raw events (SDL's dummy driver, Wayland): SDL's word alone.
        KeyCase{"PressedWithoutX", {Down}, false},
        KeyCase{"RepeatedWithoutX", {Down, DownRepeated}, true},
        KeyCase{"PressedOnX", {XDown, Down}, false},
        KeyCase{"RepeatedOnX", {XDown, Down, XDown, DownRepeated}, true},
        KeyCase{"PressedAgainOnX", {XDown, Down, XUp, Up, XDown, Down}, false},
        // SDL let go of the key as the focus moved between our windows; X repeats it to the
        // window that has the focus now.
        KeyCase{"HeldIntoAWindowThatGainsTheFocus",
                {XDown,
                 Down,
                 Up,
                 {SDL_SYSWMEVENT, XNews::FocusGained, 0},
                 {SDL_WINDOWEVENT, XNews::FocusGained, 0},
                 {SDL_SYSWMEVENT, XNews::KeyHeld, 0},
                 XDown,
                 Down},
                true},
        // Pressed while another program had the focus, and held into one of our windows.
        KeyCase{"HeldFromAnotherProgram",
                {{SDL_SYSWMEVENT, XNews::FocusGained, 0},
                 {SDL_SYSWMEVENT, XNews::KeyHeld, 0},
                 XDown,
                 Down},
                true},
        // Let go of while another program had the focus: pressed afresh once back.
        KeyCase{"ReleasedElsewhereAndPressedAgain",
                {XDown, Down, Up, {SDL_SYSWMEVENT, XNews::NothingHeld, 0}, XDown, Down},
                false}),
    testing_support::CaseName());

class SdlKeyReleaseTest : public sdl_test::DummyVideoTest {};

// Alt+Enter switches between full screen and a window, and the game never hears that press. Enter
// held as slot 1's fire key and let go while Alt is down is an ordinary release all the same:
// without it the game would hold fire down until Enter was pressed again.
TEST_F(SdlKeyReleaseTest, EnterLetGoWithAltDownIsStillLetGo) {
  tk::Event ignored;
  while (tk::platform::PollEvent(ignored)) {
  }
  for (const auto& [type, mod] : {std::pair<Uint32, Uint16>{SDL_KEYDOWN, KMOD_NONE},
                                  std::pair<Uint32, Uint16>{SDL_KEYUP, KMOD_LALT}}) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  std::vector<tk::Event> keys;
  for (tk::Event e; tk::platform::PollEvent(e);) keys.push_back(e);
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(keys[0].type, tk::EventType::KeyDown);
  EXPECT_EQ(keys[1].type, tk::EventType::KeyUp);
  EXPECT_EQ(keys[1].key, tk::vbKeyReturn);
}

}  // namespace
