#include "frontend/dxfrmonline.h"

#include <iostream>

#include "battle/online.h"
#include "frontend/dxfrmlobby.h"
#include "frontend/dxfrmmenu.h"
#include "net/address.h"
#include "net/session.h"
#include "toolkit/keys.h"
#include "toolkit/platform.h"

namespace veltrach {

OnlineWindow dxfrmonline;

namespace {

// Long enough for any host name and port.
constexpr size_t kMostAddressChars = 64;

}  // namespace

OnlineWindow::OnlineWindow() : tk::Form("dxfrmonline", "Online", 433, 289) {
  border_style = tk::BorderStyle::FixedDialog;
  icon_path = "pics/icon.bmp";
  key_preview = true;
  // Enter and Escape count only when pressed while the window shows: one still held from the
  // battle or the box before would join or go back at once. Backspace held down takes back one
  // character after another.
  hears_key_repeat = false;
  repeating_key = tk::vbKeyBack;
  takes_text = true;  // the host's address
  lbladdress.border = true;
  lbladdress.back_colour = 0xFFFFFF;
  lbladdress.word_wrap = false;
  cmdhost.Click = [this] { cmdhost_Click(); };
  cmdjoin.Click = [this] { cmdjoin_Click(); };
  cmdback.Click = [this] { cmdback_Click(); };
  timerpoll.Tick = [this] { timerpoll_Timer(); };
}

void OnlineWindow::Form_Load() {
  Centre();
  joining_ = false;
  ShowAddress();
}

void OnlineWindow::ShowAddress() {
  // The caret shows where typing goes.
  lbladdress.SetCaption(" " + address + (joining_ ? "" : "_"));
}

void OnlineWindow::SetStatus(const std::string& status) {
  lblstatus.SetCaption(status);
}

void OnlineWindow::Form_KeyPress(int16_t ascii) {
  if (joining_ || address.size() >= kMostAddressChars || ascii <= ' ' || ascii > '~') return;
  address += static_cast<char>(ascii);
  ShowAddress();
}

void OnlineWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyEscape) {
    cmdback_Click();
  } else if (key == tk::vbKeyReturn) {
    cmdjoin_Click();
  } else if (key == tk::vbKeyBack && !joining_ && !address.empty()) {
    address.pop_back();
    ShowAddress();
  }
}

void OnlineWindow::Form_QueryUnload() {
  cmdback_Click();
}

void OnlineWindow::cmdhost_Click() {
  if (joining_) return;
  uint16_t port = host_port;
  std::string error;
  if (!HostOnline(port, error)) {
    std::cerr << "veltrach: cannot host: " << error << '\n';
    SetStatus("Cannot host: " + error + ".");
    return;
  }
  tk::platform::LogEvent("hosting on port " + std::to_string(port));
  SetStatus("");
  dxfrmlobby.Show();
  Hide();
}

void OnlineWindow::cmdjoin_Click() {
  if (joining_) return;
  std::string host;
  uint16_t port = 0;
  std::string error;
  if (!net::ParseHostAddress(address, host, port, error)) {
    JoinFailed(error);
    return;
  }
  if (!JoinOnline(host, port, error)) {
    JoinFailed(error);
    return;
  }
  joining_ = true;
  cmdhost.enabled = false;
  cmdjoin.enabled = false;
  ShowAddress();
  SetStatus("Asking " + host + ":" + std::to_string(port) + " to let this machine in...");
}

void OnlineWindow::JoinFailed(std::string why) {
  LeaveOnline();
  joining_ = false;
  cmdhost.enabled = true;
  cmdjoin.enabled = true;
  ShowAddress();
  std::cerr << "veltrach: cannot join: " << why << '\n';
  tk::platform::LogEvent("cannot join: " + why);
  SetStatus("Cannot join: " + why + ".");
}

void OnlineWindow::timerpoll_Timer() {
  if (!joining_) return;
  net::Session* s = Online();
  if (s == nullptr) {
    JoinFailed("the game was left");
    return;
  }
  PollOnline();
  switch (s->state()) {
    case net::Session::State::Joining:
      return;
    case net::Session::State::Failed:
      JoinFailed(s->failure());
      return;
    default:
      // In: the lobby shows the game.
      joining_ = false;
      cmdhost.enabled = true;
      cmdjoin.enabled = true;
      tk::platform::LogEvent("joined as machine " + std::to_string(s->machine() + 1));
      SetStatus("");
      dxfrmlobby.Show();
      Hide();
      return;
  }
}

void OnlineWindow::cmdback_Click() {
  LeaveOnline();
  joining_ = false;
  cmdhost.enabled = true;
  cmdjoin.enabled = true;
  // A join given up here asks nobody any more: the window must not say it does when it opens
  // again, and the caret comes back for typing.
  SetStatus("");
  ShowAddress();
  Hide();
  dxfrmmenu.Show();
}

void OnlineWindow::OpenHosting(uint16_t port) {
  host_port = port;
  Show();
  cmdhost_Click();
}

void OnlineWindow::OpenJoining(const std::string& text) {
  address = text;
  Show();
  cmdjoin_Click();
}

void OnlineWindow::ShowWithStatus(const std::string& status) {
  Show();
  ShowAddress();
  SetStatus(status);
}

}  // namespace veltrach
