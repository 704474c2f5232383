#include "frontend/dxfrmmenu.h"

#include <iostream>
#include <stdexcept>

#include "battle/game.h"
#include "battle/lifecycle.h"
#include "frontend/dxfrmabout.h"
#include "frontend/dxfrmoptions.h"
#include "frontend/settings.h"
#include "players/pads.h"
#include "toolkit/folders.h"

namespace veltrach {

MenuWindow dxfrmmenu;

namespace {

std::string PicturePath(const char* name) {
  return tk::DataFolder() + "pics/" + name;
}

}  // namespace

MenuWindow::MenuWindow() : tk::Form("dxfrmmenu", "Veltrach V4.5 - Direct X", 567, 416) {
  SetHomeWindow(*this);
  border_style = tk::BorderStyle::FixedDialog;
  icon_path = "pics/icon.bmp";
  for (tk::Label* label : {&Label1, &Label7, &Label13, &Label2})
    label->alignment = tk::Align::Center;
  for (tk::Label* label :
       {&Label5, &Label6, &Label3, &Label4, &Label9, &Label10, &Label11, &Label12}) {
    label->alignment = tk::Align::Center;
    label->border = true;
  }
  for (int slot = 1; slot <= 8; ++slot) picp(slot).Click = [this, slot] { picp_Click(slot); };
  cmdoptions.Click = [this] { cmdoptions_Click(); };
  cmdstart.Click = [this] { cmdstart_Click(); };
  cmdabout.Click = [this] { cmdabout_Click(); };
  cmdexit.Click = [this] { cmdexit_Click(); };
}

tk::PictureBox& MenuWindow::picp(int slot) {
  tk::PictureBox* boxes[9] = {nullptr, &picp1, &picp2, &picp3, &picp4,
                              &picp5,  &picp6, &picp7, &picp8};
  if (slot < 1 || slot > 8) throw std::out_of_range("no slot " + std::to_string(slot));
  return *boxes[slot];
}

void MenuWindow::Form_Load() {
  ReadSettings();
  game.maxshells = kMaxShells;
  Centre();
  game.playertype = {kNobody,   kPerson,   kPerson,   kComputer, kComputer,
                     kComputer, kComputer, kComputer, kComputer};
  try {
    picp1.LoadPicture(PicturePath("p1h.bmp"));
    picp2.LoadPicture(PicturePath("p2h.bmp"));
    for (int slot = 3; slot <= 8; ++slot) picp(slot).LoadPicture(PicturePath("comp.bmp"));
  } catch (const std::exception& e) {
    const std::string message = std::string("A picture of the menu cannot be used: ") + e.what();
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    tk::End(1);
  }
}

void MenuWindow::picp_Click(int slot) {
  // Slots 1 and 2 switch between a person and the computer, the others between the computer
  // and nobody; a free game pad adds a person on that pad to either cycle.
  SetSlot(slot, NextDriver(slot));
}

void MenuWindow::Form_Pad(const tk::PadEvent& event) {
  using tk::EventType;
  if (event.Is(EventType::PadButtonDown, tk::PadButton::A) && PadIsFree(game, event.pad)) {
    if (const int slot = SlotToJoin(); slot != 0) SetSlot(slot, {kPerson, int16_t(event.pad)});
  }
  if (event.Is(EventType::PadButtonDown, tk::PadButton::B) && SlotOfPad(game, event.pad) != 0) {
    SetSlot(SlotOfPad(game, event.pad), DriverAfterLeaving(SlotOfPad(game, event.pad)));
  }
  if (event.Is(EventType::PadButtonDown, tk::PadButton::Start)) cmdstart_Click();
}

void MenuWindow::SetSlot(int slot, const SlotDriver& driver) {
  // The picture is read first, so a missing file leaves the slot as it was.
  try {
    picp(slot).LoadPicture(PicturePath(SlotPicture(slot, driver).c_str()));
  } catch (const std::exception& e) {
    const std::string message = std::string("A picture of the menu cannot be used: ") + e.what() +
                                ". Player " + std::to_string(slot) + " stays as it was.";
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    return;
  }
  game.playertype[slot] = driver.playertype;
  game.padnumber[slot] = driver.pad;
}

void MenuWindow::cmdoptions_Click() {
  dxfrmoptions.Show();
  Hide();
}

void MenuWindow::cmdstart_Click() {
  Hide();
  OpenBattleWindow();
}

void MenuWindow::cmdabout_Click() {
  Hide();
  dxfrmabout.Show();
}

void MenuWindow::cmdexit_Click() {
  tk::End(0);
}

// Closed from outside all the same: the one way out of the menu is Exit.
void MenuWindow::Form_QueryUnload() {
  cmdexit_Click();
}

}  // namespace veltrach
