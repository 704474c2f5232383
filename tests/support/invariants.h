// What must hold of the battle state after every presented frame, shared by the whole-battle
// tests and the soak, and the result the tanks left standing call for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "battle/game.h"

namespace testing_support {

class BattleInvariants {
 public:
  // Call as a battle starts (once Start Game has set the headings): remembers which slots have a
  // tank, so that an empty slot never gains one and a destroyed tank never comes back.
  void StartBattle();
  // The breaches of this frame, each a readable sentence; empty when all holds.
  std::vector<std::string> Check();
  uint64_t shells_seen = 0;

 private:
  veltrach::PerSlot<bool> had_tank_{};
  veltrach::PerSlot<bool> destroyed_{};
};

// The result box's message for the tanks left standing, or "still N tanks" while more than one
// is.
std::string ExpectedResult();

}  // namespace testing_support
