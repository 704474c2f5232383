#include "battle/shells.h"

#include <stdexcept>
#include <string>

#include "battle/battle_sounds.h"
#include "battle/dxfrmmain.h"
#include "battle/motion.h"
#include "battle/state.h"
#include "display/drawing.h"
#include "players/pads.h"
#include "toolkit/numbers.h"

namespace veltrach {

int ShellBound() {
  const int16_t last = game.maxshells;
  if (last >= kShellPool) {
    throw std::out_of_range("shell index " + std::to_string(last) + " out of range");
  }
  return last;
}

void FireShells() {
  for (int j = 1; j <= kSlots; ++j) {
    if (!(game.keyfire[j] == 1 && game.loaded[j] == 1)) continue;
    const int last = ShellBound();
    int i = 0;
    while (i <= last && game.shellheading[i] != 0) ++i;
    // A full pool leaves the tank loaded; it fires in the first frame with a free place.
    if (i > last) continue;
    // A destroyed tank's heading of 0 leaves the place free, yet its gun still goes to reload.
    game.shellheading[i] = game.heading[j];
    game.shellx[i] = game.tankx[j];
    game.shelly[i] = game.tanky[j];
    game.shellspeed[i] = tk::RoundToInt16(double{game.speed[j]} + kShellLaunchSpeed);
    game.shellowner[i] = static_cast<int16_t>(j);
    game.loaded[j] = 0;
    dxfrmmain.timerreload[static_cast<size_t>(j)].SetEnabled(true);
    ShotSound(j);
  }
}

void MoveShell(int16_t index) {
  const size_t i = static_cast<size_t>(index);
  const HeadingStep& step = StepFor(game.shellheading.at(i));
  const double v = game.shellspeed[i];
  if (step.ydivisor != 0) {
    game.shelly[i] = tk::ToSingle(StepAxis(game.shelly[i], v, step.ydivisor, step.ysign));
  }
  if (step.xdivisor != 0) {
    game.shellx[i] = tk::ToSingle(StepAxis(game.shellx[i], v, step.xdivisor, step.xsign));
  }
}

void UpdateShells() {
  const int last = ShellBound();
  for (int i = 0; i <= last; ++i) {
    if (game.shellheading[i] <= 0) continue;
    MoveShell(static_cast<int16_t>(i));
    const float sx = game.shellx[i];
    const float sy = game.shelly[i];
    // A spent shell is still tested against the remaining tanks at the same spot, so one
    // shell can hit two tanks that overlap there.
    for (int j = 1; j <= kSlots; ++j) {
      if (j == game.shellowner[i] || game.heading[j] <= 0) continue;
      if (game.tankx[j] - kHitReach < sx && sx < game.tankx[j] + kHitReach &&
          game.tanky[j] - kHitReach < sy && sy < game.tanky[j] + kHitReach) {
        game.shellheading[i] = 0;
        game.armour[j] = tk::DecrementInt16(game.armour[j]);
        BattleSound(tk::Sound::Hit, sx, j);
        if (game.armour[j] == 0) {
          game.heading[j] = 0;
          game.speed[j] = 0.0F;
          BattleSound(tk::Sound::Destroyed, game.tankx[j], j);
        }
        RumbleForHit(j);
      }
    }
    // Drawn in the frame of its hit too; an image not wholly on the screen is skipped.
    constexpr double kHalfShell = kShellSize / 2.0;
    DrawShell(tk::RoundToInt32(double{sx} - kHalfShell), tk::RoundToInt32(double{sy} - kHalfShell));
    // A shell that has left the screen leaves the pool.
    if (sx < 0.0F || sx > kScreenWidth || sy < 0.0F || sy > kScreenHeight) {
      game.shellheading[i] = 0;
    }
  }
}

}  // namespace veltrach
