// Battles scripted from program start: the settings, who drives each slot, the generator's state
// and the time of day, then key strokes and pad moves at chosen frames, delivered in those
// frames' idle stages as real ones would be. The golden battles, the step's sync and rollback
// checks and the replay tests all play such battles through the real battle window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/game.h"
#include "battle/replay.h"
#include "support/battle.h"
#include "toolkit/pads.h"

namespace testing_support {

struct Stroke {
  uint64_t frame;  // after this frame of the battle (180 frames are the start delay)
  int16_t key;
  bool down;
};

// A pad's button or stick after a frame; pad n is plugged in (as device 100 + n) and joined
// to its slot in the menu before Start Game.
struct PadMove {
  uint64_t frame;
  int pad;
  bool stick;  // the left stick's x axis; otherwise a button
  tk::PadButton button;
  int16_t value;  // a stick's position, or 1 / 0 for a button down / up
};

struct ScriptedBattle {
  std::string name;
  int reloadtime = 300;
  int armoursetting = 20;
  veltrach::PerSlot<int16_t> players{};
  veltrach::PerSlot<int16_t> pads{};  // the pad driving each slot, 0 for none
  uint64_t seed = veltrach::kRndStartState;
  uint64_t clock_ms = 0;  // the time of day the program starts at
  std::vector<Stroke> keys;
  std::vector<PadMove> pad_moves;
  uint64_t escape_at = 0;  // Escape after this frame, when not 0
};

// Both people drive up, brake, and turn to face each other; then `fire` goes down.
std::vector<Stroke> DuelScript(std::vector<int16_t> fire);

ScriptedBattle Battle(std::string name, int reloadtime, int armoursetting,
                      veltrach::PerSlot<int16_t> players, uint64_t seed, std::vector<Stroke> keys);

// The golden battles, by name: two people duelling to a win and to a draw, eight computer tanks,
// and people among six computer tanks left with Escape.
const std::vector<ScriptedBattle>& GoldenBattles();
const ScriptedBattle& GoldenBattle(const std::string& name);

// Two people on pads (slots 3 and 4), two on the keyboard and four computer tanks.
ScriptedBattle PadsBattle();

// Set-ups the tests share.
constexpr veltrach::PerSlot<int16_t> kTwoPeople{0, 2, 2, 0, 0, 0, 0, 0, 0};
constexpr veltrach::PerSlot<int16_t> kEightComputers{0, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr veltrach::PerSlot<int16_t> kPeopleAndSix{0, 2, 2, 1, 1, 1, 1, 1, 1};

class ScriptedTest : public BattleTest {
 protected:
  // Plays the battle from a fresh program; `frames_run` tells its length. Returns the result
  // box's text, or "menu" when it was left.
  std::string Play(const ScriptedBattle& battle);
  // The replay the program kept of the last battle it played.
  veltrach::Replay LastReplay();
  // When set, sees every presented frame of the next Play, numbered from 1, after the script.
  std::function<void(uint64_t frame)> watch_frames;
};

}  // namespace testing_support
