// From Start Game to the result box: the battle reset, the battle window's load, the start
// delay, the decision and the end of a battle.
#include "battle/lifecycle.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

#include "battle/battle_sounds.h"
#include "battle/battle_window.h"
#include "battle/result_window.h"
#include "battle/shells.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "frontend/menu.h"
#include "players/players.h"

namespace veltrach {

const std::array<std::string, kSlots + 1> kResultMessages{
    "It was a draw", "Player 1 Wins", "Player 2 Wins", "Player 3 Wins", "Player 4 Wins",
    "Player 5 Wins", "Player 6 Wins", "Player 7 Wins", "Player 8 Wins"};

int16_t StartHeading(int slot) {
  if (game.playertype[static_cast<size_t>(slot)] == 0) return 0;
  const bool top_row = slot == 1 || slot == 2 || slot == 5 || slot == 6;
  return top_row ? 1 : 19;
}

namespace {

// A battle that cannot start (no full screen, a bad bitmap) leaves everything as it was and
// brings the menu back with the reason.
void AbandonBattleStart(const std::string& reason) {
  try {
    EndDirectDraw(dxfrmmain);
  } catch (const std::exception&) {
    // The screen is being given back as far as it can be; the reason below is what matters.
  }
  dxfrmmain.Unload();
  const std::string message = "Cannot start the battle: " + reason;
  std::cerr << "veltrach: " << message << '\n';
  tk::MsgBox(message, "Veltrach");
  dxfrmmenu.Show();
}

}  // namespace

void MenuWindow::cmdstart_Click() {
  // 1010 yields per frame until the first frame-rate tick of the run brings it down to 10.
  if (game.idlecount < 10) game.idlecount = 1010;
  for (int s = 1; s <= kSlots; ++s) {
    game.armour[s] = game.armoursetting;
    game.keyfire[s] = 0;
    game.keyforward[s] = 0;
    game.keyreverse[s] = 0;
    game.speed[s] = 0.0F;
    game.knockback[s] = 0.0F;
  }
  for (int s = 1; s <= kSlots; ++s) game.heading[s] = StartHeading(s);
  dxfrmmenu.Hide();
  try {
    dxfrmmain.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(e.what());
  }
}

void BattleWindow::Form_Load() {
  Centre();
  game.gamestarted = 0;
  for (int s = 1; s <= kSlots; ++s) {
    game.tankx[s] = kStartX[s];
    game.tanky[s] = kStartY[s];
  }
  quitflag = 0;
  framecount = 0;
  StartDirectDraw(*this);
  SetVideoMode(800, 600, 16);
  InitSurfaces();
  const int last = ShellBound();
  for (int i = 0; i <= last; ++i) game.shellheading[i] = 0;
  for (int s = 1; s <= kSlots; ++s) {
    game.loaded[s] = 1;
    game.speed[s] = 0.0F;
    timerreload[static_cast<size_t>(s)].SetInterval(game.reloadtime);
  }
  ChooseTargets();
  PrepareBattleSound();
}

void BattleWindow::timerstart_Timer() {
  game.gamestarted = 1;
  timerstart.SetEnabled(false);
  BattleSound(tk::Sound::Start, 400.0F, 0);
}

bool CheckForWinner() {
  int living = 0;
  int survivor = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if (game.heading[s] > 0) {
      ++living;
      survivor = s;
    }
  }
  if (living > 1) return false;
  EndBattle(kResultMessages[static_cast<size_t>(living == 0 ? 0 : survivor)]);
  return true;
}

void EndBattle(const std::string& message) {
  dxfrmwin.Show();
  dxfrmmain.Hide();
  dxfrmwin.lblwin.SetCaption(message);
  ResultSound(message == kResultMessages[0]);
  EndDirectDraw(dxfrmmain);
  dxfrmmain.Unload();
}

}  // namespace veltrach
