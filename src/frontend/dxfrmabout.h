// The about box: who made the game and where to send comments.
#pragma once

#include "toolkit/toolkit.h"

namespace veltrach {

class AboutWindow : public tk::Form {
 public:
  AboutWindow();
  void Form_Load() override;
  void cmdok_Click();
  void Form_QueryUnload() override;
  // Enter, Space and Escape are OK.
  void Form_KeyDown(int16_t key, int16_t shift) override;

  tk::Label Label1{this,
                   "Label1",
                   8,
                   8,
                   329,
                   81,
                   "Veltrach was written by the Veltrach developers. Please send any comments "
                   "and suggestions for upgrades to:",
                   {"MS Sans Serif", 13.5F, false}};
  // The address comes from the build, where it is set once.
  tk::Label Label2{
      this, "Label2", 16, 88, 297, 33, VELTRACH_CONTACT, {"MS Sans Serif", 13.5F, false}};
  tk::CommandButton cmdok{this, "cmdok", 104, 128, 97, 33, "OK", {"MS Sans Serif", 13.5F, false}};
  // The version comes from the build, the one place it is set.
  tk::Label Label3{this,
                   "Label3",
                   216,
                   136,
                   105,
                   25,
                   "Version " VELTRACH_VERSION,
                   {"MS Sans Serif", 13.5F, false}};
};

extern AboutWindow dxfrmabout;

}  // namespace veltrach
