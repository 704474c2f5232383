#include "frontend/dxfrmabout.h"

#include "frontend/dxfrmmenu.h"

namespace veltrach {

AboutWindow dxfrmabout;

AboutWindow::AboutWindow() : tk::Form("dxfrmabout", "About Veltrach", 332, 166) {
  border_style = tk::BorderStyle::FixedSingle;
  Label2.alignment = tk::Align::Center;
  Label2.fore_colour = 0x000080;  // navy
  Label2.back_colour = 0xE0E0E0;  // light grey
  cmdok.Click = [this] { cmdok_Click(); };
}

void AboutWindow::Form_Load() {
  Centre();
}

void AboutWindow::cmdok_Click() {
  Hide();
  dxfrmmenu.Show();
  Unload();
}

}  // namespace veltrach
