// Whole battles with people on game pads, on the headless backend: pads set up from the menu,
// driving, firing, the dead zone, a pad pulled out and put back, rumble, and battles of four pads
// against the computer and of eight people.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "support/battle.h"
#include "support/invariants.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

using testing_support::BattleTest;
using testing_support::ExpectedResult;
using tk::PadAxis;
using tk::PadButton;

// A person who aims at the nearest living tank and keeps the trigger down, on a pad or, for
// slots 1 and 2, on the keyboard.
struct Person {
  int slot;
  int32_t device;  // 0: the keyboard
  bool motors = true;
  int turn = 0;
  bool firing = false;

  void Key(int16_t key, bool down) const {
    if (down) {
      headless::KeyDown(key);
    } else {
      headless::KeyUp(key);
    }
  }
  int16_t TurnKey(int direction) const {
    if (slot == 1) return direction < 0 ? tk::vbKeyLeft : tk::vbKeyRight;
    return direction < 0 ? tk::vbKeyA : tk::vbKeyD;
  }

  void Play() {
    if (game.gamestarted != 1 || game.heading[slot] <= 0) return;
    int nearest = 0;
    double best = 1e9;
    for (int other = 1; other <= kSlots; ++other) {
      if (other == slot || game.heading[other] <= 0) continue;
      const double d =
          std::hypot(game.tankx[other] - game.tankx[slot], game.tanky[other] - game.tanky[slot]);
      if (d < best) {
        best = d;
        nearest = other;
      }
    }
    if (nearest == 0) return;
    // Headings count clockwise from straight up in steps of 10 degrees.
    const double degrees =
        std::atan2(game.tankx[nearest] - game.tankx[slot], game.tanky[slot] - game.tanky[nearest]) *
        180.0 / std::numbers::pi;
    const int want = (static_cast<int>(std::lround((degrees + 360.0) / 10.0)) % 36) + 1;
    const int diff = (want - game.heading[slot] + 36) % 36;
    const int next = diff == 0 ? 0 : (diff <= 18 ? 1 : -1);
    if (next != turn) {
      if (device != 0) {
        headless::PadAxis(device, PadAxis::LeftX, static_cast<int16_t>(next * 32767));
      } else {
        if (turn != 0) Key(TurnKey(turn), false);
        if (next != 0) Key(TurnKey(next), true);
      }
      turn = next;
    }
    if (!firing) {
      if (device != 0) {
        headless::PadButton(device, PadButton::A, true);
      } else {
        Key(slot == 1 ? tk::vbKeyReturn : tk::vbKeySpace, true);
      }
      firing = true;
    }
  }
};

class PadBattle : public BattleTest {
 protected:
  static void Press(int32_t device, PadButton button) {
    headless::PadButton(device, button, true);
    headless::PadButton(device, button, false);
    tk::DoEvents();
  }
  static void Connect(int32_t device, bool rumble = true) {
    headless::PadAdded(device, 0, rumble);
    tk::DoEvents();
  }
  static std::string PictureOf(int slot) {
    const std::string& path = dxfrmmenu.picp(slot).picture_path();
    return path.substr(path.rfind('/') + 1);
  }
  // Rumbles asked of one device, as their lengths.
  static std::vector<uint32_t> RumblesOf(int32_t device) {
    std::vector<uint32_t> lengths;
    for (const headless::Rumble& r : headless::Rumbles()) {
      if (r.device == device) lengths.push_back(r.ms);
    }
    return lengths;
  }
  // Runs a battle of the given people until it is decided; checks the result and the rumble.
  void FightToAResult(std::vector<Person> people) {
    RunBattle([&](uint64_t) {
      for (Person& p : people) p.Play();
    });
    ASSERT_TRUE(dxfrmwin.Visible());
    const std::string message = dxfrmwin.lblwin.Caption();
    EXPECT_EQ(message, ExpectedResult());
    EXPECT_EQ(message.find("still"), std::string::npos);
    for (const Person& p : people) {
      if (p.device == 0 || !p.motors) continue;
      SCOPED_TRACE("slot " + std::to_string(p.slot));
      const std::vector<uint32_t> rumbles = RumblesOf(p.device);
      const int hits = game.armoursetting - game.armour[p.slot];
      ASSERT_EQ(static_cast<int>(rumbles.size()), hits);
      // The last one is the longer one exactly when the tank was destroyed.
      for (int i = 0; i + 1 < hits; ++i) EXPECT_EQ(rumbles[i], rumbles[0]);
      if (hits >= 2) {
        EXPECT_EQ(rumbles.back() > rumbles[0], game.heading[p.slot] == 0);
      }
    }
  }
};

TEST_F(PadBattle, FourPadsAgainstFourComputerTanksFightToAResult) {
  game.reloadtime = 100;
  game.armoursetting = 4;
  // Slots 1 and 2 to the computer; then each pad's A takes the lowest slot without a person.
  headless::Click(dxfrmmenu, "picp1");
  headless::Click(dxfrmmenu, "picp2");
  tk::DoEvents();
  std::vector<Person> people;
  for (int i = 0; i < 4; ++i) {
    Connect(200 + i);
    Press(200 + i, PadButton::A);
    people.push_back({i + 1, 200 + i});
  }
  EXPECT_EQ(game.playertype, (PerSlot<int16_t>{0, 2, 2, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(game.padnumber, (PerSlot<int16_t>{0, 1, 2, 3, 4, 0, 0, 0, 0}));
  FightToAResult(people);

  // A on any pad is Continue, and the menu comes back as it was.
  Press(202, PadButton::A);
  EXPECT_FALSE(dxfrmwin.Visible());
  EXPECT_TRUE(dxfrmmenu.Visible());
  for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(PictureOf(slot), PadPicture(slot));
  EXPECT_EQ(game.padnumber, (PerSlot<int16_t>{0, 1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST_F(PadBattle, EightPeopleTwoOnTheKeyboardAndSixOnPadsPlayItThrough) {
  game.reloadtime = 100;
  game.armoursetting = 3;
  std::vector<Person> people{{1, 0}, {2, 0}};
  for (int i = 0; i < 6; ++i) {
    Connect(300 + i, /*rumble=*/i % 2 == 0);
    Press(300 + i, PadButton::A);
    if (i % 2 == 0) people.push_back({i + 3, 300 + i});
  }
  EXPECT_EQ(game.playertype, (PerSlot<int16_t>{0, 2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(game.padnumber, (PerSlot<int16_t>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
  // The pads without motors play as well; they are only left out of the rumble count.
  std::vector<Person> quiet{{4, 301, false}, {6, 303, false}, {8, 305, false}};
  for (Person& p : quiet) people.push_back(p);
  FightToAResult(people);
  for (const Person& p : quiet) EXPECT_TRUE(RumblesOf(p.device).empty());
}

// One pad on slot 6, top row at (500, 101) facing up; a second pad's person on slot 8 straight
// below it at (501, 501), who never touches the pad.
class SlotSixPad : public PadBattle {
 protected:
  static constexpr int32_t kSix = 60;
  static constexpr int32_t kEight = 80;
  void SetUp() override {
    PadBattle::SetUp();
    game.reloadtime = 100;
    game.armoursetting = 3;
    PeopleAnd();
    Connect(kSix);
    Connect(kEight);
    dxfrmmenu.SetSlot(6, {2, 1});
    dxfrmmenu.SetSlot(8, {2, 2});
  }
};

TEST_F(SlotSixPad, TurnsBothWaysFiresAndDestroys) {
  enum Phase { kWait, kLeft, kRight, kFire, kDone } phase = kWait;
  std::vector<int> headings;
  RunBattle([&](uint64_t) {
    const int h = game.heading[6];
    switch (phase) {
      case kWait:
        if (game.gamestarted == 1) {
          headings.push_back(h);
          headless::PadButton(kSix, PadButton::DpadLeft, true);
          phase = kLeft;
        }
        break;
      case kLeft:
        if (headings.back() != h) headings.push_back(h);
        if (h == 34) {
          headless::PadButton(kSix, PadButton::DpadLeft, false);
          headless::PadAxis(kSix, PadAxis::LeftX, 32767);
          phase = kRight;
        }
        break;
      case kRight:
        if (headings.back() != h) headings.push_back(h);
        if (h == 19) {
          headless::PadAxis(kSix, PadAxis::LeftX, 0);
          headless::PadButton(kSix, PadButton::RightShoulder, true);
          phase = kFire;
        }
        break;
      case kFire:
        EXPECT_EQ(h, 19) << "a released stick stops the turn";
        if (game.heading[8] == 0) {
          headless::PadButton(kSix, PadButton::RightShoulder, false);
          headless::PadButton(kSix, PadButton::Back, true);
          phase = kDone;
        }
        break;
      case kDone:
        break;
    }
  });
  EXPECT_EQ(phase, kDone);
  std::vector<int> expected{1, 36, 35, 34, 35, 36};
  for (int step = 1; step <= 19; ++step) expected.push_back(step);
  EXPECT_EQ(headings, expected);
  // Back left the battle as Escape does: straight to the menu.
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmwin.Visible());
  EXPECT_EQ(game.heading[8], 0);
  EXPECT_EQ(game.armour[8], 0);
  EXPECT_EQ(game.armour[6], 3);
  // Two short rumbles for the hits, a long one for the end; nothing for the shooter.
  const std::vector<uint32_t> rumbles = RumblesOf(kEight);
  ASSERT_EQ(rumbles.size(), 3u);
  EXPECT_EQ(rumbles[0], rumbles[1]);
  EXPECT_GT(rumbles[2], rumbles[0]);
  EXPECT_TRUE(RumblesOf(kSix).empty());
}

TEST_F(SlotSixPad, AStickRestingInsideTheDeadZoneNeverTurns) {
  // Drift and wobble a worn stick might show, each held for 20 frames, then a real push.
  const std::vector<std::pair<int16_t, int16_t>> rest{
      {9000, 0},     {-12000, 3000}, {16383, -16383}, {-16383, 16383}, {3000, -8000},
      {-8192, 8192}, {15000, 15000}, {0, 0},          {16000, -200},   {-15999, 1}};
  size_t step = 0;
  uint64_t play = 0;
  int turned_at = 0;
  RunBattle([&](uint64_t) {
    if (game.gamestarted != 1) return;
    ++play;
    if (step < rest.size()) {
      EXPECT_EQ(game.heading[6], 1) << "rest " << step;
      EXPECT_EQ(game.keyleft[6] + game.keyright[6], 0) << "rest " << step;
      if (play % 20 == 1) {
        headless::PadAxis(kSix, PadAxis::LeftX, rest[step].first);
        headless::PadAxis(kSix, PadAxis::LeftY, rest[step].second);
        ++step;
      }
      return;
    }
    if (play == rest.size() * 20 + 20) headless::PadAxis(kSix, PadAxis::LeftX, -20000);
    if (turned_at == 0 && game.heading[6] != 1) {
      turned_at = game.heading[6];
      headless::PadButton(kSix, PadButton::Back, true);
    }
  });
  // The push past the dead zone turned it, anticlockwise.
  EXPECT_EQ(turned_at, 36);
}

TEST_F(SlotSixPad, UnpluggedMidBattleItsFlagsClearAndPluggedBackItDrivesAgain) {
  uint64_t play = 0;
  float speed_when_pulled = 0;
  bool checked_clear = false;
  RunBattle([&](uint64_t) {
    if (game.gamestarted != 1) {
      // Held through the start delay: the presses count once play begins.
      if (play == 0) {
        headless::PadButton(kSix, PadButton::A, true);
        headless::PadButton(kSix, PadButton::DpadLeft, true);
        headless::PadAxis(kSix, PadAxis::TriggerRight, 30000);
      }
      play = 1;
      return;
    }
    ++play;
    if (play == 40) {
      EXPECT_EQ(game.keyfire[6], 1);
      EXPECT_EQ(game.keyleft[6], 1);
      EXPECT_EQ(game.keyforward[6], 1);
      speed_when_pulled = game.speed[6];
      EXPECT_GT(speed_when_pulled, 0.0F);
      headless::PadRemoved(kSix);
    } else if (play == 41) {
      EXPECT_EQ(game.keyfire[6], 0);
      EXPECT_EQ(game.keyleft[6], 0);
      EXPECT_EQ(game.keyforward[6], 0);
      EXPECT_EQ(game.keyright[6], 0);
      EXPECT_EQ(game.keyreverse[6], 0);
      checked_clear = true;
    } else if (play == 60) {
      // Rolling on at the speed it had: nobody accelerates it any more.
      EXPECT_FLOAT_EQ(game.speed[6], speed_when_pulled);
      EXPECT_EQ(tk::ConnectedPads(), 1);
      headless::PadAdded(61);
    } else if (play == 61) {
      EXPECT_EQ(tk::Pad(1).device, 61);
      headless::PadButton(61, PadButton::DpadDown, true);
    } else if (play == 80) {
      EXPECT_EQ(game.keyreverse[6], 1);
      EXPECT_LT(game.speed[6], speed_when_pulled);
      headless::PadButton(61, PadButton::Back, true);
    }
  });
  EXPECT_TRUE(checked_clear);
  EXPECT_GE(play, 80u);
  EXPECT_TRUE(dxfrmmenu.Visible());
}

}  // namespace
}  // namespace veltrach
