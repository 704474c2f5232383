#include "battle/online.h"

#include <random>

#include "battle/game.h"
#include "net/engine.h"
#include "players/pads.h"
#include "players/players.h"
#include "toolkit/addresses.h"
#include "toolkit/net.h"
#include "toolkit/platform.h"

namespace veltrach {

namespace {

std::unique_ptr<tk::Transport> transport;
std::unique_ptr<net::Session> session;

net::Session::Options Options() {
  net::Session::Options options;
  options.game_version = VELTRACH_VERSION;
  options.rules = kRulesVersion;
  // A game's session, its tokens and its battles' generator come from the host's own entropy;
  // nothing of it enters a battle but the seed it sends.
  std::random_device entropy;
  options.seed = (uint64_t{entropy()} << 32) ^ entropy();
  return options;
}

bool Open(std::string& error) {
  LeaveOnline();
  transport = tk::platform::CreateTransport(error);
  if (transport == nullptr) {
    error = "this machine cannot play online: " + error;
    return false;
  }
  session = std::make_unique<net::Session>(*transport, Options());
  return true;
}

}  // namespace

bool HostOnline(uint16_t& port, std::string& error) {
  if (!Open(error) || !session->Host(port, error)) {
    LeaveOnline();
    return false;
  }
  session->SetSettings(game.armoursetting, game.reloadtime);
  return true;
}

bool JoinOnline(const std::string& address, uint16_t port, std::string& error) {
  if (!Open(error) || !session->Join(address, port, OnlineNow(), error)) {
    LeaveOnline();
    return false;
  }
  return true;
}

void LeaveOnline() {
  if (session != nullptr) {
    session->Leave();
    // What was said is on its way before the transport closes.
    session->Poll(OnlineNow());
  }
  session.reset();
  transport.reset();
}

net::Session* Online() {
  return session.get();
}

void PollOnline() {
  if (session != nullptr) session->Poll(OnlineNow());
}

uint64_t OnlineNow() {
  return tk::platform::NowMicros();
}

std::string MachineAddresses() {
  std::string text;
  for (const std::string& a : tk::MachineAddresses()) text += (text.empty() ? "" : ", ") + a;
  return text.empty() ? "no address" : text;
}

PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]) {
  // The slots this machine drives, in slot order, each with the controls it goes by.
  PerSlot<uint8_t> held{};
  int nth = 0;
  for (int slot = 1; slot <= kSlots; ++slot) {
    if ((my_slots >> (slot - 1) & 1) == 0) continue;
    ++nth;
    uint8_t& mask = held[static_cast<size_t>(slot)];
    if (nth <= 2) {
      // The keyboard's own two sets: the arrows and Enter for the first, W, A, S, D and Space for
      // the second.
      for (int key = 0; key < 256; ++key) {
        if (!keys[key]) continue;
        const std::optional<InputItem> item = KeyRequest(static_cast<int16_t>(key), true);
        if (item && item->slot == nth) mask = static_cast<uint8_t>(mask | item->press);
      }
    } else if (tk::Pad(nth - 2).connected) {
      mask = PadRequests(nth - 2);
    }
  }
  return held;
}

Replay ReplayOfSealed(const BattleStart& start, const std::vector<net::SealedFrame>& sealed,
                      uint32_t first_frame) {
  Recorder recorder;
  recorder.Begin(start);
  BattleState b = StartValue(start);
  b.frame = first_frame - 1;
  std::vector<InputItem> items;
  Effects fx;
  for (size_t f = 1; f < sealed.size() && b.outcome == Outcome::Playing; ++f) {
    net::FrameInput(b, sealed[f - 1], sealed[f], items);
    recorder.Frame(items);
    StepBattle(b, items, fx);
  }
  return recorder.Finish(b);
}

}  // namespace veltrach
