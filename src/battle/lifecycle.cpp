#include "battle/lifecycle.h"

#include <exception>
#include <iostream>
#include <string>

#include "battle/battle_sounds.h"
#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/frame.h"
#include "battle/game.h"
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

const std::string& ResultMessage(const BattleState& b) {
  return kResultMessages[b.survivor <= kSlots ? b.survivor : 0];
}

void OpenBattleWindow() {
  // 1010 yields per frame until the first frame-rate tick of the run brings it down to 10.
  if (idlecount < 10) idlecount = 1010;
  try {
    dxfrmmain.Show();
  } catch (const tk::ProgramEnd&) {
    throw;
  } catch (const std::exception& e) {
    AbandonBattleStart(e.what());
  }
}

void EndBattle(const std::string& message) {
  dxfrmwin.Show();
  dxfrmmain.Hide();
  dxfrmwin.lblwin.SetCaption(message);
  ResultSound(message == kResultMessages[0]);
  EndDirectDraw(dxfrmmain);
  dxfrmmain.Unload();
}

void ClearShellPool() {
  for (int i = 0; i <= game.maxshells && i < kShellPool; ++i) game.shellheading[i] = 0;
}

}  // namespace veltrach
