/*
 * Implements the lobby window, whose eight slot rows are built in code rather than declared.
 * ShowLobby redraws every label and button from the session's lobby each time it runs. The slot
 * and Start buttons ask the session for a change and then redraw. The poll timer keeps the session
 * heard and, by its state, opens the battle window, returns to the lobby after a battle, or
 * leaves. Every way out goes through Leave, which ends the online game, makes the menu the home
 * window again and opens the online window with a reason.
 */
#include "frontend/dxfrmlobby.h"

#include "battle/dxfrmnet.h"
#include "battle/dxfrmwin.h"
#include "battle/lifecycle.h"
#include "battle/online.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmonline.h"
#include "net/lobby_rules.h"
#include "net/session.h"
#include "players/online_requests.h"
#include "toolkit/addresses.h"
#include "toolkit/keys.h"
#include "toolkit/platform.h"

namespace veltrach {

LobbyWindow dxfrmlobby;

namespace {

// Absent, and any value the switch does not name, reads as "Absent".
const char* MarkWord(net::Mark mark) {
  switch (mark) {
    case net::Mark::Good:
      return "Good";
    case net::Mark::Fair:
      return "Fair";
    case net::Mark::Poor:
      return "Poor";
    case net::Mark::Absent:
      break;
  }
  return "Absent";
}

// Machine 0 is always the host; any other machine shows the number net::MachineNumber gives it.
std::string MachineName(int machine) {
  return machine == 0 ? std::string("the host")
                      : "machine " + std::to_string(net::MachineNumber(machine));
}

}  // namespace

// Joins the addresses with ", ", or says "no address" when the platform lists none.
std::string MachineAddresses() {
  std::string text;
  for (const std::string& a : tk::MachineAddresses()) text += (text.empty() ? "" : ", ") + a;
  return text.empty() ? "no address" : text;
}

LobbyWindow::LobbyWindow() : tk::Form("dxfrmlobby", "Online Game", 433, 433) {
  border_style = tk::BorderStyle::FixedDialog;
  icon_path = "pics/icon.bmp";
  key_preview = true;
  hears_key_repeat = false;
  for (int slot = 1; slot <= 8; ++slot) {
    // Rows are 28 apart from y 56, so slot 8 sits at 252 and its labels end at 273, just above
    // lblmachines at 284.
    const int y = 56 + (slot - 1) * 28;
    const std::string n = "(" + std::to_string(slot) + ")";
    Row& row = rows_.at(static_cast<size_t>(slot - 1));
    row.name = std::make_unique<tk::Label>(this, "lblslot" + n, 8, y + 4, 65, 17,
                                           "Player " + std::to_string(slot),
                                           tk::Font{"MS Sans Serif", 8.25F, true});
    row.name->alignment = tk::Align::Center;
    row.name->border = true;
    row.driver = std::make_unique<tk::Label>(this, "lbldriver" + n, 80, y + 4, 185, 17, "",
                                             tk::Font{"MS Sans Serif", 9.75F, false});
    row.take = std::make_unique<tk::CommandButton>(this, "cmdtake" + n, 272, y, 65, 25, "Take",
                                                   tk::Font{"MS Sans Serif", 9.75F, true});
    row.change = std::make_unique<tk::CommandButton>(
        this, "cmdchange" + n, 344, y, 81, 25, "Change", tk::Font{"MS Sans Serif", 9.75F, true});
    // The slot is captured by value, so each row's buttons report their own slot.
    row.take->Click = [this, slot] { cmdtake_Click(slot); };
    row.change->Click = [this, slot] { cmdchange_Click(slot); };
  }
  cmdstart.Click = [this] { cmdstart_Click(); };
  cmdleave.Click = [this] { cmdleave_Click(); };
  timerpoll.Tick = [this] { timerpoll_Timer(); };
}

void LobbyWindow::Form_Load() {
  Centre();
  ShowLobby();
}

void LobbyWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyEscape) cmdleave_Click();
  if (key == tk::vbKeyReturn) cmdstart_Click();
}

void LobbyWindow::Form_QueryUnload() {
  cmdleave_Click();
}

void LobbyWindow::ShowLobby() {
  const net::Session* s = Online();
  if (s == nullptr) return;
  const net::Lobby& lobby = s->lobby();
  const bool host = s->role() == net::Session::Role::Host;
  // A person's driver code is kPersonOf plus their machine, so this is the code for a person here;
  // ShowLobby later recovers a machine as d - kPersonOf.
  const uint8_t mine = static_cast<uint8_t>(net::kPersonOf + s->machine());
  const bool in_lobby = s->state() == net::Session::State::Lobby;

  if (host) {
    lblgame.SetCaption("Hosting on port " + std::to_string(s->port()) +
                       ". Others join this machine at " + MachineAddresses() + ".");
  } else if (s->reconnecting()) {
    lblgame.SetCaption("The link to " + s->host_name() + ":" + std::to_string(s->port()) +
                       " broke. Asking to be let back in...");
  } else {
    lblgame.SetCaption("In the game at " + s->host_name() + ":" + std::to_string(s->port()) +
                       " as " + MachineName(s->machine()) + ".");
  }
  for (int slot = 1; slot <= 8; ++slot) {
    // The drivers are read at the slot number itself, 1 to 8, not at slot - 1.
    const uint8_t d = lobby.drivers[static_cast<size_t>(slot)];
    std::string who;
    if (d == net::kDriverNobody) {
      who = "Nobody";
    } else if (d == net::kDriverComputer) {
      who = "Computer";
    } else {
      const int machine = d - net::kPersonOf;
      who = d == mine ? "A person here" : "A person at " + MachineName(machine);
      // A mark is added only when the marks list reaches that machine.
      if (d != mine && machine < static_cast<int>(lobby.marks.size())) {
        who += std::string(", ") + MarkWord(lobby.marks[static_cast<size_t>(machine)]);
      }
    }
    // The timer redraws on every tick, so a driver is logged only when it changes.
    if (lbldriver(slot).Caption() != who) {
      tk::platform::LogEvent("lobby slot " + std::to_string(slot) + ": " + who);
    }
    lbldriver(slot).SetCaption(who);
    tk::CommandButton& take = cmdtake(slot);
    take.SetCaption(d == mine ? "Give" : "Take");
    // Codes below kPersonOf are the computer or nobody, so a slot can be taken when it holds no
    // person, or given back when it is this machine's.
    take.enabled = in_lobby && (d == mine || d < net::kPersonOf);
    tk::CommandButton& change = cmdchange(slot);
    // Only the host switches a slot, and never one a person holds.
    change.enabled = host && in_lobby && d < net::kPersonOf;
  }
  std::string machines;
  // Absent machines are left out, and the host is listed without a mark.
  for (size_t m = 0; m < lobby.marks.size(); ++m) {
    if (lobby.marks[m] == net::Mark::Absent) continue;
    machines += (machines.empty() ? "" : "; ") + MachineName(static_cast<int>(m));
    machines += m == 0 ? "" : std::string(" ") + MarkWord(lobby.marks[m]);
  }
  lblmachines.SetCaption("Machines: " + machines + ".");
  lblsettings.SetCaption("Reload Time " + std::to_string(lobby.reloadtime) + ", Armour " +
                         std::to_string(lobby.armoursetting));
  const std::string controls = net::SlotsOf(lobby.drivers, s->machine()) != 0
                                   ? ControlsOfSlots(net::SlotsOf(lobby.drivers, s->machine()))
                                   : std::string("Take a slot to play from this machine.");
  lblkeys.SetCaption(controls);
  const std::string router = WhereOthersJoin();
  if (lblrouter.Caption() != router) tk::platform::LogEvent("lobby router: " + router);
  lblrouter.SetCaption(router);
  cmdstart.enabled = host && s->CanStart();
  cmdstart.SetCaption(host ? "Start" : "Waiting");
}

void LobbyWindow::cmdtake_Click(int slot) {
  net::Session* s = Online();
  if (s == nullptr) return;
  const uint8_t d = s->lobby().drivers[static_cast<size_t>(slot)];
  // Passes true to take the slot and false when it is already this machine's, so the one button
  // both takes and gives.
  s->TakeSlot(slot, d != net::kPersonOf + s->machine());
  ShowLobby();
}

void LobbyWindow::cmdchange_Click(int slot) {
  net::Session* s = Online();
  if (s == nullptr) return;
  const uint8_t d = s->lobby().drivers[static_cast<size_t>(slot)];
  // Nobody becomes the computer; any other driver becomes nobody.
  s->SetDriver(slot, d == net::kDriverNobody ? net::kDriverComputer : net::kDriverNobody);
  ShowLobby();
}

void LobbyWindow::cmdstart_Click() {
  net::Session* s = Online();
  if (s == nullptr || !s->CanStart()) return;
  // The battle window is not opened here; timerpoll_Timer opens it once the session reports
  // Battle.
  s->StartBattle(OnlineNow());
  tk::platform::LogEvent("online battle started");
  // The next poll opens the battle.
}

void LobbyWindow::cmdleave_Click() {
  Leave("");
}

void LobbyWindow::Leave(std::string why) {
  LeaveOnline();
  SetHomeWindow(&dxfrmmenu);
  Hide();
  dxfrmonline.ShowWithStatus(why);
}

void LobbyWindow::timerpoll_Timer() {
  net::Session* s = Online();
  if (s == nullptr) {
    // Left from a battle (Escape), or the game ended there with its reason already told.
    if (Visible()) Leave("");
    return;
  }
  // Polling comes before the visibility check, so the session stays heard while the battle or its
  // result has the screen.
  PollOnline();
  // While a battle or its result shows, that window is in charge; this one only keeps the game
  // heard.
  if (!Visible()) return;
  switch (s->state()) {
    case net::Session::State::Battle:
      // The battle window opens only once, and this window becomes home so that the battle's end
      // returns here.
      if (!dxfrmnet.Loaded()) {
        SetHomeWindow(this);
        Hide();
        if (!OpenOnlineBattleWindow()) Leave("The battle could not start on this machine.");
      }
      return;
    case net::Session::State::Over:
      // A finished battle returns everyone to the lobby unless the host has gone.
      if (s->host_left()) {
        Leave("The host left the game.");
        return;
      }
      s->BackToLobby();
      break;
    case net::Session::State::Failed:
      tk::platform::LogEvent("online game ended: " + s->failure());
      Leave("The game ended: " + s->failure() + ".");
      return;
    // A session that is idle or still joining has no lobby to show, so the window leaves without a
    // reason.
    case net::Session::State::Idle:
    case net::Session::State::Joining:
      Leave("");
      return;
    case net::Session::State::Lobby:
      break;
  }
  ShowLobby();
}

}  // namespace veltrach
