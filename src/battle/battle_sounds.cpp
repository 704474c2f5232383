/*
 * Turns a frame's effects into sounds, each panned by where it happened, and shakes the pads of
 * hit tanks when asked. Every sound goes through BattleSound, which does nothing while the sound
 * setting is 1. PrepareBattleSound opens the data folder's sounds only under that same condition.
 */
#include "battle/battle_sounds.h"

#include <algorithm>

#include "battle/game.h"
#include "players/pads.h"
#include "toolkit/folders.h"
#include "toolkit/platform.h"
#include "toolkit/sound.h"

namespace veltrach {

float PanOf(float x) {
  // Screen x 0 pans -1, 400 pans 0 and 800 pans 1; any x beyond that range is held at the edge by
  // the clamp.
  return std::clamp(x / 400.0F - 1.0F, -1.0F, 1.0F);
}

void BattleSound(tk::Sound sound, float x, int slot) {
  if (options.soundsetting == 1) return;
  tk::PlaySound(sound, PanOf(x), slot);
}

void PlayBattleEffects(const BattleState& b, const Effects& fx, bool rumble) {
  PlayBattleEffects(b, fx.happened(), rumble);
}

void PlayBattleEffects(const BattleState& b, std::span<const Effect> effects, bool rumble) {
  for (const Effect& e : effects) {
    switch (e.kind) {
      case EffectKind::Shot:
        // A destroyed tank's gun goes through the motions without a sound.
        if (e.audible) BattleSound(tk::Sound::Shot, e.x, e.slot);
        break;
      case EffectKind::Hit:
        BattleSound(tk::Sound::Hit, e.x, e.slot);
        // A fatal hit does not rumble here; the Destroyed case calls RumbleForHit with true
        // instead.
        if (rumble && !e.fatal) RumbleForHit(b, e.slot, false);
        break;
      case EffectKind::Destroyed:
        BattleSound(tk::Sound::Destroyed, e.x, e.slot);
        if (rumble) RumbleForHit(b, e.slot, true);
        break;
      case EffectKind::Start:
        // Slot 0 means no tank made it.
        BattleSound(tk::Sound::Start, e.x, 0);
        break;
    }
  }
}

void PrepareBattleSound() {
  if (options.soundsetting != 1) tk::OpenSound(tk::DataFolder() + "sounds/");
}

void ResultSound(bool draw) {
  // The box sits in the middle of the screen.
  BattleSound(draw ? tk::Sound::Draw : tk::Sound::Win, 400.0F, 0);
}

}  // namespace veltrach
