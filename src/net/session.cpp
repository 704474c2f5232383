#include "net/session.h"

#include <algorithm>
#include <iostream>

#include "net/lobby_rules.h"

namespace veltrach::net {

namespace {

const BattleState kNoBattle{};
const BattleStart kNoStart{};
const std::vector<SealedFrame> kNoFrames;
const std::vector<uint64_t> kNoDigests;
const Effects kNoEffects{};
const EngineStats kNoEngineStats{};

}  // namespace

uint64_t SessionRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

Session::Session(tk::Transport& transport, Options options)
    : transport_(transport), options_(std::move(options)), random_(options_.seed) {
  log = [](const std::string& line) { std::cerr << "veltrach: " << line << '\n'; };
  lobby_.armoursetting = 20;
  lobby_.reloadtime = 300;
}

// ---- Setting up ---------------------------------------------------------------------------

bool Session::Host(uint16_t& port, std::string& error) {
  uint16_t bound = 0;
  if (!transport_.Listen(port == 0 ? kDefaultPort : port, bound, error)) return false;
  port = bound;
  host_port_ = bound;
  role_ = Role::Host;
  state_ = State::Lobby;
  machine_ = 0;
  session_ = static_cast<uint32_t>(SessionRandom(random_)) | 1;
  lobby_ = FirstLobby(lobby_.armoursetting, lobby_.reloadtime);
  members_[0].in = true;
  return true;
}

bool Session::Join(const std::string& address, uint16_t port, uint64_t now, std::string& error) {
  host_address_ = address;
  host_port_ = port == 0 ? kDefaultPort : port;
  const tk::PeerId id = transport_.Connect(address, host_port_, error);
  if (id == 0) return false;
  role_ = Role::Joiner;
  state_ = State::Joining;
  asked_at_ = now;
  connections_.assign(1, Connection{id, 0, now, now, now});
  return true;
}

void Session::Fail(const std::string& why) {
  if (state_ == State::Failed) return;
  state_ = State::Failed;
  failure_ = why;
}

void Session::Log(const std::string& line) {
  if (log) log(line);
}

Message Session::Of(Type type) const {
  Message m;
  m.type = type;
  m.session = session_;
  m.battle = battle_ != nullptr ? BattleTag(battle_->number()) : 0;
  return m;
}

void Session::Send(Connection& to, const Message& m, bool reliable, uint64_t now) {
  if (m.session == session_ || m.type == Type::Hello || m.type == Type::Refuse) {
    transport_.Send(to.id, Encode(m), reliable);
  } else {
    // A battle's messages are made without knowing the session they go in.
    Message in_session = m;
    in_session.session = session_;
    transport_.Send(to.id, Encode(in_session), reliable);
  }
  to.last_sent = now;
}

void Session::SendToHost(const Message& m, bool reliable, uint64_t now) {
  if (!connections_.empty() && !reconnecting_) Send(connections_.front(), m, reliable, now);
}

Connection* Session::ConnectionOf(tk::PeerId id) {
  for (Connection& c : connections_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

Connection* Session::ConnectionOfMachine(int machine) {
  for (Connection& c : connections_) {
    if (c.machine == machine) return &c;
  }
  return nullptr;
}

// ---- The lobby ----------------------------------------------------------------------------

void Session::TakeSlot(int slot, bool take) {
  if (slot < 1 || slot > kSlots || state_ != State::Lobby) return;
  if (role_ == Role::Joiner) {
    Message m = Of(Type::Take);
    m.take = {static_cast<uint8_t>(slot), take};
    SendToHost(m, true, now_);
    return;
  }
  if (net::TakeSlot(lobby_, 0, slot, take)) BroadcastLobby(now_);
}

void Session::SetDriver(int slot, uint8_t driver) {
  if (role_ != Role::Host || state_ != State::Lobby) return;
  if (net::SetDriver(lobby_, slot, driver)) BroadcastLobby(now_);
}

void Session::SetSettings(int16_t armoursetting, int16_t reloadtime) {
  if (role_ != Role::Host) return;
  if (net::SetSettings(lobby_, armoursetting, reloadtime)) BroadcastLobby(now_);
}

bool Session::CanStart() const {
  return role_ == Role::Host && state_ == State::Lobby && net::CanStart(lobby_);
}

void Session::Leave() {
  Message m = Of(Type::Bye);
  for (Connection& c : connections_) {
    if (role_ == Role::Joiner || c.Introduced()) Send(c, m, true, now_);
  }
  state_ = State::Idle;
}

void Session::BackToLobby() {
  if (state_ != State::Over) return;
  state_ = State::Lobby;
  if (role_ == Role::Host) BroadcastLobby(now_);
}

uint8_t Session::MySlots() const {
  return battle_ != nullptr ? battle_->MySlots() : 0;
}

void Session::SetRequests(const PerSlot<uint8_t>& held) {
  held_ = held;
}

// ---- What the windows show ----------------------------------------------------------------

uint32_t Session::battle_number() const {
  return battle_ != nullptr ? battle_->number() : 0;
}
const BattleState& Session::Battle() const {
  return battle_ != nullptr ? battle_->Current() : kNoBattle;
}
const Effects& Session::Shown() const {
  return battle_ != nullptr ? battle_->Shown() : kNoEffects;
}
std::vector<Effect> Session::TakeSounds() {
  return battle_ != nullptr ? battle_->TakeSounds() : std::vector<Effect>{};
}
const BattleStart& Session::Beginning() const {
  return battle_ != nullptr ? battle_->record().start : kNoStart;
}
const std::vector<SealedFrame>& Session::SealedLog() const {
  return battle_ != nullptr ? battle_->record().sealed : kNoFrames;
}
const BattleState& Session::Confirmed() const {
  return battle_ != nullptr ? battle_->Confirmed() : kNoBattle;
}
const std::vector<uint64_t>& Session::SealedDigests() const {
  return battle_ != nullptr ? battle_->record().digests : kNoDigests;
}
uint32_t Session::SealedFrom() const {
  return battle_ != nullptr ? battle_->record().base : 0;
}
const EngineStats& Session::engine_stats() const {
  return battle_ != nullptr ? battle_->engine().stats() : kNoEngineStats;
}
std::optional<BattleRecord> Session::TakeUnfinished() {
  std::optional<BattleRecord> out;
  out.swap(unfinished_);
  return out;
}

uint64_t Session::NextFrameAt() const {
  return battle_ != nullptr && state_ == State::Battle ? battle_->NextFrameAt() : 0;
}

bool Session::Stalled() const {
  return battle_ != nullptr && state_ == State::Battle && battle_->Stalled();
}

uint64_t Session::SpeakAt() const {
  return battle_ != nullptr ? battle_->SpokeAt() + kFrameMicros : now_ + kFrameMicros;
}

void Session::SpoilForTest(const std::function<void(BattleState&)>& spoil) {
  if (battle_ != nullptr) battle_->Spoil(spoil);
}

// ---- Events -------------------------------------------------------------------------------

void Session::Poll(uint64_t now) {
  now_ = now;
  tk::NetEvent e;
  while (transport_.Poll(e)) {
    switch (e.type) {
      case tk::NetEvent::Type::Connected:
        if (role_ == Role::Host) {
          HostOnConnected(e.peer, now);
        } else {
          JoinerOnConnected(e.peer, now);
        }
        break;
      case tk::NetEvent::Type::Disconnected:
        OnDisconnected(e.peer, now);
        break;
      case tk::NetEvent::Type::Received:
        OnMessage(e.peer, e.data, now);
        break;
    }
  }
  if (role_ == Role::Host) HostWatch(now);
  if (role_ == Role::Joiner) JoinerWatch(now);
  StepBattle(now);
  KeepAlive(now);
}

void Session::OnDisconnected(tk::PeerId id, uint64_t now) {
  Connection* c = ConnectionOf(id);
  if (c == nullptr) return;
  if (role_ == Role::Host) {
    HostLetGo(*c, false, now);
  } else {
    JoinerOnDisconnected(now);
  }
}

void Session::OnMessage(tk::PeerId id, const std::string& data, uint64_t now) {
  std::string why;
  const std::optional<Message> m = Decode(data, why);
  if (!m) {
    Refused(why);
    return;
  }
  Connection* c = ConnectionOf(id);
  if (c == nullptr) {
    Refused(role_ == Role::Joiner ? "from a machine that is not the host"
                                  : "from no known machine");
    return;
  }
  c->last_heard = now;
  if (role_ == Role::Host) {
    HostOnMessage(*c, *m, now);
  } else {
    JoinerOnMessage(*m, now);
  }
}

void Session::KeepAlive(uint64_t now) {
  if (role_ == Role::Host) {
    // In a battle the frames go every frame; in the lobby and while a result shows, the lobby
    // goes every second, with each machine's link as it is now.
    if ((state_ == State::Lobby || state_ == State::Over) &&
        now - lobby_sent_at_ >= kKeepAliveMicros) {
      BroadcastLobby(now);
    }
    return;
  }
  if (role_ == Role::Joiner && !connections_.empty() && !reconnecting_ &&
      (state_ == State::Lobby || state_ == State::Battle || state_ == State::Over) &&
      connections_.front().KeepAliveDue(now)) {
    SendToHost(Of(Type::Alive), false, now);
  }
}

// ---- The battle ---------------------------------------------------------------------------

void Session::BeginBattle(const Start& start, uint32_t number, uint64_t now) {
  if (battle_ != nullptr && state_ == State::Battle) {
    // This machine missed the end of the battle it was in: what it saw of it is kept, and it
    // goes on with the others.
    unfinished_ = battle_->record();
    Log("battle " + std::to_string(battle_->number()) + " left unfinished at frame " +
        std::to_string(battle_->Confirmed().frame) + ": the host began battle " +
        std::to_string(number));
  }
  battles_ = number;
  // A joiner starts as far into the battle as the host already is: half a round trip.
  const uint64_t half_trip = role_ == Role::Joiner && !connections_.empty()
                                 ? uint64_t{transport_.RoundTripMs(connections_.front().id)} * 500
                                 : 0;
  battle_ =
      std::make_unique<OnlineBattle>(number, start, machine_, now > half_trip ? now - half_trip : 0,
                                     stats_, [this](const std::string& line) { Log(line); });
  state_ = State::Battle;
}

void Session::StepBattle(uint64_t now) {
  if (state_ != State::Battle || battle_ == nullptr) return;
  if (battle_->StepDue(now, held_)) {
    if (role_ == Role::Host) {
      HostSendFrames(now);
    } else {
      SendToHost(battle_->InputMessage(now), false, now);
    }
  }
  FollowBattle(now);
}

void Session::FollowBattle(uint64_t now) {
  if (battle_ == nullptr) return;
  if (state_ == State::Battle && battle_->Decided()) {
    state_ = State::Over;
    if (role_ != Role::Host) return;
    for (Connection& c : connections_) {
      if (c.machine > 0) HostSendEnd(c.machine, now);
    }
  } else if (state_ == State::Over && !battle_->Decided()) {
    // Put right from the host's battle after deciding its own: the battle goes on.
    state_ = State::Battle;
  }
}

}  // namespace veltrach::net
