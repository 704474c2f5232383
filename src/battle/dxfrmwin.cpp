// The result box and its handlers.
#include "battle/dxfrmwin.h"

#include "battle/game.h"
#include "battle/lifecycle.h"
#include "toolkit/keys.h"

namespace veltrach {

ResultWindow dxfrmwin;

ResultWindow::ResultWindow() : tk::Form("dxfrmwin", "", 300, 91) {
  border_style = tk::BorderStyle::FixedDialog;
  show_caption = false;
  show_in_taskbar = false;
  lblwin.alignment = tk::Align::Center;
  Command1.Click = [this] { Command1_Click(); };
  // Only keys pressed while the box shows: a fire key held at the battle's end skips nothing.
  key_preview = true;
  hears_key_repeat = false;
}

void ResultWindow::Form_Load() {
  Centre();
}

void ResultWindow::Form_Pad(const tk::PadEvent& event) {
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::A)) Command1_Click();
}

void ResultWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (tk::PressesBoxButton(key)) Command1_Click();
}

void ResultWindow::Command1_Click() {
  BattleState& b = battle != nullptr ? *battle : game;
  for (int s = 1; s <= kSlots; ++s) {
    b.keyleft[s] = 0;
    b.keyright[s] = 0;
    b.keyforward[s] = 0;
    b.keyreverse[s] = 0;
    b.keyfire[s] = 0;
    b.speed[s] = 0.0F;
    b.knockback[s] = 0.0F;
  }
  ClearShellPool(b);
  ShowHomeWindow();
  Hide();
  Unload();
}

}  // namespace veltrach
