#include "sim/shells.h"

#include <cstdint>
#include <cstring>

#include "sim/motion.h"
#include "sim/numbers.h"
#include "sim/timers.h"

namespace veltrach {

int ShellBound(BattleState& b) {
  const int16_t last = b.maxshells;
  if (last >= kShellPool) {
    RaiseFault(b, Fault::ShellIndex);
    return -1;
  }
  return last;
}

void FireShells(BattleState& b, Effects& fx) {
  for (int j = 1; j <= kSlots; ++j) {
    if (!(b.keyfire[j] == 1 && b.loaded[j] == 1)) continue;
    const int last = ShellBound(b);
    int i = 0;
    while (i <= last && b.shellheading[i] != 0) ++i;
    // A full pool leaves the tank loaded; it fires in the first frame with a free place.
    if (i > last) continue;
    // A destroyed tank's heading of 0 leaves the place free, yet its gun still goes to reload.
    b.shellheading[i] = b.heading[j];
    b.shellx[i] = b.tankx[j];
    b.shelly[i] = b.tanky[j];
    b.shellspeed[i] = RoundToInt16(b, double{b.speed[j]} + kShellLaunchSpeed);
    b.shellowner[i] = static_cast<int16_t>(j);
    b.loaded[j] = 0;
    EnableTimer(b.timers.reload[static_cast<size_t>(j)], FrameTime(b));
    fx.Add({EffectKind::Shot, static_cast<uint8_t>(j), b.heading[j] > 0, false, b.tankx[j]});
  }
}

void MoveShell(BattleState& b, int16_t index) {
  const size_t i = static_cast<size_t>(index);
  if (!IsHeading(b.shellheading[i])) {
    RaiseFault(b, Fault::ShellHeading);
    return;
  }
  const HeadingStep& step = kHeadingSteps[static_cast<size_t>(b.shellheading[i])];
  const double v = b.shellspeed[i];
  if (step.ydivisor != 0) {
    b.shelly[i] = ToSingle(b, StepAxis(b.shelly[i], v, step.ydivisor, step.ysign));
  }
  if (step.xdivisor != 0) {
    b.shellx[i] = ToSingle(b, StepAxis(b.shellx[i], v, step.xdivisor, step.xsign));
  }
}

namespace {

// The first place from `i` up to `last` whose heading is not 0, or last + 1. The free places
// come in long runs past the shells in flight (a shell takes the lowest free place): they are
// passed over eight at a time.
int SkipFree(const PerShell<int16_t>& heading, int i, int last) {
  constexpr int kBlock = 8;
  for (; i + kBlock <= last + 1; i += kBlock) {
    uint64_t words[2];
    static_assert(sizeof(words) == kBlock * sizeof(int16_t));
    std::memcpy(words, &heading[static_cast<size_t>(i)], sizeof(words));
    if ((words[0] | words[1]) != 0) break;
  }
  while (i <= last && heading[static_cast<size_t>(i)] == 0) ++i;
  return i;
}

// The eight tanks' hit boxes side by side, so that a shell is tried against all of them in a
// few instructions: most shells in flight are near no tank, and trying each one tank by tank was
// most of a step's time. A shell inside any box goes through the rules tank by tank as before;
// the boxes are the very single-precision sums the rules compare with, so a shell outside all
// of them is one the rules would have found outside each. Four lanes at a time, as every x86-64
// and ARM64 processor compares them: eight-lane vectors, split up without AVX, were slower than
// the plain loop.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
using LaneMask = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));

struct HitBoxes {
  Lanes left[2], right[2], top[2], bottom[2];
};

// Tanks do not move while shells do: the boxes hold for the whole pass over the shells. A tank
// destroyed on the way keeps its box, which only sends a shell to the rules, which pass it by.
HitBoxes BoxesOf(const BattleState& b) {
  static_assert(kSlots == 8, "two sets of four lanes, a lane for each slot");
  HitBoxes h{};
  for (int j = 1; j <= kSlots; ++j) {
    const int half = (j - 1) / 4;
    const int lane = (j - 1) % 4;
    h.left[half][lane] = b.tankx[j] - kHitReach;
    h.right[half][lane] = b.tankx[j] + kHitReach;
    h.top[half][lane] = b.tanky[j] - kHitReach;
    h.bottom[half][lane] = b.tanky[j] + kHitReach;
  }
  return h;
}

bool InAnyBox(const HitBoxes& h, float sx, float sy) {
  const Lanes x = {sx, sx, sx, sx};
  const Lanes y = {sy, sy, sy, sy};
  const LaneMask inside =
      ((h.left[0] < x) & (x < h.right[0]) & (h.top[0] < y) & (y < h.bottom[0])) |
      ((h.left[1] < x) & (x < h.right[1]) & (h.top[1] < y) & (y < h.bottom[1]));
  uint64_t words[sizeof(inside) / sizeof(uint64_t)];
  std::memcpy(words, &inside, sizeof(inside));
  return (words[0] | words[1]) != 0;
}

}  // namespace

void UpdateShells(BattleState& b, Effects& fx) {
  const int last = ShellBound(b);
  const HitBoxes boxes = BoxesOf(b);
  for (int i = 0; i <= last && b.outcome == Outcome::Playing; ++i) {
    // Moving a shell changes no other shell's place, so the free ones ahead can be skipped now.
    i = SkipFree(b.shellheading, i, last);
    if (i > last) break;
    if (b.shellheading[i] <= 0) continue;
    MoveShell(b, static_cast<int16_t>(i));
    const float sx = b.shellx[i];
    const float sy = b.shelly[i];
    // A spent shell is still tested against the remaining tanks at the same spot, so one
    // shell can hit two tanks that overlap there.
    const bool near_a_tank = InAnyBox(boxes, sx, sy);
    for (int j = 1; near_a_tank && j <= kSlots; ++j) {
      if (j == b.shellowner[i] || b.heading[j] <= 0) continue;
      if (b.tankx[j] - kHitReach < sx && sx < b.tankx[j] + kHitReach &&
          b.tanky[j] - kHitReach < sy && sy < b.tanky[j] + kHitReach) {
        b.shellheading[i] = 0;
        b.armour[j] = DecrementInt16(b, b.armour[j]);
        const bool fatal = b.armour[j] == 0;
        fx.Add({EffectKind::Hit, static_cast<uint8_t>(j), true, fatal, sx});
        if (fatal) {
          b.heading[j] = 0;
          b.speed[j] = 0.0F;
          fx.Add({EffectKind::Destroyed, static_cast<uint8_t>(j), true, true, b.tankx[j]});
        }
      }
    }
    // Drawn in the frame of its hit too.
    fx.shells_flown.set(static_cast<size_t>(i));
    // A shell that has left the screen leaves the pool.
    if (sx < 0.0F || sx > kFieldWidth || sy < 0.0F || sy > kFieldHeight) b.shellheading[i] = 0;
  }
}

}  // namespace veltrach
