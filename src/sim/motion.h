// Tank motion, once per frame: speeds from the drive requests, a step along the heading, the
// field's edges, tank against tank, and the knock-back dying away; and turning, once per tick of
// the turning timer.
#pragma once

#include <array>
#include <cstdint>

#include "sim/battle.h"

namespace veltrach {

// One row of the heading step table. Per frame a tank or shell moves speed / divisor pixels on
// each axis that has a divisor (0: the axis does not move), in the direction of the sign.
struct HeadingStep {
  int16_t ydivisor;
  int8_t ysign;
  int16_t xdivisor;
  int8_t xsign;
};

// Rows 1..36 by heading; row 0 is not a heading.
extern const std::array<HeadingStep, kHeadings + 1> kHeadingSteps;

// Whether a heading has a row: 1..36.
inline bool IsHeading(int16_t heading) {
  return heading >= 1 && heading <= kHeadings;
}

// Moves `position` by `amount` / divisor in the direction of `sign`, at double precision.
inline double StepAxis(double position, double amount, int16_t divisor, int8_t sign) {
  return sign < 0 ? position - amount / divisor : position + amount / divisor;
}

// The playing field that tank centres are held inside.
constexpr float kFieldLow = 32.0F;
constexpr float kFieldRight = 768.0F;
constexpr float kFieldBottom = 568.0F;
// Two tanks overlap while their centres are less than this apart on both axes.
constexpr float kTankReach = 40.0F;
constexpr int kTopSpeed = 101;
constexpr int kTopReverse = -51;

void UpdateSpeeds(BattleState& b);
void MoveTanks(BattleState& b);
void ConfineToField(BattleState& b);
void ResolveTankCollisions(BattleState& b);
void DecayKnockback(BattleState& b);
// One turning tick: every living tank with one turn request turns a step.
void TurnTanks(BattleState& b);

}  // namespace veltrach
