// The options window: reload time, starting armour and the "Moderate Game Speed" switch.
#pragma once

#include "toolkit/toolkit.h"

namespace veltrach {

// The members are the window's controls, each placed by position and size inside its frame or the
// window; the constructor in dxfrmoptions.cpp wires their handlers.
class OptionsWindow : public tk::Form {
 public:
  OptionsWindow();
  void Form_Load() override;
  // Both ON and OFF call this, so the index is not needed to tell which is set.
  void optgs_Click(int Index);
  void Command1_Click();  // next reload time
  void Command2_Click();  // next armour
  void cmdback_Click();
  void cmdsave_Click();

  tk::Frame framespeed{
      this, "framespeed", 8, 0, 209, 81, "Moderate Game Speed", {"MS Sans Serif", 12, true}};
  tk::OptionButton optgs0{
      &framespeed, "optgs(0)", 0, 16, 24, 65, 25, "ON", {"MS Sans Serif", 12, true}, true};
  tk::OptionButton optgs1{
      &framespeed, "optgs(1)", 1, 16, 48, 65, 17, "OFF", {"MS Sans Serif", 12, true}};
  tk::Label Label1{&framespeed,
                   "Label1",
                   88,
                   28,
                   113,
                   45,
                   "Warning: This can cause problems on a very fast computer"};
  tk::Frame framereload{
      this, "framereload", 224, 0, 209, 81, "Reload Time", {"MS Sans Serif", 12, true}};
  // The "300" and "20" captions are overwritten by Form_Load; they match the values ReadSettings
  // uses when there is no settings file.
  tk::Label lblrspeed{&framereload, "lblrspeed", 16,    32,
                      49,           33,          "300", {"MS Sans Serif", 18, true}};
  tk::CommandButton Command1{&framereload, "Command1", 72,       32,
                             129,          33,         "Change", {"MS Sans Serif", 13.5F, false}};
  tk::Frame framearmour{this, "framearmour", 8, 80, 209, 81, "Armour", {"MS Sans Serif", 12, true}};
  tk::Label lblarmour{&framearmour, "lblarmour", 16, 32, 49, 33, "20", {"MS Sans Serif", 18, true}};
  tk::CommandButton Command2{&framearmour, "Command2", 72,       32,
                             129,          33,         "Change", {"MS Sans Serif", 13.5F, false}};
  tk::CommandButton cmdback{this, "cmdback", 224, 128, 81, 33, "Back", {"MS Sans Serif", 12, true}};
  tk::CommandButton cmdsave{this, "cmdsave", 352, 128, 81, 33, "Save", {"MS Sans Serif", 12, true}};

  // Any index other than 0 gives optgs1.
  tk::OptionButton& optgs(int index) { return index == 0 ? optgs0 : optgs1; }
};

extern OptionsWindow dxfrmoptions;

}  // namespace veltrach
