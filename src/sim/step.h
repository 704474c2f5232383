// A battle's start and its step. The step runs one frame of the rules on the battle's value,
// given that frame's input; it draws nothing, sounds nothing, shows nothing, allocates nothing
// and never throws. What happened comes back as effects for the window to draw, sound and
// rumble, and how the battle stands is the value's `outcome`.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "sim/battle.h"
#include "sim/input.h"

namespace veltrach {

// The rules' version: a replay or an online peer of another version plays by other rules.
// Raise it with every change that alters how any battle plays.
constexpr uint16_t kRulesVersion = 1;

// A value the rules cannot hold; the window shows the game's error box for any of them.
enum class Fault : uint8_t {
  None = 0,
  SingleRange = 1,      // a position or speed beyond single precision
  SixteenBitRange = 2,  // a shell's speed beyond 16 bits
  ArmourUnderflow = 3,  // armour decremented below its 16-bit range
  ShellIndex = 4,       // the shell pool's bound beyond the pool
  ShellHeading = 5,     // a flying shell with a heading outside 1..36
  FrameCount = 6,       // more frames than the counter holds
};
const char* FaultText(Fault fault);

enum class EffectKind : uint8_t {
  Shot,       // `slot` fired from `x`; `audible` unless its tank was already destroyed
  Hit,        // a shell hit `slot` at `x`; `fatal` when it destroyed the tank
  Destroyed,  // the tank of `slot` was destroyed at `x`
  Start,      // play began
};

struct Effect {
  EffectKind kind = EffectKind::Shot;
  uint8_t slot = 0;
  bool audible = false;
  bool fatal = false;
  float x = 0.0F;
};

// A tank as the frame's picture shows it: where it stood when the frame began.
struct TankPicture {
  int16_t heading = 0;
  float x = 0.0F;
  float y = 0.0F;
};

struct Effects {
  static constexpr int kCapacity = 256;

  // Tanks are drawn once play has begun, as they stood before this frame moved them.
  bool tanks_shown = false;
  PerSlot<TankPicture> tanks{};
  // The shell places whose shell flew this frame, drawn where it now is (a shell is drawn in
  // the frame of its hit and in the frame it left the field too).
  std::bitset<kShellPool> shells_flown;
  // What happened, in order; beyond the capacity only the count of the rest is kept.
  std::array<Effect, kCapacity> list{};
  int count = 0;
  int dropped = 0;

  void Clear();
  void Add(const Effect& effect);
  std::span<const Effect> happened() const { return {list.data(), static_cast<size_t>(count)}; }
};

// Starts a battle on `b` from its settings and slots, the way Start Game and the battle
// window's opening do: armour, requests, speed, knock-back, start headings and positions, an
// empty shell pool, loaded guns, the rule timers, frame 0, and new targets for the computer
// tanks drawn with `clock` (seconds since midnight). What the battle before left and nothing
// resets carries over: the turn requests, the positions tank collisions saved, the computer
// tanks' targets until drawn again, and the generator.
void StartBattle(BattleState& b, float clock);

// What a battle starts from: its set-up and what the battle before left behind.
struct BattleStart {
  int16_t armoursetting = 0;
  int16_t reloadtime = 0;
  int16_t maxshells = 0;
  PerSlot<int16_t> playertype{};
  PerSlot<int16_t> padnumber{};
  PerSlot<float> lastx{}, lasty{};
  PerSlot<int16_t> target{};
  PerSlot<uint8_t> keyleft{}, keyright{};
  Rng rng;
  float clock = 0.0F;
};

// What a battle about to begin on `b` (before StartBattle) starts from.
BattleStart StartOf(const BattleState& b, float clock);
// The value a battle starts as from what it starts from: the set-up and leftovers, then
// StartBattle. A replay, and every machine of an online battle, start so.
BattleState StartValue(const BattleStart& start);

// Applies a frame's input in order, as the handlers once did between two frames.
void ApplyInput(BattleState& b, std::span<const InputItem> input, Effects& fx);

// One frame: the input, then the rules in their order: the decision, the tanks' motion, the
// shells, the knock-back, and the computer's steering once play has begun. A battle that is
// decided or has faulted steps no more.
void StepBattle(BattleState& b, std::span<const InputItem> input, Effects& fx);

// Decides the battle when at most one tank is left (`outcome` Decided, `survivor` the one left or
// 0); says whether it did.
bool CheckForWinner(BattleState& b);

// The heading a slot's tank starts a battle with: up in the top row, down in the bottom row,
// none for an empty slot.
int16_t StartHeading(const BattleState& b, int slot);

// Records a fault: the battle stops where it is.
void RaiseFault(BattleState& b, Fault fault);

}  // namespace veltrach
