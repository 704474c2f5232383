// The computer's driving: always forward, turning toward one firing heading per quadrant in which
// its target lies, and asking to fire once it points along it.
#include <array>

#include "sim/steering.h"

namespace veltrach {

namespace {

// For each quadrant the firing heading, and the first heading of the run that turns clockwise up
// to it; every other heading turns anticlockwise. The runs are not centred on the firing
// headings, so a few headings take the longer way round; that is how the computer drives.
struct QuadrantSteering {
  int16_t first_right;
  int16_t firing;
};

enum Quadrant { kUpLeft, kDownLeft, kUpRight, kDownRight, kLevel };

constexpr std::array<QuadrantSteering, 4> kSteering{{
    {14, 33},  // up-left: right on 14..32
    {5, 25},   // down-left: right on 5..24
    {25, 6},   // up-right: right on 25..36 and 1..5
    {34, 15},  // down-right: right on 34..36 and 1..14
}};

Quadrant QuadrantOf(const BattleState& b, int slot, int target) {
  // Exact comparisons: a target level with the tank on either axis is in no quadrant.
  const float tx = b.tankx[target], ty = b.tanky[target];
  const float sx = b.tankx[slot], sy = b.tanky[slot];
  if (tx < sx && ty < sy) return kUpLeft;
  if (tx < sx && ty > sy) return kDownLeft;
  if (tx > sx && ty < sy) return kUpRight;
  if (tx > sx && ty > sy) return kDownRight;
  return kLevel;
}

// Clockwise steps from heading `from` to heading `to`, 0..35.
int StepsClockwise(int from, int to) {
  return ((to - from) % kHeadings + kHeadings) % kHeadings;
}

}  // namespace

void SteerComputerTanks(BattleState& b) {
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (b.playertype[slot] != kComputer || b.heading[slot] <= 0) continue;
    const int target = b.target[slot];
    const Quadrant quadrant = QuadrantOf(b, slot, target);

    if (quadrant == kLevel) {
      b.keyleft[slot] = 0;
      b.keyright[slot] = 0;
      b.keyfire[slot] = 0;
    } else {
      const QuadrantSteering& steering = kSteering[quadrant];
      const int heading = b.heading[slot];
      if (heading == steering.firing) {
        b.keyleft[slot] = 0;
        b.keyright[slot] = 0;
        b.keyfire[slot] = 1;
      } else if (StepsClockwise(steering.first_right, heading) <
                 StepsClockwise(steering.first_right, steering.firing)) {
        // A turn leaves the fire request as it was, so a tank that has fired once keeps firing
        // at every reload while it comes round.
        b.keyleft[slot] = 0;
        b.keyright[slot] = 1;
      } else {
        b.keyleft[slot] = 1;
        b.keyright[slot] = 0;
      }
    }
    b.keyforward[slot] = 1;
  }
}

}  // namespace veltrach
