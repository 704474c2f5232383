/*
 * Builds scripted battles and plays them through the headless toolkit. DuelScript and Battle
 * assemble ScriptedBattle values; GoldenBattles keeps a list built once, and GoldenBattle and
 * PadsBattle start from it or from Battle. Play restarts the program with the battle's settings,
 * clock, players, pads and seed, then drives RunBattle with a per-frame callback that presses the
 * keys, pad buttons and sticks scheduled for that exact frame. LastReplay then loads the replay
 * the program kept of that battle.
 */
#include "support/scripted.h"

#include "battle/dxfrmwin.h"
#include "frontend/dxfrmmenu.h"
#include "sim/random.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace testing_support {

namespace {

// Pad n is plugged in and driven as device kFirstDevice + n, so pad 1 is device 101 and pad 2 is
// device 102.
constexpr int32_t kFirstDevice = 100;

}  // namespace

// Each movement key is held for a span of frames: Up and W from 190 to 210, Down and S from 210 to
// 230, Right and A from 240 to 258.
std::vector<Stroke> DuelScript(std::vector<int16_t> fire) {
  std::vector<Stroke> keys{
      {190, tk::vbKeyUp, true},    {190, tk::vbKeyW, true},      {210, tk::vbKeyUp, false},
      {210, tk::vbKeyW, false},    {210, tk::vbKeyDown, true},   {210, tk::vbKeyS, true},
      {230, tk::vbKeyDown, false}, {230, tk::vbKeyS, false},     {240, tk::vbKeyRight, true},
      {240, tk::vbKeyA, true},     {258, tk::vbKeyRight, false}, {258, tk::vbKeyA, false},
  };
  // Every fire key goes down at frame 280, all in the same frame, and none is released by the
  // script; DuelScript({Return}) yields 13 strokes.
  for (int16_t key : fire) keys.push_back({280, key, true});
  return keys;
}

ScriptedBattle Battle(std::string name, int reloadtime, int armoursetting,
                      veltrach::PerSlot<int16_t> players, uint64_t seed, std::vector<Stroke> keys) {
  ScriptedBattle b;
  b.name = std::move(name);
  b.reloadtime = reloadtime;
  b.armoursetting = armoursetting;
  b.players = players;
  b.seed = seed;
  b.keys = std::move(keys);
  return b;
}

const std::vector<ScriptedBattle>& GoldenBattles() {
  using veltrach::kRndStartState;
  // Built on the first call only, so the returned reference stays valid for the whole test run.
  static const std::vector<ScriptedBattle> battles{
      Battle("PeopleDuelEnterWins", 300, 1, kTwoPeople, kRndStartState,
             DuelScript({tk::vbKeyReturn})),
      Battle("PeopleDuelBothFireDraw", 300, 1, kTwoPeople, kRndStartState,
             DuelScript({tk::vbKeyReturn, tk::vbKeySpace})),
      Battle("EightComputers", 200, 3, kEightComputers, 7, {}),
      Battle("PeopleAmongSixComputersLeftWithEscape", 100, 40, kPeopleAndSix, 11,
             {{200, tk::vbKeyUp, true},
              {200, tk::vbKeyReturn, true},
              {260, tk::vbKeyLeft, true},
              {300, tk::vbKeyLeft, false},
              {320, tk::vbKeySpace, true},
              {900, tk::vbKeyEscape, true}}),
  };
  return battles;
}

ScriptedBattle PadsBattle() {
  using tk::PadButton;
  ScriptedBattle pads = Battle("PeopleOnPads", 200, 4, kPeopleAndSix, 5, {});
  // Indexed by slot, with index 0 unused as in the player tables: slot 3 gets pad 1 and slot 4
  // gets pad 2.
  pads.pads = {0, 0, 0, 1, 2, 0, 0, 0, 0};
  // Overrides the computer players that kPeopleAndSix puts in slots 3 and 4, so those slots become
  // people driven by the pads.
  pads.players[3] = pads.players[4] = veltrach::kPerson;
  // A stick move sets the left stick's x position, -32000 pushing one way and 30000 the other; a
  // button move's value 1 presses A and 0 releases it.
  pads.pad_moves = {{185, 1, true, PadButton::A, -32000}, {185, 2, false, PadButton::A, 1},
                    {200, 1, true, PadButton::A, 0},      {200, 1, false, PadButton::A, 1},
                    {230, 2, true, PadButton::A, 30000},  {260, 2, true, PadButton::A, 9000},
                    {300, 1, false, PadButton::A, 0},     {320, 2, false, PadButton::A, 0}};
  pads.keys = {{190, tk::vbKeyUp, true}, {190, tk::vbKeySpace, true}};
  return pads;
}

const ScriptedBattle& GoldenBattle(const std::string& name) {
  for (const ScriptedBattle& b : GoldenBattles()) {
    if (b.name == name) return b;
  }
  // An unknown name is a non-fatal test failure; returning the first battle still hands the caller
  // a valid reference.
  ADD_FAILURE() << "no golden battle " << name;
  return GoldenBattles().front();
}

std::string ScriptedTest::Play(const ScriptedBattle& battle) {
  using veltrach::game;
  // The settings file is written before the restart so that the fresh program starts from these
  // settings.
  WriteSettingsFile(0, battle.reloadtime, battle.armoursetting);
  RestartProgram();
  headless::AdvanceMs(battle.clock_ms);
  game.playertype = battle.players;
  // Slots run from 1 to kSlots; a pad of 0 leaves the slot on the keyboard or the computer.
  for (int s = 1; s <= veltrach::kSlots; ++s) {
    const int pad = battle.pads[static_cast<size_t>(s)];
    if (pad == 0) continue;
    headless::PadAdded(kFirstDevice + pad);
    // The event loop runs once so the program sees the new device before the pad is joined to its
    // slot.
    tk::DoEvents();
    game.padnumber[static_cast<size_t>(s)] = static_cast<int16_t>(pad);
  }
  // Seeded after the restart and the slot set-up, so the battle's generator starts exactly at
  // battle.seed.
  veltrach::SeedRnd(game.rng, battle.seed);
  RunBattle([&](uint64_t frame) {
    // Each frame scans the whole script; strokes sharing a frame are applied in list order.
    for (const Stroke& k : battle.keys) {
      if (k.frame != frame) continue;
      if (k.down) {
        headless::KeyDown(k.key);
      } else {
        headless::KeyUp(k.key);
      }
    }
    for (const PadMove& m : battle.pad_moves) {
      if (m.frame != frame) continue;
      if (m.stick) {
        headless::PadAxis(kFirstDevice + m.pad, tk::PadAxis::LeftX, m.value);
      } else {
        headless::PadButton(kFirstDevice + m.pad, m.button, m.value != 0);
      }
    }
    // An escape_at of 0 never presses Escape, so frame 0 cannot be scheduled this way.
    if (battle.escape_at != 0 && frame == battle.escape_at) headless::KeyDown(tk::vbKeyEscape);
    if (watch_frames) watch_frames(frame);
  });
  // Cleared so the watcher sees only this one Play.
  watch_frames = nullptr;
  return veltrach::dxfrmwin.Visible() ? veltrach::dxfrmwin.lblwin.Caption() : "menu";
}

// An empty path fails the expectation and returns a default Replay; a load failure reports the
// loader's reason.
veltrach::Replay ScriptedTest::LastReplay() {
  veltrach::Replay replay;
  std::string why;
  const std::string path = veltrach::LatestReplay();
  EXPECT_FALSE(path.empty()) << "no replay was kept";
  if (!path.empty()) {
    EXPECT_TRUE(veltrach::LoadReplay(path, replay, why)) << why;
  }
  return replay;
}

}  // namespace testing_support
