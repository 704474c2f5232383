// Every computer tank chases another living tank, drawn at random; the draw is made again every
// few seconds, so the computer tanks keep switching whom they hunt.
#include "sim/random.h"
#include "sim/steering.h"

namespace veltrach {

int16_t TargetForDraw(int slot, float r, int16_t previous) {
  int16_t target = previous;
  // Eight bins of 1/8 each, the first naming the slot after `slot` and the last `slot` itself.
  // All eight are tried; a number outside [0, 1) matches none and leaves the previous target.
  for (int m = 0; m <= 7; ++m) {
    const float b = static_cast<float>(m) * 0.125F;
    if (b <= r && r < b + 0.125F) target = static_cast<int16_t>((slot + m) % kSlots + 1);
  }
  return target;
}

void ChooseTargets(BattleState& b, float clock) {
  int living = 0;
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (b.heading[slot] != 0) ++living;
  }
  // With fewer than two tanks there is nobody to chase, and the draw below would never end.
  if (living < 2) return;

  for (int slot = 1; slot <= kSlots; ++slot) {
    if (b.playertype[slot] != kComputer || b.heading[slot] <= 0) continue;
    int16_t& target = b.target[slot];
    // Draw until the bin names another living tank; that makes the choice uniform among them.
    for (;;) {
      Randomize(b.rng, clock);
      target = TargetForDraw(slot, Rnd(b.rng), target);
      if (target >= 1 && target <= kSlots && target != slot && b.heading[target] != 0) break;
    }
  }
}

}  // namespace veltrach
