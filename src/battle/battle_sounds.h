// What a battle sounds like: the shot, the hit, the tank destroyed, the start and the result,
// each from where it happened on the field.
#pragma once

#include "toolkit/sounds.h"

namespace veltrach {

// The pan of a sound made at screen x: the left edge is fully left, the right edge fully right.
float PanOf(float x);

// Plays a battle sound made at screen x by a slot (0: by no tank), unless the switch is OFF.
void BattleSound(tk::Sound sound, float x, int slot);

// A slot's gun fired; a destroyed tank's gun goes through the motions without a sound.
void ShotSound(int slot);

// At the battle window's load: readies the sound device once per run, if sound is ON.
void PrepareBattleSound();

// The result box's sound: the win, or the draw when nobody is left.
void ResultSound(bool draw);

}  // namespace veltrach
