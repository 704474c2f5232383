/*
 * Moves the tanks of `game` one frame at a time: speeds from the forward and reverse keys, steps
 * along one of 36 headings, the field's edges, tank-on-tank collisions and the fading knock-back.
 * Each heading has a divisor and a sign for each axis, which are passed to StepAxis once with the
 * speed and again with the knock-back. The frame loop calls UpdateSpeeds, MoveTanks,
 * ConfineToField, ResolveTankCollisions and DecayKnockback in that order. Knock-back set at an
 * edge or a collision therefore pushes the tank on the next frame's move, and it shrinks by 1 each
 * frame.
 */
#include "battle/motion.h"

#include <stdexcept>
#include <string>

#include "toolkit/numbers.h"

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

// The checked lookup accepts only 1 to kHeadings; 0, which the table keeps as "no heading", throws
// like any other value outside that range.
const HeadingStep& StepFor(int16_t heading) {
  if (heading < 1 || heading > kHeadings) {
    throw std::out_of_range("heading " + std::to_string(heading) + " out of range");
  }
  return kHeadingSteps[static_cast<size_t>(heading)];
}

void UpdateSpeeds() {
  for (int s = 1; s <= kSlots; ++s) {
    if (game.keyforward[s] == 1 && game.keyreverse[s] == 0) {
      // Forward and reverse held together change nothing. Speed rises by 1 a frame up to
      // kTopSpeed, or falls by 1 down to kTopReverse.
      if (game.speed[s] < kTopSpeed) game.speed[s] = tk::ToSingle(double{game.speed[s]} + 1.0);
    } else if (game.keyreverse[s] == 1 && game.keyforward[s] == 0) {
      if (game.speed[s] > kTopReverse) game.speed[s] = tk::ToSingle(double{game.speed[s]} - 1.0);
    }
  }
}

void MoveTanks() {
  for (int s = 1; s <= kSlots; ++s) {
    const int16_t h = game.heading[s];
    // A tank with no heading, or with one out of range, simply stays put instead of throwing as
    // StepFor would.
    if (h < 1 || h > kHeadings) continue;
    const HeadingStep& step = kHeadingSteps[static_cast<size_t>(h)];
    // Speed and knock-back each take their own division, the knock-back pushing along the
    // current heading too.
    if (step.ydivisor != 0) {
      const double y = StepAxis(game.tanky[s], game.speed[s], step.ydivisor, step.ysign);
      game.tanky[s] = tk::ToSingle(StepAxis(y, game.knockback[s], step.ydivisor, step.ysign));
    }
    if (step.xdivisor != 0) {
      const double x = StepAxis(game.tankx[s], game.speed[s], step.xdivisor, step.xsign);
      game.tankx[s] = tk::ToSingle(StepAxis(x, game.knockback[s], step.xdivisor, step.xsign));
    }
  }
}

void ConfineToField() {
  for (int s = 1; s <= kSlots; ++s) {
    float& x = game.tankx[s];
    float& y = game.tanky[s];
    // Each axis is clamped on its own. For example, a tank leaving the field at speed 5 stops
    // there with knock-back -5, which then shrinks by 1 each frame.
    if (y < kFieldLow || x < kFieldLow || y > kFieldBottom || x > kFieldRight) {
      if (y < kFieldLow) y = kFieldLow;
      if (x < kFieldLow) x = kFieldLow;
      if (y > kFieldBottom) y = kFieldBottom;
      if (x > kFieldRight) x = kFieldRight;
      // The edge throws the tank back with the speed it hit it at.
      game.knockback[s] = -game.speed[s];
      game.speed[s] = 0.0F;
    }
  }
}

void ResolveTankCollisions() {
  for (int a = 1; a <= kSlots; ++a) {
    for (int b = 1; b <= kSlots; ++b) {
      // Every ordered pair is visited, so each tank is checked against each other as `a`. A tank
      // whose heading is 0 or below takes no part.
      if (a == b || game.heading[b] <= 0 || game.heading[a] <= 0) continue;
      // Two tanks overlap when their centres are strictly less than 40 apart on both axes; at
      // exactly 40 they count as clear.
      const bool overlap =
          game.tankx[b] - 40.0F < game.tankx[a] && game.tankx[a] < game.tankx[b] + 40.0F &&
          game.tanky[b] - 40.0F < game.tanky[a] && game.tanky[a] < game.tanky[b] + 40.0F;
      if (overlap) {
        // Only the outer tank of the pair gives way: back to where it last stood clear.
        game.knockback[a] = -game.speed[a];
        game.speed[a] = 0.0F;
        game.tankx[a] = game.lastx[a];
        game.tanky[a] = game.lasty[a];
      } else {
        // The saved spot is refreshed for each pair found clear, so it ends as where the tank
        // stood after the last such check.
        game.lastx[a] = game.tankx[a];
        game.lasty[a] = game.tanky[a];
      }
    }
  }
}

void DecayKnockback() {
  for (int s = 1; s <= kSlots; ++s) {
    // Both tests run in turn. A knock-back of 1 becomes 0 and stays there; one of -3 goes to -2,
    // -1, then 0 over three frames.
    if (game.knockback[s] > 0.0F) game.knockback[s] = tk::ToSingle(double{game.knockback[s]} - 1.0);
    if (game.knockback[s] < 0.0F) game.knockback[s] = tk::ToSingle(double{game.knockback[s]} + 1.0);
  }
}

}  // namespace veltrach
