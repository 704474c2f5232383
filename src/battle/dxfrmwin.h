// The result box: names the winner or a draw; Continue leads back to the menu.
#pragma once

#include "sim/battle.h"
#include "toolkit/toolkit.h"

namespace veltrach {

class ResultWindow : public tk::Form {
 public:
  ResultWindow();
  void Form_Load() override;
  void Command1_Click();
  // Closed from outside: as its button.
  void Form_QueryUnload() override { Command1_Click(); }
  // A pad's A is Continue, and so are Enter, Space and Escape.
  void Form_Pad(const tk::PadEvent& event) override;
  void Form_KeyDown(int16_t key, int16_t shift) override;

  tk::Label lblwin{this, "lblwin", 0, 8, 297, 33, "Player 1 Wins", {"MS Sans Serif", 13.5F, true}};
  tk::CommandButton Command1{this, "Command1", 72,         48,
                             161,  33,         "Continue", {"MS Sans Serif", 13.5F, true}};

  // The battle the box tells of: this machine's, or a replay's, whose Continue leaves this
  // machine's battle as it was.
  BattleState* battle = nullptr;
};

extern ResultWindow dxfrmwin;

}  // namespace veltrach
