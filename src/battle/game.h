// This machine's battle and how it is shown. The menu sets up `game` (its settings and slots),
// Start Game starts a battle on it and the battle window steps it; what a battle leaves behind
// that nothing resets (the turn requests, the saved positions, the targets, the generator) is
// what the next one starts from. A replay or an online battle plays on a value of its own.
#pragma once

#include <cstdint>

#include "sim/battle.h"

namespace veltrach {

extern BattleState game;

// How this machine paces and sounds battles. They are not part of any battle's value, so a
// replay or another machine's battle plays the same whatever is chosen here.
struct PlayOptions {
  uint8_t moderatespeed = 0;  // 0 while "ON" is selected, 1 while "OFF" is
  uint8_t soundsetting = 0;   // sound: 0 while "ON" is selected, 1 while "OFF" is
};
extern PlayOptions options;

// Whether battles are held at 60 frames a second: the options window shows "ON" for every value
// but 1, so every such value paces.
inline bool PacedBattles() {
  return options.moderatespeed != 1;
}

}  // namespace veltrach
