#include "battle/battle_sounds.h"

#include <algorithm>

#include "battle/state.h"
#include "toolkit/folders.h"
#include "toolkit/platform.h"
#include "toolkit/sound.h"

namespace veltrach {

float PanOf(float x) {
  return std::clamp(x / 400.0F - 1.0F, -1.0F, 1.0F);
}

void BattleSound(tk::Sound sound, float x, int slot) {
  if (game.soundsetting == 1) return;
  tk::PlaySound(sound, PanOf(x), slot);
}

void ShotSound(int slot) {
  const auto s = static_cast<size_t>(slot);
  if (game.heading.at(s) > 0) BattleSound(tk::Sound::Shot, game.tankx[s], slot);
}

void PrepareBattleSound() {
  if (game.soundsetting != 1) tk::OpenSound(tk::DataFolder() + "sounds/");
}

void ResultSound(bool draw) {
  // The box sits in the middle of the screen.
  BattleSound(draw ? tk::Sound::Draw : tk::Sound::Win, 400.0F, 0);
}

}  // namespace veltrach
