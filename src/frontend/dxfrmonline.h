// The online window: host a game on this machine, or join one at an address typed in. Joining
// waits for the host's answer here; a refusal or no answer is said in the window and on standard
// error, and the player may try again. Once in a game, the lobby (dxfrmlobby.h) takes over. Every
// handler is in dxfrmonline.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/toolkit.h"

namespace veltrach {

class OnlineWindow : public tk::Form {
 public:
  OnlineWindow();
  void Form_Load() override;
  // Typing goes to the address; Backspace takes a character back, Enter joins, Escape is Back.
  void Form_KeyPress(int16_t ascii) override;
  void Form_KeyDown(int16_t key, int16_t shift) override;
  void Form_QueryUnload() override;

  void cmdhost_Click();
  void cmdjoin_Click();
  void cmdback_Click();
  void timerpoll_Timer();  // waits for the host's answer to a join

  // The window as the command line opens it: hosting on `port` (0: the usual one), or joining
  // the host at `address` ("ADDRESS[:PORT]").
  void OpenHosting(uint16_t port);
  void OpenJoining(const std::string& address);
  // Shows the window again with why the last game ended ("" for nothing to say).
  void ShowWithStatus(const std::string& status);

  tk::Frame framehost{this, "framehost", 8, 0, 417, 81, "Host", {"MS Sans Serif", 12, true}};
  tk::Label lblhost{&framehost,
                    "lblhost",
                    16,
                    24,
                    281,
                    49,
                    "Others join this machine at its address, on port 6667.",
                    {"MS Sans Serif", 9.75F, false}};
  tk::CommandButton cmdhost{&framehost, "cmdhost", 304,    28,
                            97,         33,        "Host", {"MS Sans Serif", 13.5F, true}};
  tk::Frame framejoin{this, "framejoin", 8, 88, 417, 89, "Join", {"MS Sans Serif", 12, true}};
  tk::Label lbladdresscap{&framejoin,
                          "lbladdresscap",
                          16,
                          24,
                          281,
                          17,
                          "The host's address, and :port if not 6667",
                          {"MS Sans Serif", 9.75F, false}};
  tk::Label lbladdress{&framejoin, "lbladdress", 16, 48, 281, 25, "", {"MS Sans Serif", 12, false}};
  tk::CommandButton cmdjoin{&framejoin, "cmdjoin", 304,    36,
                            97,         33,        "Join", {"MS Sans Serif", 13.5F, true}};
  tk::Label lblstatus{this, "lblstatus", 8, 184, 417, 57, "", {"MS Sans Serif", 9.75F, true}};
  tk::CommandButton cmdback{this, "cmdback", 336,    248,
                            89,   33,        "Back", {"MS Sans Serif", 13.5F, true}};

  tk::Timer timerpoll{this, "timerpoll", 10};

  // What has been typed as the host's address.
  std::string address;
  // The port this machine hosts on (0: the usual one).
  uint16_t host_port = 0;

 private:
  void ShowAddress();
  void SetStatus(const std::string& status);
  // A join that did not go through: said here and on standard error; the player may try again.
  void JoinFailed(std::string why);
  bool joining_ = false;
};

extern OnlineWindow dxfrmonline;

}  // namespace veltrach
