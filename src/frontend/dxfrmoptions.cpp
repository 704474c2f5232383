/*
 * The options window edits the settings the rest of the game reads, in place: game.reloadtime,
 * game.armoursetting, options.moderatespeed and options.soundsetting. Form_Load copies them into
 * the labels and option buttons. Each Change button steps its value and shows the new one. Each
 * option click sets its switch from which button is on. Nothing reaches the disk until Save calls
 * WriteSettings; Back only hides the window and shows the menu, so unsaved changes last for the
 * rest of the run.
 */
#include "frontend/dxfrmoptions.h"

#include <string>

#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/settings.h"

namespace veltrach {

OptionsWindow dxfrmoptions;

OptionsWindow::OptionsWindow() : tk::Form("dxfrmoptions", "Game Options", 438, 166) {
  border_style = tk::BorderStyle::FixedDialog;
  show_in_taskbar = false;
  Label1.fore_colour = 0x800000;  // dark red
  lblrspeed.border = true;
  lblrspeed.alignment = tk::Align::Center;
  lblarmour.border = true;
  lblarmour.alignment = tk::Align::Center;
  optgs0.ClickIndex = [this](int index) { optgs_Click(index); };
  optgs1.ClickIndex = [this](int index) { optgs_Click(index); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  cmdback.Click = [this] { cmdback_Click(); };
  cmdsave.Click = [this] { cmdsave_Click(); };
  optsound0.ClickIndex = [this](int index) { optsound_Click(index); };
  optsound1.ClickIndex = [this](int index) { optsound_Click(index); };
}

void OptionsWindow::Form_Load() {
  Centre();
  lblrspeed.SetCaption(std::to_string(game.reloadtime));
  lblarmour.SetCaption(std::to_string(game.armoursetting));
  // Only 1 means OFF; any other value the file allows (0 to 255) selects ON.
  if (options.moderatespeed == 1) {
    optgs1.SetValue(true);
  } else {
    optgs0.SetValue(true);
  }
  (options.soundsetting == 1 ? optsound1 : optsound0).SetValue(true);
}

void OptionsWindow::optgs_Click(int /*Index*/) {
  // Both buttons of the group land here and the index is ignored: the value is read from optgs0,
  // so ON stores 0 and OFF stores 1.
  options.moderatespeed = optgs0.Value() ? 0 : 1;
}

void OptionsWindow::Command1_Click() {
  // 1 → 100 → … → 500 → 1; a value above 500 (only from the file) stays where it is.
  if (game.reloadtime == 1) {
    game.reloadtime = 100;
  } else if (game.reloadtime < 500) {
    // A value off the 100 steps, such as 150 from the file, climbs 250, 350, 450, 550 and then
    // stays at 550.
    game.reloadtime = static_cast<int16_t>(game.reloadtime + 100);
  } else if (game.reloadtime == 500) {
    game.reloadtime = 1;
  }
  lblrspeed.SetCaption(std::to_string(game.reloadtime));
}

void OptionsWindow::Command2_Click() {
  // Armour cycles 20, 40, …, 200 and back to 20; an off-step value such as 30 climbs 50, …, 190,
  // 210 and then wraps to 20.
  if (game.armoursetting >= 200) {
    game.armoursetting = 20;
  } else {
    game.armoursetting = static_cast<int16_t>(game.armoursetting + 20);
  }
  lblarmour.SetCaption(std::to_string(game.armoursetting));
}

void OptionsWindow::cmdback_Click() {
  Hide();
  dxfrmmenu.Show();
}

// Closed from outside, the window leaves the only way it has, keeping the changes in memory.
void OptionsWindow::Form_QueryUnload() {
  cmdback_Click();
}

void OptionsWindow::cmdsave_Click() {
  // The result is not used here: WriteSettings reports its own failure on standard error and in a
  // message box, and the window stays open either way.
  WriteSettings();
}

void OptionsWindow::optsound_Click(int /*Index*/) {
  options.soundsetting = optsound0.Value() ? 0 : 1;
}

}  // namespace veltrach
