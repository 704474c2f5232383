#include "battle/frame.h"

#include <cstdint>

#include "battle/lifecycle.h"
#include "battle/motion.h"
#include "battle/shells.h"
#include "battle/state.h"
#include "display/drawing.h"
#include "players/players.h"
#include "toolkit/toolkit.h"

namespace veltrach {

bool RunFrame(const FrameParts& parts) {
  if (parts.draw) {
    DrawField();
    if (game.gamestarted == 1) DrawTanks();
  }
  // A decided battle ends here; this frame's picture is never shown.
  if (CheckForWinner()) return true;
  UpdateSpeeds();
  MoveTanks();
  ConfineToField();
  ResolveTankCollisions();
  FireShells();
  UpdateShells();
  DecayKnockback();
  if (parts.present) PresentFrame();
  if (game.gamestarted == 1) SteerComputerTanks();
  if (parts.idle) IdleBetweenFrames();
  return false;
}

void IdleBetweenFrames() {
  // A new count set by a tick during these yields counts from the next frame on.
  const int32_t count = game.idlecount;
  for (int32_t i = 0; i < count; ++i) tk::DoEvents();
}

}  // namespace veltrach
