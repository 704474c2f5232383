#include "battle/online.h"

#include <algorithm>
#include <bit>
#include <cctype>

#include "battle/game.h"
#include "net/engine.h"
#include "players/pads.h"
#include "players/players.h"
#include "toolkit/addresses.h"
#include "toolkit/net.h"
#include "toolkit/platform.h"
#include "toolkit/text.h"

namespace veltrach {

namespace {

std::unique_ptr<tk::Transport> transport;
std::unique_ptr<net::Session> session;
// A host's request to its router for the port, and the router's latest answer.
std::unique_ptr<tk::PortMap> router;
tk::PortMapping router_said;

net::Session::Options Options() {
  net::Session::Options options;
  options.game_version = VELTRACH_VERSION;
  options.rules = kRulesVersion;
  // A game's session, its tokens and its battles' generator come from the host's own entropy;
  // nothing of it enters a battle but the seed it sends.
  options.seed = tk::platform::UnguessableNumber();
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

bool HostOnline(uint16_t& port, std::string& error, uint32_t router_lease_seconds) {
  if (!Open(error) || !session->Host(port, error)) {
    LeaveOnline();
    return false;
  }
  session->SetSettings(game.armoursetting, game.reloadtime);
  // Others beyond the home router reach this machine only if the router opens the port.
  router = tk::platform::AskRouterForPort(port, router_lease_seconds);
  router_said = router->Poll();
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
  // The port is closed again on the router; this waits for its answer, a moment at most.
  router.reset();
  router_said = {};
}

net::Session* Online() {
  return session.get();
}

void PollOnline() {
  if (session != nullptr) session->Poll(OnlineNow());
  if (router != nullptr) router_said = router->Poll();
}

uint64_t OnlineNow() {
  return tk::platform::NowMicros();
}

const tk::PortMapping* OnlineRouter() {
  return router != nullptr ? &router_said : nullptr;
}

std::string WhereOthersJoin() {
  if (router == nullptr || session == nullptr) return "";
  const std::string port = std::to_string(session->port());
  switch (router_said.state) {
    case tk::PortMapping::State::Asking:
      return "Asking the router to open port " + port + " to the internet...";
    case tk::PortMapping::State::Mapped:
      return "Others join at " + router_said.address + ":" + std::to_string(router_said.port) +
             " from the internet.";
    case tk::PortMapping::State::Refused:
      break;
  }
  if (router_said.no_router) {
    return "No router answered: from the internet, others join only if UDP port " + port +
           " reaches this machine.";
  }
  return "The router would not open port " + port + " (" + router_said.why +
         "). Forward UDP port " + port + " to this machine to be joined from the internet.";
}

bool ParsePort(const std::string& text, uint16_t& port, std::string& error) {
  const bool digits =
      !text.empty() && text.size() <= 5 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const unsigned long value = digits ? std::stoul(text) : 0;
  if (value < 1 || value > 65535) {
    error = "the port must be a number from 1 to 65535, not \"" + tk::Printable(text, 40) + "\"";
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

bool ParseHostAddress(const std::string& text, std::string& address, uint16_t& port,
                      std::string& error) {
  const size_t colon = text.rfind(':');
  address = text.substr(0, colon);
  port = net::kDefaultPort;
  if (address.empty()) {
    error = "type the host's address, such as 192.168.1.20 or 192.168.1.20:6667";
    return false;
  }
  // A host name or IPv4 numbers: letters, digits, dots and hyphens, as long as a name may be.
  const bool name =
      address.size() <= 253 && std::all_of(address.begin(), address.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
      });
  if (!name) {
    error = "\"" + tk::Printable(address, 40) + "\" is not an address a host can have";
    return false;
  }
  return colon == std::string::npos || ParsePort(text.substr(colon + 1), port, error);
}

std::string MachineAddresses() {
  std::string text;
  for (const std::string& a : tk::MachineAddresses()) text += (text.empty() ? "" : ", ") + a;
  return text.empty() ? "no address" : text;
}

namespace {

// Which of this machine's slots `slot` is, counting from 1 in slot order; 0 when not its own.
int NthOwnSlot(uint8_t my_slots, int slot) {
  if (slot < 1 || slot > kSlots || (my_slots >> (slot - 1) & 1) == 0) return 0;
  return std::popcount(static_cast<unsigned>(my_slots & ((1U << (slot - 1)) - 1))) + 1;
}

}  // namespace

int PadOfSlot(uint8_t my_slots, int slot) {
  return NthOwnSlot(my_slots, slot);
}

void RumbleForHits(std::span<const Effect> effects, uint8_t my_slots) {
  for (const Effect& e : effects) {
    const bool hit = e.kind == EffectKind::Hit && !e.fatal;
    if (!hit && e.kind != EffectKind::Destroyed) continue;
    const int pad = PadOfSlot(my_slots, e.slot);
    if (pad != 0) RumblePadForHit(pad, e.kind == EffectKind::Destroyed);
  }
}

PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]) {
  // The slots this machine drives, in slot order, each with the controls it goes by.
  PerSlot<uint8_t> held{};
  for (int slot = 1; slot <= kSlots; ++slot) {
    const int nth = NthOwnSlot(my_slots, slot);
    if (nth == 0) continue;
    uint8_t& mask = held[static_cast<size_t>(slot)];
    if (nth <= 2) {
      // The keyboard's own two sets: the arrows and Enter for the first, W, A, S, D and Space for
      // the second.
      for (int key = 0; key < 256; ++key) {
        if (!keys[key]) continue;
        const std::optional<InputItem> item = KeyRequest(static_cast<int16_t>(key), true);
        if (item && item->slot == nth) mask = static_cast<uint8_t>(mask | item->press);
      }
    }
    if (tk::Pad(nth).connected) mask = static_cast<uint8_t>(mask | PadRequests(nth));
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
