// Shells: launching them from loaded tanks, flying them, hits, and the reload timers.
#pragma once

#include <cstdint>

#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach {

// Half the side of a tank's hit box, and a shell's speed over the firing tank's own speed.
constexpr float kHitReach = 22.0F;
constexpr double kShellLaunchSpeed = 180.0;

// Every tank that asks to fire and is loaded launches a shell into the first free place of the
// pool and starts reloading (its reload timer starts, unless it is still running).
void FireShells(BattleState& b, Effects& fx);
// Every flying shell moves a step and hits what it meets; one that has left the screen is freed.
void UpdateShells(BattleState& b, Effects& fx);
void MoveShell(BattleState& b, int16_t index);

// The highest shell index, read once at the start of a pass; a bound beyond the pool faults the
// battle and gives -1, an empty pass.
int ShellBound(BattleState& b);

}  // namespace veltrach
