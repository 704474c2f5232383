#include "battle/online.h"

#include <memory>

#include "battle/game.h"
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

void WaitOnline(uint64_t micros) {
  if (transport != nullptr) {
    transport->Wait(micros);
  } else {
    tk::platform::SleepMicros(micros);
  }
}

}  // namespace veltrach
