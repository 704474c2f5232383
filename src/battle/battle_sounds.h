// What a battle sounds like: the shot, the hit, the tank destroyed, the start and the result,
// each from where it happened on the field; and the pads shaking under a hit tank.
#pragma once

#include <span>

#include "sim/battle.h"
#include "sim/step.h"
#include "toolkit/sounds.h"

namespace veltrach {

// The pan of a sound made at screen x: the left edge is fully left, the right edge fully right.
float PanOf(float x);

// Plays a battle sound made at screen x by a slot (0: by no tank), unless the switch is OFF.
void BattleSound(tk::Sound sound, float x, int slot);

// The sounds of what happened in a frame, in order; with `rumble`, the pads of hit tanks shake.
void PlayBattleEffects(const BattleState& b, const Effects& fx, bool rumble);
void PlayBattleEffects(const BattleState& b, std::span<const Effect> effects, bool rumble);

// At the battle window's load: readies the sound device once per run, if sound is ON.
void PrepareBattleSound();

// The result box's sound: the win, or the draw when nobody is left.
void ResultSound(bool draw);

}  // namespace veltrach
