#include "frontend/dxfrmmenu.h"

#include <iostream>
#include <stdexcept>

#include "battle/game.h"
#include "battle/lifecycle.h"
#include "battle/replay.h"
#include "frontend/dxfrmabout.h"
#include "frontend/dxfrmonline.h"
#include "frontend/dxfrmoptions.h"
#include "frontend/settings.h"
#include "players/pads.h"
#include "toolkit/folders.h"
#include "toolkit/keys.h"

namespace veltrach {

MenuWindow dxfrmmenu;

namespace {

std::string PicturePath(const char* name) {
  return tk::DataFolder() + "pics/" + name;
}

// What a missing picture keeps the slots from, in the player's words.
std::string WhatCannotBeChosen(int slot, const SlotDriver& driver) {
  if (driver.playertype == kPerson && driver.pad != 0) {
    return "pad " + std::to_string(driver.pad) + " cannot take a slot";
  }
  if (driver.playertype == kPerson) {
    return "Player " + std::to_string(slot) + " cannot go back to the keyboard";
  }
  if (driver.playertype == kComputer) return "the computer cannot take a slot";
  return "no slot can be left empty";
}

}  // namespace

MenuWindow::MenuWindow() : tk::Form("dxfrmmenu", "Veltrach V4.5 - Direct X", 567, 416) {
  SetHomeWindow(this);
  border_style = tk::BorderStyle::FixedDialog;
  icon_path = "pics/icon.bmp";
  // Only a fresh press: Enter held as slot 1's fire key must not start the next battle.
  key_preview = true;
  hears_key_repeat = false;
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
  cmdreplay.Click = [this] { cmdreplay_Click(); };
  cmdonline.Click = [this] { cmdonline_Click(); };
}

tk::PictureBox& MenuWindow::picp(int slot) {
  tk::PictureBox* boxes[9] = {nullptr, &picp1, &picp2, &picp3, &picp4,
                              &picp5,  &picp6, &picp7, &picp8};
  if (slot < 1 || slot > 8) throw std::out_of_range("no slot " + std::to_string(slot));
  return *boxes[slot];
}

void MenuWindow::Form_Load() {
  unusable_pictures.clear();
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
  // and nobody; a free game pad adds a person on that pad to either cycle. A driver whose
  // picture cannot be shown is passed over, so that a click still moves on.
  const SlotDriver now = DriverOf(slot);
  SlotDriver next = NextDriver(slot, now);
  for (int step = 0; step < tk::kMaxPads + 2 && !(next == now); ++step) {
    if (SetSlot(slot, next)) return;
    next = NextDriver(slot, next);
  }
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

void MenuWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyReturn) cmdstart_Click();
}

bool MenuWindow::SetSlot(int slot, const SlotDriver& driver) {
  // The picture is read first, so a missing file leaves the slot as it was.
  const std::string picture = SlotPicture(slot, driver);
  try {
    picp(slot).LoadPicture(PicturePath(picture.c_str()));
  } catch (const std::exception& e) {
    // Said once: every later click passes over the same picture without a word.
    if (!unusable_pictures.insert(picture).second) return false;
    const std::string message = std::string("A picture of the menu cannot be used: ") + e.what() +
                                ". Until it can, " + WhatCannotBeChosen(slot, driver) + ".";
    std::cerr << "veltrach: " << message << "\n";
    tk::MsgBox(message, "Veltrach");
    return false;
  }
  game.playertype[slot] = driver.playertype;
  game.padnumber[slot] = driver.pad;
  return true;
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

void MenuWindow::cmdreplay_Click() {
  const std::string latest = LatestReplay();
  if (latest.empty()) {
    tk::MsgBox("There is no battle to replay yet: each battle is kept in " + ReplaysFolder() +
                   " when it ends.",
               "Veltrach");
    return;
  }
  Hide();
  OpenReplayWindow(latest);
}

void MenuWindow::cmdonline_Click() {
  Hide();
  dxfrmonline.Show();
}

void MenuWindow::cmdexit_Click() {
  tk::End(0);
}

// Closed from outside all the same: the one way out of the menu is Exit.
void MenuWindow::Form_QueryUnload() {
  cmdexit_Click();
}

}  // namespace veltrach
