/*
 * Checks after each frame that the battle state stays within its ranges and that tanks only ever
 * leave the battle, judged against what StartBattle recorded as the battle began. Check keeps
 * destroyed_ up to date from frame to frame and adds every live shell it sees to shells_seen,
 * which grows across calls. ExpectedResult works out the result message from the headings still
 * above zero.
 */
#include "support/invariants.h"

#include <cmath>

#include "battle/frame.h"

namespace testing_support {
namespace {

using veltrach::game;
using veltrach::idlecount;

// True only for a value within [low, high] with no fractional part: nearbyint leaves v unchanged
// only when v is already whole, so 3.0 passes, 3.5 fails, and -52 fails the range against -51.
bool Whole(float v, float low, float high) {
  return v >= low && v <= high && std::nearbyint(v) == v;
}

}  // namespace

void BattleInvariants::StartBattle() {
  for (int s = 1; s <= veltrach::kSlots; ++s) {
    // A nonzero heading at the start means the slot holds a tank; slots are counted from 1, as in
    // every loop here.
    had_tank_[s] = game.heading[s] != 0;
    destroyed_[s] = false;
  }
}

std::vector<std::string> BattleInvariants::Check() {
  std::vector<std::string> broken;
  // The sentence is only written for a breach: this runs after every frame of every battle of
  // the soak, where building them all cost more than the battles.
  auto expect = [&](bool holds, const auto& what) {
    if (!holds) broken.push_back(what());
  };
  expect(game.gamestarted <= 1, [&] { return std::string("gamestarted is not a flag"); });
  expect(idlecount == 1010 || idlecount == 10,
         [&] { return "idle count " + std::to_string(idlecount); });
  for (int s = 1; s <= veltrach::kSlots; ++s) {
    const auto slot = [s] { return "slot " + std::to_string(s) + ": "; };
    const int16_t h = game.heading[s];
    expect(h >= 0 && h <= veltrach::kHeadings,
           [&] { return slot() + "heading " + std::to_string(h); });
    // destroyed_ still holds the earlier frames' verdict here, so a tank gone before and back now
    // is caught, while one destroyed this frame is only recorded by the next line.
    expect(!(destroyed_[s] && h != 0), [&] { return slot() + "a destroyed tank came back"; });
    if (h == 0) destroyed_[s] = true;
    // A slot empty at the start must keep heading 0 for the whole battle.
    expect(had_tank_[s] || h == 0, [&] { return slot() + "an empty slot has a tank"; });
    // Speed and knock-back are floats, but a fractional value breaks the rule as much as one out
    // of range.
    expect(Whole(game.speed[s], -51, 101),
           [&] { return slot() + "speed " + std::to_string(game.speed[s]); });
    expect(Whole(game.knockback[s], -101, 51),
           [&] { return slot() + "knock-back " + std::to_string(game.knockback[s]); });
    // The centre's bounds sit 32 inside each side of the 0..800 by 0..600 range the shells are
    // held to.
    expect(
        game.tankx[s] >= 32 && game.tankx[s] <= 768 && game.tanky[s] >= 32 && game.tanky[s] <= 568,
        [&] {
          return slot() + "centre (" + std::to_string(game.tankx[s]) + ", " +
                 std::to_string(game.tanky[s]) + ") outside the field";
        });
    // Each of the six per-slot flags must hold 0 or 1.
    for (uint8_t flag : {game.loaded[s], game.keyleft[s], game.keyright[s], game.keyforward[s],
                         game.keyreverse[s], game.keyfire[s]}) {
      expect(flag <= 1, [&] { return slot() + "a flag holds " + std::to_string(flag); });
    }
    expect(game.armour[s] <= game.armoursetting, [&] {
      return slot() + "armour " + std::to_string(game.armour[s]) + " above the setting";
    });
    if (h > 0) {
      expect(game.armour[s] >= 1,
             [&] { return slot() + "living with armour " + std::to_string(game.armour[s]); });
      // A living computer tank must never be reversing and must aim at another slot in range,
      // never at its own.
      if (game.playertype[s] == veltrach::kComputer) {
        expect(game.keyreverse[s] == 0, [&] { return slot() + "the computer reverses"; });
        const int16_t t = game.target[s];
        expect(t >= 1 && t <= veltrach::kSlots && t != s,
               [&] { return slot() + "targets " + std::to_string(t); });
      }
    } else if (had_tank_[s]) {
      // Only a hit that takes the last point of armour destroys a tank.
      expect(game.armour[s] == 0,
             [&] { return slot() + "destroyed with armour " + std::to_string(game.armour[s]); });
    }
  }
  for (int i = 0; i < veltrach::kShellPool; ++i) {
    const int16_t h = game.shellheading[i];
    // A heading of 0 marks a free entry in the shell pool, which is skipped and not counted.
    if (h == 0) continue;
    ++shells_seen;
    const auto shell = [i] { return "shell " + std::to_string(i) + ": "; };
    // A live shell must lie in the first maxshells + 1 entries of the pool.
    expect(i <= game.maxshells, [&] { return shell() + "beyond the pool in use"; });
    expect(h >= 1 && h <= veltrach::kHeadings,
           [&] { return shell() + "heading " + std::to_string(h); });
    expect(game.shellx[i] >= 0 && game.shellx[i] <= 800 && game.shelly[i] >= 0 &&
               game.shelly[i] <= 600,
           [&] { return shell() + "off the field"; });
    expect(game.shellowner[i] >= 1 && game.shellowner[i] <= veltrach::kSlots,
           [&] { return shell() + "owner " + std::to_string(game.shellowner[i]); });
    expect(game.shellspeed[i] >= 129 && game.shellspeed[i] <= 281,
           [&] { return shell() + "speed " + std::to_string(game.shellspeed[i]); });
  }
  return broken;
}

std::string ExpectedResult() {
  int living = 0;
  int last = 0;
  for (int s = 1; s <= veltrach::kSlots; ++s) {
    if (game.heading[s] > 0) {
      ++living;
      last = s;
    }
  }
  // With no heading above zero the battle is a draw; with exactly one, last holds that slot, so a
  // lone tank in slot 3 gives "Player 3 Wins".
  if (living == 0) return "It was a draw";
  if (living == 1) return "Player " + std::to_string(last) + " Wins";
  // No result message exists yet while two or more tanks stand, hence this wording.
  return "still " + std::to_string(living) + " tanks";
}

}  // namespace testing_support
