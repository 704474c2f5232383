#include "frontend/dxfrmabout.h"

#include "frontend/dxfrmmenu.h"
#include "toolkit/keys.h"

namespace veltrach {

AboutWindow dxfrmabout;

AboutWindow::AboutWindow() : tk::Form("dxfrmabout", "About Veltrach", 332, 166) {
  border_style = tk::BorderStyle::FixedSingle;
  Label2.alignment = tk::Align::Center;
  Label2.fore_colour = 0x000080;  // navy
  Label2.back_colour = 0xE0E0E0;  // light grey
  cmdok.Click = [this] { cmdok_Click(); };
  key_preview = true;
  hears_key_repeat = false;
}

void AboutWindow::Form_Load() {
  Centre();
}

// Closed from outside, the box goes as OK makes it go.
void AboutWindow::Form_QueryUnload() {
  cmdok_Click();
}

void AboutWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (tk::PressesBoxButton(key)) cmdok_Click();
}

void AboutWindow::cmdok_Click() {
  Hide();
  dxfrmmenu.Show();
  Unload();
}

}  // namespace veltrach
