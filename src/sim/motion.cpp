#include "sim/motion.h"

#include "sim/numbers.h"

namespace veltrach {

// Nine divisors in quarter turns, not a sine rule: the axis headings move exactly speed / 20.
const std::array<HeadingStep, kHeadings + 1> kHeadingSteps{{
    {0, 0, 0, 0},       // no heading
    {20, -1, 0, 0},     // 1 up
    {22, -1, 100, +1},  // 2
    {25, -1, 60, +1},   // 3
    {27, -1, 50, +1},   // 4
    {29, -1, 35, +1},   // 5
    {35, -1, 29, +1},   // 6
    {50, -1, 27, +1},   // 7
    {60, -1, 25, +1},   // 8
    {100, -1, 22, +1},  // 9
    {0, 0, 20, +1},     // 10 right
    {100, +1, 22, +1},  // 11
    {60, +1, 25, +1},   // 12
    {50, +1, 27, +1},   // 13
    {35, +1, 29, +1},   // 14
    {29, +1, 35, +1},   // 15
    {27, +1, 50, +1},   // 16
    {25, +1, 60, +1},   // 17
    {22, +1, 100, +1},  // 18
    {20, +1, 0, 0},     // 19 down
    {22, +1, 100, -1},  // 20
    {25, +1, 60, -1},   // 21
    {27, +1, 50, -1},   // 22
    {29, +1, 35, -1},   // 23
    {35, +1, 29, -1},   // 24
    {50, +1, 27, -1},   // 25
    {60, +1, 25, -1},   // 26
    {100, +1, 22, -1},  // 27
    {0, 0, 20, -1},     // 28 left
    {100, -1, 22, -1},  // 29
    {60, -1, 25, -1},   // 30
    {50, -1, 27, -1},   // 31
    {35, -1, 29, -1},   // 32
    {29, -1, 35, -1},   // 33
    {27, -1, 50, -1},   // 34
    {25, -1, 60, -1},   // 35
    {22, -1, 100, -1},  // 36
}};

void UpdateSpeeds(BattleState& b) {
  for (int s = 1; s <= kSlots; ++s) {
    if (b.keyforward[s] == 1 && b.keyreverse[s] == 0) {
      if (b.speed[s] < kTopSpeed) b.speed[s] = ToSingle(b, double{b.speed[s]} + 1.0);
    } else if (b.keyreverse[s] == 1 && b.keyforward[s] == 0) {
      if (b.speed[s] > kTopReverse) b.speed[s] = ToSingle(b, double{b.speed[s]} - 1.0);
    }
  }
}

void MoveTanks(BattleState& b) {
  for (int s = 1; s <= kSlots; ++s) {
    const int16_t h = b.heading[s];
    if (!IsHeading(h)) continue;
    const HeadingStep& step = kHeadingSteps[static_cast<size_t>(h)];
    // Speed and knock-back each take their own division, the knock-back pushing along the
    // current heading too.
    if (step.ydivisor != 0) {
      const double y = StepAxis(b.tanky[s], b.speed[s], step.ydivisor, step.ysign);
      b.tanky[s] = ToSingle(b, StepAxis(y, b.knockback[s], step.ydivisor, step.ysign));
    }
    if (step.xdivisor != 0) {
      const double x = StepAxis(b.tankx[s], b.speed[s], step.xdivisor, step.xsign);
      b.tankx[s] = ToSingle(b, StepAxis(x, b.knockback[s], step.xdivisor, step.xsign));
    }
  }
}

void ConfineToField(BattleState& b) {
  for (int s = 1; s <= kSlots; ++s) {
    float& x = b.tankx[s];
    float& y = b.tanky[s];
    if (y < kFieldLow || x < kFieldLow || y > kFieldBottom || x > kFieldRight) {
      if (y < kFieldLow) y = kFieldLow;
      if (x < kFieldLow) x = kFieldLow;
      if (y > kFieldBottom) y = kFieldBottom;
      if (x > kFieldRight) x = kFieldRight;
      // The edge throws the tank back with the speed it hit it at.
      b.knockback[s] = -b.speed[s];
      b.speed[s] = 0.0F;
    }
  }
}

void ResolveTankCollisions(BattleState& b) {
  for (int a = 1; a <= kSlots; ++a) {
    for (int o = 1; o <= kSlots; ++o) {
      if (a == o || b.heading[o] <= 0 || b.heading[a] <= 0) continue;
      const bool overlap =
          b.tankx[o] - kTankReach < b.tankx[a] && b.tankx[a] < b.tankx[o] + kTankReach &&
          b.tanky[o] - kTankReach < b.tanky[a] && b.tanky[a] < b.tanky[o] + kTankReach;
      if (overlap) {
        // Only the outer tank of the pair gives way: back to where it last stood clear.
        b.knockback[a] = -b.speed[a];
        b.speed[a] = 0.0F;
        b.tankx[a] = b.lastx[a];
        b.tanky[a] = b.lasty[a];
      } else {
        b.lastx[a] = b.tankx[a];
        b.lasty[a] = b.tanky[a];
      }
    }
  }
}

void DecayKnockback(BattleState& b) {
  for (int s = 1; s <= kSlots; ++s) {
    if (b.knockback[s] > 0.0F) b.knockback[s] = ToSingle(b, double{b.knockback[s]} - 1.0);
    if (b.knockback[s] < 0.0F) b.knockback[s] = ToSingle(b, double{b.knockback[s]} + 1.0);
  }
}

void TurnTanks(BattleState& b) {
  // One step of 10 degrees per tick for every living tank, people's and the computer's alike;
  // both turn requests at once cancel out.
  for (int slot = 1; slot <= kSlots; ++slot) {
    int16_t& heading = b.heading[slot];
    if (heading <= 0) continue;
    if (b.keyleft[slot] == 1 && b.keyright[slot] == 0) {
      heading = static_cast<int16_t>(heading - 1);
      if (heading == 0) heading = kHeadings;
    } else if (b.keyright[slot] == 1 && b.keyleft[slot] == 0) {
      heading = static_cast<int16_t>(heading + 1);
      if (heading == kHeadings + 1) heading = 1;
    }
  }
}

}  // namespace veltrach
