// A joiner's side of a session: its connection to the host (and asking again when it breaks),
// and what the host says: welcome or refusal, the lobby, a battle's start, sealed frames, a
// desync, a snapshot, goodbye.
#include "net/session.h"
#include "toolkit/text.h"

namespace veltrach::net {

namespace {

// The longest a host's reason is shown.
constexpr size_t kMostReasonChars = 200;

}  // namespace

void Session::JoinerOnConnected(tk::PeerId id, uint64_t now) {
  if (connections_.empty() || id != connections_.front().id) return;
  Message m;
  m.type = Type::Hello;
  m.hello.game_version = options_.game_version;
  m.hello.rules = options_.rules;
  m.hello.token = token_;
  Connection& host = connections_.front();
  host.last_heard = now;
  transport_.Send(host.id, Encode(m), true);
  host.last_sent = now;
}

bool Session::Reconnect(uint64_t now) {
  std::string error;
  const tk::PeerId id = transport_.Connect(host_address_, host_port_, error);
  if (id == 0) {
    Fail("the host at " + host_address_ + " is gone: " + error);
    return false;
  }
  // Counted from the first time of asking, however often the asking has to begin again.
  if (!reconnecting_) asked_at_ = now;
  reconnecting_ = true;
  connections_.assign(1, Connection{id, 0, now, now, now});
  return true;
}

void Session::JoinerOnDisconnected(uint64_t now) {
  if (state_ == State::Joining) {
    Fail("no answer from " + host_address_ + ":" + std::to_string(host_port_));
    return;
  }
  if (state_ == State::Failed || state_ == State::Idle || host_left_) return;
  if (reconnecting_ && now - asked_at_ >= kJoinMicros) {
    Fail("the host at " + host_address_ + " stopped answering");
    return;
  }
  // The link broke: ask again, with the token, to be let back in where this machine was.
  Reconnect(now);
}

void Session::JoinerWatch(uint64_t now) {
  if (connections_.empty()) return;
  if (state_ == State::Joining && now - asked_at_ >= kJoinMicros) {
    transport_.Disconnect(connections_.front().id);
    Fail("no answer from " + host_address_ + ":" + std::to_string(host_port_));
    return;
  }
  if (state_ != State::Lobby && state_ != State::Battle) return;
  const uint64_t silent = reconnecting_ ? now - asked_at_ : now - connections_.front().last_heard;
  if (silent > kJoinMicros) {
    transport_.Disconnect(connections_.front().id);
    Fail("the host at " + host_address_ + " stopped answering");
  }
}

void Session::JoinerOnMessage(const Message& m, uint64_t now) {
  if (m.type == Type::Refuse) {
    Fail(tk::Printable(m.refuse.reason, kMostReasonChars));
    return;
  }
  if (m.type == Type::Welcome) {
    JoinerOnWelcome(m);
    return;
  }
  if (m.session != session_ || state_ == State::Joining) {
    Refused("of another session");
    return;
  }
  switch (m.type) {
    case Type::Lobby:
      JoinerOnLobby(m.lobby);
      return;
    case Type::Start:
      JoinerOnStart(m, now);
      return;
    case Type::Frames:
      JoinerOnFrames(m, now);
      return;
    case Type::Desync:
      JoinerOnDesync(m);
      return;
    case Type::Snapshot:
      JoinerOnSnapshot(m);
      return;
    case Type::Bye:
      JoinerOnBye();
      return;
    default:
      Refused("of a kind a joiner is not sent");
      return;
  }
}

void Session::JoinerOnWelcome(const Message& m) {
  if (reconnecting_ && m.session == session_ && m.welcome.machine == machine_) {
    // Let back in: a battle the host still plays follows with its start, which this machine
    // has, and a snapshot to catch up from; a lobby follows with the lobby.
    token_ = m.welcome.token;
    reconnecting_ = false;
    Log("back in the game at " + host_address_);
    return;
  }
  if (state_ != State::Joining) {
    Refused("a Welcome out of turn");
    return;
  }
  machine_ = m.welcome.machine;
  token_ = m.welcome.token;
  session_ = m.session;
  state_ = State::Lobby;
}

void Session::JoinerOnLobby(const Lobby& lobby) {
  if (lobby.revision > lobby_.revision || lobby_.revision == 0) lobby_ = lobby;
}

void Session::JoinerOnStart(const Message& m, uint64_t now) {
  // The battle this machine is in: the host tells a machine coming back where it began.
  if (battle_ != nullptr && m.start.number == battle_->number()) return;
  // A battle begins from the lobby, straight after the last one for a machine still looking at
  // its result, or while a machine that missed the last one's end is still in it.
  if (m.start.number <= battles_ || state_ == State::Idle || state_ == State::Failed) {
    Refused("a Start out of turn");
    return;
  }
  BeginBattle(m.start, m.start.number, now);
}

void Session::JoinerOnFrames(const Message& m, uint64_t now) {
  // Frames of a battle whose Start is still on its way (it goes reliably, they do not) are no
  // fault of anyone's; those of a battle gone by are counted.
  if (battle_ == nullptr || LaterBattle(m.battle, battle_->number())) return;
  if (m.battle != BattleTag(battle_->number())) {
    Refused("of another battle");
    return;
  }
  if (state_ != State::Battle) return;
  battle_->TakeFrames(m.frames, now);
  FollowBattle(now);
}

void Session::JoinerOnDesync(const Message& m) {
  if (battle_ == nullptr || m.battle != BattleTag(battle_->number())) {
    Refused("of another battle");
    return;
  }
  battle_->TakeDesync(m.desync);
}

void Session::JoinerOnSnapshot(const Message& m) {
  // Only a battle this machine has begun is put right.
  if (battle_ == nullptr || (state_ != State::Battle && state_ != State::Over)) {
    Refused("a snapshot outside a battle");
    return;
  }
  if (m.battle != BattleTag(battle_->number())) {
    Refused("of another battle");
    return;
  }
  battle_->TakeSnapshot(m.snapshot);
  FollowBattle(now_);
}

void Session::JoinerOnBye() {
  // A battle decided here keeps its result; anything else ends with the host's leaving.
  host_left_ = true;
  if (state_ == State::Over) {
    failure_ = "the host left the game";
  } else {
    Fail("the host left the game");
  }
}

}  // namespace veltrach::net
