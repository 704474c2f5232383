// The SDL backend's pads, driven through SDL's own virtual joystick: no display and no device
// needed. Each SDL button and axis must arrive as the toolkit's, and rumble must reach the pad.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "sdl/sdl_test_support.h"
#include "sdl/virtual_pad.h"
#include "toolkit/pads.h"
#include "toolkit/platform.h"

namespace {

using tk::EventType;
using tk::PadAxis;
using tk::PadButton;

struct RumbleRecord {
  int calls = 0;
  Uint16 low = 0;
  Uint16 high = 0;
};

int RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* r = static_cast<RumbleRecord*>(userdata);
  ++r->calls;
  r->low = low;
  r->high = high;
  return 0;
}

class SdlPadsTest : public sdl_test::DummyVideoTest {
 protected:
  void SetUp() override {
    const SDL_VirtualJoystickDesc desc = VirtualPad("Veltrach test pad", &rumble, RecordRumble);
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    const std::vector<tk::Event> added = Drain();
    ASSERT_EQ(added.size(), 1u);
    ASSERT_EQ(added[0].type, EventType::PadAdded);
    device = added[0].device;
    joystick = SDL_JoystickFromInstanceID(device);
    ASSERT_NE(joystick, nullptr);
  }
  void TearDown() override {
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    Drain();
  }

  // Every event the backend has for us now, as the game's idle loop would take them.
  static std::vector<tk::Event> Drain() {
    std::vector<tk::Event> events;
    tk::Event e;
    for (int pass = 0; pass < 3; ++pass) {
      while (tk::platform::PollEvent(e)) events.push_back(e);
    }
    return events;
  }

  RumbleRecord rumble;
  int index = -1;
  int32_t device = 0;
  SDL_Joystick* joystick = nullptr;
};

// Guide is left out: SDL holds its release back for a while, and the game does not use it.
TEST_F(SdlPadsTest, EveryButtonArrivesAsTheToolkitsButton) {
  struct Case {
    SDL_GameControllerButton sdl;
    PadButton ours;
  };
  const Case cases[] = {{SDL_CONTROLLER_BUTTON_A, PadButton::A},
                        {SDL_CONTROLLER_BUTTON_B, PadButton::B},
                        {SDL_CONTROLLER_BUTTON_X, PadButton::X},
                        {SDL_CONTROLLER_BUTTON_Y, PadButton::Y},
                        {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
                        {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
                        {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadButton::LeftStick},
                        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadButton::RightStick},
                        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::LeftShoulder},
                        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::RightShoulder},
                        {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DpadUp},
                        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpadDown},
                        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft},
                        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DpadRight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.sdl));
    for (const bool down : {true, false}) {
      ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, c.sdl, down ? 1 : 0), 0);
      const std::vector<tk::Event> events = Drain();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].type, down ? EventType::PadButtonDown : EventType::PadButtonUp);
      EXPECT_EQ(events[0].device, device);
      EXPECT_EQ(events[0].control, static_cast<int16_t>(c.ours));
    }
  }
}

TEST_F(SdlPadsTest, EveryAxisArrivesWithItsPosition) {
  struct Case {
    SDL_GameControllerAxis sdl;
    PadAxis ours;
    int16_t value;
  };
  const Case cases[] = {{SDL_CONTROLLER_AXIS_LEFTX, PadAxis::LeftX, -20000},
                        {SDL_CONTROLLER_AXIS_LEFTY, PadAxis::LeftY, 31000},
                        {SDL_CONTROLLER_AXIS_RIGHTX, PadAxis::RightX, 12345},
                        {SDL_CONTROLLER_AXIS_RIGHTY, PadAxis::RightY, -32768},
                        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadAxis::TriggerLeft, 32767},
                        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadAxis::TriggerRight, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForAxis(c.sdl));
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, c.sdl, c.value), 0);
    const std::vector<tk::Event> events = Drain();
    ASSERT_FALSE(events.empty());
    const tk::Event& last = events.back();
    EXPECT_EQ(last.type, EventType::PadAxis);
    EXPECT_EQ(last.device, device);
    EXPECT_EQ(last.control, static_cast<int16_t>(c.ours));
    // SDL maps triggers from the joystick's full range onto 0..32767.
    if (c.ours == PadAxis::TriggerLeft || c.ours == PadAxis::TriggerRight) {
      EXPECT_GT(last.value, 0);
    } else {
      EXPECT_EQ(last.value, c.value);
    }
  }
}

TEST_F(SdlPadsTest, RumbleReachesThePadAndRemovalIsAnnounced) {
  tk::platform::RumblePad(device, 0x1234, 0xABCD, 100);
  EXPECT_EQ(rumble.calls, 1);
  EXPECT_EQ(rumble.low, 0x1234);
  EXPECT_EQ(rumble.high, 0xABCD);
  // A device that is not there is quietly ignored.
  tk::platform::RumblePad(device + 1000, 1, 1, 1);

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  index = -1;
  const std::vector<tk::Event> events = Drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::PadRemoved);
  EXPECT_EQ(events[0].device, device);
  tk::platform::RumblePad(device, 1, 1, 1);
  EXPECT_EQ(rumble.calls, 1);
}

// A message box takes every event while it shows. A button or stick let go meanwhile must still
// reach the game when it closes, or the toolkit would hold it down for good and the next battle
// would see that pad's tank fire or drive on its own. A press meanwhile stays the box's.
TEST_F(SdlPadsTest, WhatIsLetGoWhileAMessageBoxShowsIsHeardAfterIt) {
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 30000), 0);
  Drain();
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 0), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1), 0);
  // Into SDL's queue, ahead of the Escape that closes the box.
  SDL_PumpEvents();
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.state = SDL_PRESSED;
  escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  escape.key.keysym.sym = SDLK_ESCAPE;
  ASSERT_EQ(SDL_PushEvent(&escape), 1) << SDL_GetError();
  // A pressed again just after the box closed, before the game looked.
  SDL_Event press{};
  press.type = SDL_CONTROLLERBUTTONDOWN;
  press.cbutton.which = device;
  press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  press.cbutton.state = SDL_PRESSED;
  ASSERT_EQ(SDL_PushEvent(&press), 1) << SDL_GetError();
  tk::platform::ShowMessageBox("A pad's buttons let go meanwhile", "Veltrach");

  std::vector<EventType> a;
  bool centred = false;
  for (const tk::Event& e : Drain()) {
    EXPECT_NE(e.type, EventType::KeyDown) << "the box did not take its Escape";
    if (e.control == static_cast<int16_t>(PadButton::A) &&
        (e.type == EventType::PadButtonDown || e.type == EventType::PadButtonUp)) {
      a.push_back(e.type);
    }
    EXPECT_FALSE(e.type == EventType::PadButtonDown &&
                 e.control != static_cast<int16_t>(PadButton::A))
        << "a press went past the box: " << e.control;
    if (e.type == EventType::PadAxis && e.control == static_cast<int16_t>(PadAxis::LeftX)) {
      centred = e.value == 0;
    }
  }
  EXPECT_EQ(a, (std::vector<EventType>{EventType::PadButtonUp, EventType::PadButtonDown}))
      << "A was let go while the box showed, and pressed after it";
  EXPECT_TRUE(centred) << "the stick came back while the box showed";
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0), 0);
}

}  // namespace
