// Shells: launching them from loaded tanks, flying them, hits, and the reload timers.
#pragma once

#include <cstdint>

namespace veltrach {

// Half the side of a tank's hit box, and a shell's speed over the firing tank's own speed.
constexpr float kHitReach = 22.0F;
constexpr double kShellLaunchSpeed = 180.0;

void FireShells();
void UpdateShells();
void MoveShell(int16_t index);

// The highest shell index, read once at the start of a pass; beyond the pool is out of range.
int ShellBound();

}  // namespace veltrach
