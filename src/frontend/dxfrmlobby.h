// The lobby of an online game: the eight slots with who drives each (the computer, nobody, or a
// person on one of the machines), each machine's link as a coarse mark, and the host's reload
// time and armour. Anyone takes a free slot for a person at their machine; the host also turns
// slots over between the computer and nobody, and starts the battle. Every handler is in
// dxfrmlobby.cpp.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "toolkit/toolkit.h"

namespace veltrach {

class LobbyWindow : public tk::Form {
 public:
  LobbyWindow();
  void Form_Load() override;
  void Form_KeyDown(int16_t key, int16_t shift) override;
  void Form_QueryUnload() override;

  // Takes the slot for a person here, or gives back one of this machine's.
  void cmdtake_Click(int slot);
  // The host's: the computer or nobody in the slot.
  void cmdchange_Click(int slot);
  void cmdstart_Click();
  void cmdleave_Click();
  // Keeps the game going while this window, a battle or its result shows: reads the network,
  // shows the lobby, opens a battle the host began, and comes back after it.
  void timerpoll_Timer();

  tk::Label lblgame{this, "lblgame", 8, 8, 417, 41, "", {"MS Sans Serif", 9.75F, true}};
  tk::Label lblmachines{this, "lblmachines", 8, 284, 417, 33, "", {"MS Sans Serif", 9.75F, false}};
  tk::Label lblsettings{this, "lblsettings", 8, 320, 417, 17, "", {"MS Sans Serif", 9.75F, true}};
  // Which keys and pads drive this machine's slots.
  tk::Label lblkeys{this, "lblkeys", 8, 344, 225, 41, "", {"MS Sans Serif", 8.25F, false}};
  // The host's: whether the router opened the port, and where others join from the internet.
  tk::Label lblrouter{this, "lblrouter", 8, 392, 417, 33, "", {"MS Sans Serif", 9.75F, false}};
  tk::CommandButton cmdstart{this, "cmdstart", 240,     352,
                             89,   33,         "Start", {"MS Sans Serif", 13.5F, true}};
  tk::CommandButton cmdleave{this, "cmdleave", 336,     352,
                             89,   33,         "Leave", {"MS Sans Serif", 13.5F, true}};
  tk::Timer timerpoll{this, "timerpoll", 10};

  // Row of slot 1..8: its name, who drives it, and its buttons.
  tk::Label& lblslot(int slot) { return *rows_.at(static_cast<size_t>(slot - 1)).name; }
  tk::Label& lbldriver(int slot) { return *rows_.at(static_cast<size_t>(slot - 1)).driver; }
  tk::CommandButton& cmdtake(int slot) { return *rows_.at(static_cast<size_t>(slot - 1)).take; }
  tk::CommandButton& cmdchange(int slot) { return *rows_.at(static_cast<size_t>(slot - 1)).change; }

 private:
  struct Row {
    std::unique_ptr<tk::Label> name;
    std::unique_ptr<tk::Label> driver;
    std::unique_ptr<tk::CommandButton> take;
    std::unique_ptr<tk::CommandButton> change;
  };
  // Shows the lobby as the session has it.
  void ShowLobby();
  // Back to the online window, saying why.
  void Leave(std::string why);

  std::array<Row, 8> rows_;
};

extern LobbyWindow dxfrmlobby;

// This machine's addresses, as people would type them to join it ("192.168.1.20, 10.0.0.5").
std::string MachineAddresses();

}  // namespace veltrach
