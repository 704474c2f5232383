#include "battle/frame.h"

#include "battle/battle_sounds.h"
#include "battle/dxfrmmain.h"
#include "display/drawing.h"
#include "toolkit/toolkit.h"

namespace veltrach {

int32_t idlecount = 0;

bool RunFrame(BattleState& b, std::span<const InputItem> input, Effects& fx,
              const FrameParts& parts) {
  StepBattle(b, input, fx);
  if (b.outcome != Outcome::Playing) return false;
  if (parts.draw) DrawFrame(b, fx);
  if (parts.live) {
    // A gun that fired reloads on its window timer, started before the flip as when it fired.
    for (const Effect& e : fx.happened()) {
      if (e.kind == EffectKind::Shot) dxfrmmain.timerreload[e.slot].SetEnabled(true);
    }
  }
  if (parts.sound) PlayBattleEffects(b, fx, parts.live);
  if (parts.present) PresentFrame(parts.paced);
  if (parts.idle) IdleBetweenFrames();
  return true;
}

void IdleBetweenFrames() {
  // A new count set by a tick during these yields counts from the next frame on.
  const int32_t count = idlecount;
  for (int32_t i = 0; i < count; ++i) tk::DoEvents();
}

}  // namespace veltrach
