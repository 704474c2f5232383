// The online battle window and all its handlers. Like the other battle windows it runs the whole
// battle inside the first tick of `timerrefresh`; here the session (battle/online.h) decides
// which frames are due and steps them, rolling back where it guessed wrong, and the window only
// tells it what this machine's people hold, draws the newest frame, and plays what was heard.
#include "battle/dxfrmnet.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "battle/battle_sounds.h"
#include "battle/lifecycle.h"
#include "battle/online.h"
#include "battle/replay.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "players/online_requests.h"
#include "toolkit/keys.h"
#include "toolkit/platform.h"

namespace veltrach {

OnlineBattleWindow dxfrmnet;

namespace {

bool in_online_loop = false;

// The longest the loop sleeps between two looks at the network while frames are due: inputs
// from the others are taken in and passed on within a millisecond or so of arriving.
constexpr uint64_t kMostSleepMicros = 1000;

// Keeps what this machine saw of a battle as a replay, as far as it went, when it saw it from its
// start.
void KeepSealed(const net::Session& s, const std::string& what) {
  if (s.battle_number() == 0) return;
  if (s.SealedFrom() != 0) {
    tk::platform::LogEvent("no replay of the " + what +
                           ": this machine took up the battle at frame " +
                           std::to_string(s.SealedFrom()));
    return;
  }
  KeepReplay(ReplayOfSealed(s.Beginning(), s.SealedLog(), 1));
}

}  // namespace

OnlineBattleWindow::OnlineBattleWindow() : tk::Form("dxfrmnet", "Veltrach", 800, 600) {
  LookLikeABattle(*this);
  timerrefresh.Tick = [this] { timerrefresh_Timer(); };
}

void OnlineBattleWindow::Form_Load() {
  Centre();
  leaving = false;
  std::fill(std::begin(keys_), std::end(keys_), false);
  PrepareBattleScreen(*this);
  PrepareBattleSound();
  // A battle may have run a while before this window shows it (one begun while this machine
  // still looked at the last result): what was heard in frames nobody saw is not sounded late.
  if (net::Session* s = Online()) s->TakeSounds();
}

void OnlineBattleWindow::Form_KeyDown(int16_t key, int16_t /*shift*/) {
  if (key == tk::vbKeyEscape) leaving = true;
  if (key >= 0 && key < 256) keys_[key] = true;
}

void OnlineBattleWindow::Form_KeyUp(int16_t key, int16_t /*shift*/) {
  if (key >= 0 && key < 256) keys_[key] = false;
}

void OnlineBattleWindow::Form_Pad(const tk::PadEvent& event) {
  // The pads' sticks and buttons are read as they stand each frame; only Back is an event here.
  if (event.Is(tk::EventType::PadButtonDown, tk::PadButton::Back)) leaving = true;
}

void OnlineBattleWindow::Form_QueryUnload() {
  leaving = true;
}

void OnlineBattleWindow::Say(const std::string& what) const {
  const net::Session* s = Online();
  const uint32_t frame = s != nullptr ? s->Battle().frame : 0;
  tk::platform::LogEvent("online battle " + what + " at frame " + std::to_string(frame));
}

void OnlineBattleWindow::timerrefresh_Timer() {
  RunFrameLoop(
      *this, in_online_loop, "the online battle", [this] { Loop(); }, [] { LeaveOnline(); });
}

void OnlineBattleWindow::Loop() {
  uint32_t drawn = 0;
  bool anything_drawn = false;
  for (;;) {
    net::Session* s = Online();
    if (s == nullptr) {
      LeaveBattle(*this);
      return;
    }
    if (leaving) {
      // Leaving a battle is leaving the game: a host's leaving ends it for everyone, a joiner's
      // tanks roll on without a driver. What was played up to here is kept, as a local battle
      // left with Escape is.
      Say("left");
      KeepSealed(*s, "battle left");
      LeaveOnline();
      LeaveBattle(*this);
      return;
    }
    s->SetRequests(LocalRequests(s->MySlots(), keys_));
    PollOnline();
    if (std::optional<net::BattleRecord> missed = s->TakeUnfinished()) {
      // The host began the next battle before this machine learnt how the last one ended: what
      // it saw of that one is kept, and the new one is shown from here on.
      if (missed->base == 0) KeepReplay(ReplayOfSealed(missed->start, missed->sealed, 1));
      anything_drawn = false;
    }
    if (s->state() != net::Session::State::Battle) {
      Finish();
      return;
    }
    const BattleState& b = s->Battle();
    if (!anything_drawn || b.frame != drawn) {
      DrawFrame(b, s->Shown());
      drawn = b.frame;
      anything_drawn = true;
      PresentFrame(false);
    }
    // Heard once each, however often a rollback stepped their frame again.
    const std::vector<Effect> heard = s->TakeSounds();
    PlayBattleEffects(b, heard, false);
    RumbleForHits(heard, s->MySlots());

    tk::DoEvents();
    const uint64_t now = OnlineNow();
    if (s->Stalled()) {
      // Waiting on the network: nothing is due until a message comes or this machine next
      // speaks, so the core is left alone until then.
      const uint64_t speak = s->SpeakAt();
      WaitOnline(speak > now ? speak - now : 0);
      continue;
    }
    const uint64_t next = s->NextFrameAt();
    if (next > now) WaitOnline(std::min(next - now, kMostSleepMicros));
  }
}

void OnlineBattleWindow::Finish() {
  net::Session& s = *Online();
  // No window hears this machine's keys until the next battle's opens, and the host may begin
  // that battle while the result still shows here: nobody here holds anything in it meanwhile.
  s.SetRequests({});
  const BattleState& confirmed = s.Confirmed();
  if (s.state() == net::Session::State::Over && confirmed.outcome != Outcome::Playing) {
    result_ = confirmed;
    // Every machine that saw the battle from its start keeps the same replay of it.
    KeepSealed(s, "battle");
    if (confirmed.outcome == Outcome::Fault) {
      Say("stopped on an error");
      ShowFaultAndLeave(*this, "the online battle", confirmed);
      return;
    }
    Say("decided");
    EndBattle(*this, result_);
    return;
  }
  // The game itself ended: the host left or could not be reached.
  const std::string why = s.failure().empty() ? "the online game ended" : s.failure();
  Say("ended: " + why);
  std::cerr << "veltrach: " << why << '\n';
  LeaveOnline();
  Hide();
  EndDirectDraw(*this);
  tk::MsgBox("The online game ended: " + why + ".", "Veltrach");
  LeaveBattle(*this);
}

}  // namespace veltrach
