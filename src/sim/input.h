// A frame's input: everything that reached the battle between the frame before and this one,
// as data and in the order it came. People's request changes from the keyboard and the pads,
// the rule timers' ticks and the clock reading each target draw mixes in are all items of it;
// the step applies them in order before the frame's rules run, exactly as the handlers of a
// key or a tick once did between two frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/battle.h"

namespace veltrach {

// The five requests of a slot as bits.
enum Request : uint8_t {
  kRequestLeft = 1,
  kRequestRight = 2,
  kRequestForward = 4,
  kRequestReverse = 8,
  kRequestFire = 16,
};
constexpr uint8_t kAllRequests = 31;

enum class InputKind : uint8_t {
  // A slot's requests change: those in `release` are let go (for a living tank, whoever drives
  // it), then those in `press` are set (once play has begun, for a living tank driven by a
  // person). A key is one bit of one of them; a pad may change several at once.
  Requests = 0,
  // A slot's five requests cleared at once, whatever its tank: its pad went away.
  Clear = 1,
  TurnTick = 2,    // every living tank turns a step by its turn requests
  StartTick = 3,   // play begins
  TargetTick = 4,  // the computer tanks draw new targets, mixing `clock` into the generator
  ReloadTick = 5,  // the gun of `slot` is loaded again
  // A slot's requests change on its pad: as Requests, and from now on the pad holds `press`,
  // which every turning tick asks for again.
  PadRequests = 6,
};

struct InputItem {
  InputKind kind = InputKind::Requests;
  uint8_t slot = 0;
  uint8_t press = 0;
  uint8_t release = 0;
  float clock = 0.0F;  // TargetTick: the seconds since midnight the draw mixes in

  bool operator==(const InputItem&) const = default;
};

inline InputItem RequestsItem(int slot, uint8_t press, uint8_t release,
                              InputKind kind = InputKind::Requests) {
  return {kind, static_cast<uint8_t>(slot), press, release, 0.0F};
}
inline InputItem TickItem(InputKind kind, int slot = 0, float clock = 0.0F) {
  return {kind, static_cast<uint8_t>(slot), 0, 0, clock};
}

// Whether `item` is one the step can apply: a known kind, a slot 1..8 where it names one, and
// request bits within the five. Input read from a file or the network passes through this.
bool ValidInput(const InputItem& item);

// Adds an item to a frame's input being gathered. Two request changes of one slot in a row, from
// the keys or from its pad, fold into one that does the same (nothing can tell them apart
// between two frames: the gates only change on a tick), so a flood of key repeats stays small.
void AppendInput(std::vector<InputItem>& input, const InputItem& item);

// The battle clock: frame f of a battle runs at f * 50/3 ms, counted here in thirds of a
// millisecond so that every time is a whole number.
constexpr int64_t kThirdsPerFrame = 50;
constexpr int64_t BattleTime(uint32_t frames) {
  return int64_t{frames} * kThirdsPerFrame;
}

// On the battle clock, the rule timers that fall due before the next frame, as ticks in the
// order the window's timers would tick: earliest first, ties in the order the window lists
// them (turning, start, target, then the reload timers by slot). The target draw's clock reading
// is the battle's own time in seconds, so no wall clock enters the rules.
void BattleClockTicks(const BattleState& b, std::vector<InputItem>& input);

}  // namespace veltrach
