#include "battle/lifecycle.h"

#include <exception>
#include <iostream>
#include <string>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/shells.h"
#include "display/moddx7.h"

namespace veltrach {

const std::array<std::string, kSlots + 1> kResultMessages{
    "It was a draw", "Player 1 Wins", "Player 2 Wins", "Player 3 Wins", "Player 4 Wins",
    "Player 5 Wins", "Player 6 Wins", "Player 7 Wins", "Player 8 Wins"};

namespace {

tk::Form* home_window = nullptr;

// A battle that cannot start (no full screen, a bad bitmap) leaves everything as it was and
// brings the home window back with the reason.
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
  ShowHomeWindow();
}

}  // namespace

void SetHomeWindow(tk::Form& window) {
  home_window = &window;
}

void ShowHomeWindow() {
  if (home_window != nullptr) home_window->Show();
}

int16_t StartHeading(int slot) {
  if (game.playertype[static_cast<size_t>(slot)] == kNobody) return 0;
  const bool top_row = slot == 1 || slot == 2 || slot == 5 || slot == 6;
  return top_row ? 1 : 19;
}

void ResetTanksForBattle() {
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
}

void OpenBattleWindow() {
  try {
    dxfrmmain.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(e.what());
  }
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
  EndDirectDraw(dxfrmmain);
  dxfrmmain.Unload();
}

void ClearShellPool() {
  const int last = ShellBound();
  for (int i = 0; i <= last; ++i) game.shellheading[i] = 0;
}

}  // namespace veltrach
