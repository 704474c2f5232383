#include "battle/online.h"

#include <memory>

#include "battle/game.h"
#include "toolkit/net.h"
#include "toolkit/platform.h"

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

void WaitOnline(uint64_t micros) {
  if (transport != nullptr) {
    transport->Wait(micros);
  } else {
    tk::platform::SleepMicros(micros);
  }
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

}  // namespace veltrach
