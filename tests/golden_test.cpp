// Golden battles: scripted battles from program start whose outcome, length, final state and
// last picture are committed here. A replay only shows that a build agrees with itself; this
// table shows that it agrees with the game as it was. A deliberate change of behaviour updates
// the table in the same commit and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "sim/random.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

// A key pressed or released after the given frame of the battle (180 frames are the start
// delay); delivered in that frame's idle stage, as a real key would be.
struct KeyAt {
  uint64_t frame;
  int16_t key;
  bool down;
};

struct GoldenCase {
  std::string name;
  int reloadtime, armoursetting;
  PerSlot<int16_t> players;
  uint64_t seed;  // the battle generator's state at program start
  std::vector<KeyAt> keys;
  // What the battle must come to: the result box's text ("menu" after Escape), the frames
  // presented, and digests of the final state and of the last picture shown.
  std::string result;
  uint64_t frames;
  uint64_t state_digest;
  uint64_t frame_digest;
};

// Both people drive up, brake, and turn to face each other; then `fire` goes down.
std::vector<KeyAt> DuelScript(std::vector<int16_t> fire) {
  std::vector<KeyAt> keys{
      {190, tk::vbKeyUp, true},    {190, tk::vbKeyW, true},      {210, tk::vbKeyUp, false},
      {210, tk::vbKeyW, false},    {210, tk::vbKeyDown, true},   {210, tk::vbKeyS, true},
      {230, tk::vbKeyDown, false}, {230, tk::vbKeyS, false},     {240, tk::vbKeyRight, true},
      {240, tk::vbKeyA, true},     {258, tk::vbKeyRight, false}, {258, tk::vbKeyA, false},
  };
  for (int16_t key : fire) keys.push_back({280, key, true});
  return keys;
}

constexpr PerSlot<int16_t> kTwoPeople{kNobody, kPerson, kPerson, kNobody, kNobody,
                                      kNobody, kNobody, kNobody, kNobody};
constexpr PerSlot<int16_t> kEightComputers{kNobody,   kComputer, kComputer, kComputer, kComputer,
                                           kComputer, kComputer, kComputer, kComputer};
constexpr PerSlot<int16_t> kPeopleAndSix{kNobody,   kPerson,   kPerson,   kComputer, kComputer,
                                         kComputer, kComputer, kComputer, kComputer};

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

class GoldenTest : public testing_support::BattleTest,
                   public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, PlaysAsItAlwaysHas) {
  const GoldenCase& c = GetParam();
  WriteSettingsFile(0, c.reloadtime, c.armoursetting);
  RestartProgram();
  game.playertype = c.players;
  SeedRnd(game.rng, c.seed);
  RunBattle([&](uint64_t frame) {
    for (const KeyAt& k : c.keys) {
      if (k.frame != frame) continue;
      if (k.down) {
        headless::KeyDown(k.key);
      } else {
        headless::KeyUp(k.key);
      }
    }
  });
  const std::string result = dxfrmwin.Visible() ? dxfrmwin.lblwin.Caption() : "menu";
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(frames_run, c.frames);
  EXPECT_EQ(testing_support::StateDigest(), c.state_digest);
  EXPECT_EQ(testing_support::FrameDigest(), c.frame_digest);
}

INSTANTIATE_TEST_SUITE_P(
    Battles, GoldenTest,
    ::testing::Values(GoldenCase{"PeopleDuelEnterWins", 300, 1, kTwoPeople, kRndStartState,
                                 DuelScript({tk::vbKeyReturn}), "Player 1 Wins", 323,
                                 12607471970671081383ULL, 6989335382538742628ULL},
                      GoldenCase{"PeopleDuelBothFireDraw", 300, 1, kTwoPeople, kRndStartState,
                                 DuelScript({tk::vbKeyReturn, tk::vbKeySpace}), "It was a draw",
                                 323, 4921572224883577548ULL, 16104666055802687850ULL},
                      GoldenCase{"EightComputers",
                                 200,
                                 3,
                                 kEightComputers,
                                 7,
                                 {},
                                 "Player 3 Wins",
                                 424,
                                 6464969990650715207ULL,
                                 897160039850179561ULL},
                      GoldenCase{"PeopleAmongSixComputersLeftWithEscape",
                                 100,
                                 40,
                                 kPeopleAndSix,
                                 11,
                                 {{200, tk::vbKeyUp, true},
                                  {200, tk::vbKeyReturn, true},
                                  {260, tk::vbKeyLeft, true},
                                  {300, tk::vbKeyLeft, false},
                                  {320, tk::vbKeySpace, true},
                                  {900, tk::vbKeyEscape, true}},
                                 "menu",
                                 900,
                                 11484817409298359032ULL,
                                 6877014204193840862ULL}),
    testing_support::CaseName());

}  // namespace
}  // namespace veltrach
