// The menu window: the slot set-up, and the way to the options, a battle, the about box and out.
// Every handler is in dxfrmmenu.cpp.
#pragma once

#include <set>
#include <string>

#include "frontend/slots.h"
#include "toolkit/toolkit.h"

namespace veltrach {

class MenuWindow : public tk::Form {
 public:
  MenuWindow();
  void Form_Load() override;
  // A pad's A joins the lowest slot without a person, its B leaves its slot, Start starts.
  void Form_Pad(const tk::PadEvent& event) override;
  // Enter is Start Game.
  void Form_KeyDown(int16_t key, int16_t shift) override;

  // Slot toggles; `slot` is 1..8.
  void picp_Click(int slot);
  void cmdoptions_Click();
  void cmdstart_Click();
  void cmdabout_Click();
  void cmdexit_Click();
  // Plays the latest battle again.
  void cmdreplay_Click();
  // Opens the online window: host a game or join one.
  void cmdonline_Click();
  void Form_QueryUnload() override;

  tk::Label Label1{this, "Label1", 8, 8, 553, 129, "Veltrach", {"Comic Sans MS", 72, true}};
  tk::Label Label7{this, "Label7", 432, 80, 83, 49, "V4.5", {"Comic Sans MS", 26.25F, true}};
  tk::Label Label13{this,
                    "Label13",
                    192,
                    144,
                    185,
                    49,
                    "Layout of players mimics that of game",
                    {"MS Sans Serif", 12, true}};
  tk::Label Label2{
      this, "Label2", 160, 192, 249, 105, "Game Configuration", {"Comic Sans MS", 26.25F, true}};
  tk::Label Label5{this, "Label5", 48, 136, 57, 17, "Player 1", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label9{this, "Label9", 128, 136, 57, 17, "Player 5", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label11{this, "Label11", 384, 136, 57, 17, "Player 6", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label6{this, "Label6", 464, 136, 57, 17, "Player 2", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label3{this, "Label3", 48, 344, 57, 17, "Player 3", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label10{this, "Label10", 128, 344, 57, 17, "Player 7", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label12{this, "Label12", 384, 344, 57, 17, "Player 8", {"MS Sans Serif", 8.25F, true}};
  tk::Label Label4{this, "Label4", 464, 344, 57, 17, "Player 4", {"MS Sans Serif", 8.25F, true}};
  tk::PictureBox picp1{this, "picp1", 48, 152, 57, 57};
  tk::PictureBox picp5{this, "picp5", 128, 152, 57, 57};
  tk::PictureBox picp6{this, "picp6", 384, 152, 57, 57};
  tk::PictureBox picp2{this, "picp2", 464, 152, 57, 57};
  tk::PictureBox picp3{this, "picp3", 48, 288, 57, 57};
  tk::PictureBox picp7{this, "picp7", 128, 288, 57, 57};
  tk::PictureBox picp8{this, "picp8", 384, 288, 57, 57};
  tk::PictureBox picp4{this, "picp4", 464, 288, 57, 57};
  tk::CommandButton cmdoptions{this, "cmdoptions", 232,       320,
                               105,  33,           "Options", {"MS Sans Serif", 13.5F, true}};
  tk::CommandButton cmdabout{this, "cmdabout", 8,       376,
                             97,   33,         "About", {"MS Sans Serif", 13.5F, true}};
  tk::CommandButton cmdstart{this, "cmdstart", 136,          376,
                             297,  33,         "Start Game", {"MS Sans Serif", 13.5F, true}};
  tk::CommandButton cmdexit{this, "cmdexit", 464,    376,
                            97,   33,        "Exit", {"MS Sans Serif", 13.5F, true}};
  // Beyond the menu's design, in the empty space left of "Game Configuration", between the
  // rows of slots.
  tk::CommandButton cmdreplay{this, "cmdreplay", 16,       232,
                              97,   33,          "Replay", {"MS Sans Serif", 13.5F, true}};
  // Its twin on the right, between the right-hand rows of slots.
  tk::CommandButton cmdonline{this, "cmdonline", 454,      232,
                              97,   33,          "Online", {"MS Sans Serif", 13.5F, true}};

  // The picture box of a slot 1..8.
  tk::PictureBox& picp(int slot);
  // Gives the slot a driver and its picture. A picture that cannot be read leaves the slot as it
  // was and returns false, with a message the first time for each picture.
  bool SetSlot(int slot, const SlotDriver& driver);

 private:
  std::set<std::string> unusable_pictures;  // the pictures already reported
};

extern MenuWindow dxfrmmenu;

}  // namespace veltrach
