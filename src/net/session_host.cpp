// The host's side of a session: connections taken and let go, the joiners' Hellos, slots taken in
// the lobby, each machine's input in a battle, goodbyes, and what the host sends: the lobby, the
// sealed frames, the battle's end, snapshots.
#include <algorithm>

#include "net/lobby_rules.h"
#include "net/session.h"
#include "toolkit/text.h"

namespace veltrach::net {

namespace {

// Connections beyond the machines a game holds that may wait for their Hello at once.
constexpr size_t kMostWaiting = 8;

std::string VersionOf(const std::string& game_version, uint16_t rules, uint16_t protocol,
                      bool with_protocol) {
  std::string text =
      "Veltrach " + tk::Printable(game_version, 32) + " (rules " + std::to_string(rules);
  if (with_protocol) text += ", protocol " + std::to_string(protocol);
  return text + ")";
}

std::string Named(int machine) {
  return "machine " + std::to_string(MachineNumber(machine));
}

}  // namespace

void Session::HostOnConnected(tk::PeerId id, uint64_t now) {
  const auto waiting =
      static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const Connection& c) { return !c.Introduced(); }));
  if (waiting >= kMostWaiting) {
    // A burst of connections that say nothing must not keep a real machine out: a real one says
    // who it is within a round trip, so the one that has waited longest is let go for the new.
    auto oldest = std::min_element(
        connections_.begin(), connections_.end(), [](const Connection& a, const Connection& b) {
          return !a.Introduced() && (b.Introduced() || a.connected_at < b.connected_at);
        });
    transport_.Disconnect(oldest->id);
    connections_.erase(oldest);
    ++stats_.connections_let_go;
  }
  if (connections_.size() >= static_cast<size_t>(kMaxMachines - 1) + kMostWaiting) {
    ++stats_.connections_refused;
    transport_.Disconnect(id);
    return;
  }
  connections_.push_back(Connection{id, -1, now, now, now});
}

void Session::HostLetGo(Connection& c, bool goodbye, uint64_t now) {
  const int machine = c.machine;
  const tk::PeerId id = c.id;
  std::erase_if(connections_, [id](const Connection& k) { return k.id == id; });
  if (machine <= 0) return;
  Member& member = members_[static_cast<size_t>(machine)];
  if (member.peer != id) return;  // a connection the machine had already given up on
  const bool in_battle = battle_ != nullptr && state_ == State::Battle &&
                         SlotsOf(battle_->drivers(), machine) != 0 &&
                         !battle_->Machine(machine).dropped;
  if (in_battle) {
    Log(Named(machine) + (goodbye ? " left" : " lost its connection") +
        ": its slots are nobody's from frame " + std::to_string(battle_->Drop(machine)));
    if (!goodbye) ++stats_.drops;
  }
  if (goodbye) {
    // Gone for good: its people's slots are the computer's.
    member = Member{};
    GiveUpSlots(lobby_, machine);
  } else {
    // The link broke: its slots wait a while for it to come back with its token.
    member.peer = 0;
    member.lost_at = now;
  }
  lobby_.marks[static_cast<size_t>(machine)] = Mark::Absent;
  if (state_ != State::Battle) BroadcastLobby(now);
}

void Session::HostWatch(uint64_t now) {
  // Connections that never said who they are, within their time, are let go.
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->Introduced() && now - it->connected_at > kHelloMicros) {
      transport_.Disconnect(it->id);
      it = connections_.erase(it);
      ++stats_.connections_let_go;
    } else {
      ++it;
    }
  }
  // Machines whose link broke and that did not come back in time leave their slots, once no
  // battle waits for them.
  if (state_ != State::Battle) {
    for (int k = 1; k < kMaxMachines; ++k) {
      Member& member = members_[static_cast<size_t>(k)];
      if (!member.in || member.peer != 0 || now - member.lost_at < kReturnMicros) continue;
      Log(Named(k) + " did not come back: its slots are the computer's");
      member = Member{};
      GiveUpSlots(lobby_, k);
      BroadcastLobby(now);
    }
  }
  // In a battle, a machine silent for 3 s of it has its slots cleared until it is heard again.
  if (state_ != State::Battle || battle_ == nullptr) return;
  for (Connection& c : connections_) {
    if (c.machine <= 0 || battle_->Machine(c.machine).dropped ||
        c.SilentFor(now, battle_->began_at()) < kSilenceMicros) {
      continue;
    }
    ++stats_.drops;
    lobby_.marks[static_cast<size_t>(c.machine)] = Mark::Absent;
    Log(Named(c.machine) + " is silent: its slots are nobody's from frame " +
        std::to_string(battle_->Drop(c.machine)));
  }
}

void Session::HostOnMessage(Connection& c, const Message& m, uint64_t now) {
  if (m.type == Type::Hello) {
    HostOnHello(c, m.hello, now);
    return;
  }
  if (!c.Introduced()) {
    Refused("before its Hello");
    return;
  }
  if (m.session != session_) {
    Refused("of another session");
    return;
  }
  switch (m.type) {
    case Type::Take:
      HostOnTake(c, m.take);
      return;
    case Type::Input:
      HostOnInput(c, m, now);
      return;
    case Type::Alive:
      return;  // heard: that is all it says
    case Type::Bye:
      HostLetGo(c, true, now);
      return;
    default:
      Refused("of a kind the host is not sent");
      return;
  }
}

void Session::RefuseHello(Connection& c, const std::string& reason, uint64_t now) {
  Message r;
  r.type = Type::Refuse;
  r.refuse.reason = reason;
  Send(c, r, true, now);
  ++stats_.connections_refused;
}

void Session::HostOnHello(Connection& c, const Hello& hello, uint64_t now) {
  if (c.Introduced()) {
    Refused("a second Hello");
    return;
  }
  if (hello.protocol != kProtocolVersion || hello.game_version != options_.game_version ||
      hello.rules != options_.rules) {
    const bool protocols = hello.protocol != kProtocolVersion;
    RefuseHello(c,
                "the host plays " +
                    VersionOf(options_.game_version, options_.rules, kProtocolVersion, protocols) +
                    " and this is " +
                    VersionOf(hello.game_version, hello.rules, hello.protocol, protocols),
                now);
    return;
  }
  // A machine coming back with its token takes up its old number.
  int machine = -1;
  if (hello.token != 0) {
    for (int k = 1; k < kMaxMachines; ++k) {
      if (members_[static_cast<size_t>(k)].in &&
          members_[static_cast<size_t>(k)].token == hello.token)
        machine = k;
    }
  }
  const bool returning = machine >= 0;
  if (!returning && state_ != State::Lobby && state_ != State::Over) {
    RefuseHello(c, "the battle has begun", now);
    return;
  }
  for (int k = 1; k < kMaxMachines && machine < 0; ++k) {
    if (!members_[static_cast<size_t>(k)].in) machine = k;
  }
  if (machine < 0) {
    RefuseHello(c, "the game is full", now);
    return;
  }
  Member& member = members_[static_cast<size_t>(machine)];
  // A connection still held for that number is one the machine's side has given up on (ENet may
  // end a connection after its link came back): it is let go.
  const tk::PeerId given_up = member.peer != c.id ? member.peer : 0;
  member.in = true;
  // A new machine has a token of its own: the one given before it under its number stays with
  // the machine that left, and lets it in nowhere.
  if (!returning) member.token = SessionRandom(random_) | 1;
  member.peer = c.id;
  member.lost_at = 0;
  c.machine = machine;
  Message w = Of(Type::Welcome);
  w.welcome = {static_cast<uint8_t>(machine), member.token};
  Send(c, w, true, now);
  if (battle_ != nullptr && state_ == State::Battle) {
    // Back into the battle: where it began, then a snapshot to catch up from.
    Message s = Of(Type::Start);
    s.start.start = battle_->record().start;
    s.start.drivers = battle_->drivers();
    s.start.first_frame = 1;
    s.start.number = battle_->number();
    Send(c, s, true, now);
    battle_->Return(machine);
    battle_->Machine(machine).needs_snapshot = true;
    Log(Named(machine) + " is back");
  }
  if (given_up != 0) {
    transport_.Disconnect(given_up);
    std::erase_if(connections_, [given_up](const Connection& k) { return k.id == given_up; });
  }
  BroadcastLobby(now);
}

void Session::StartBattle(uint64_t now) {
  if (!CanStart()) return;
  now_ = now;
  // The people of a machine whose link broke and that has not come back drive nothing in the
  // new battle: the computer takes their slots.
  for (int k = 1; k < kMaxMachines; ++k) {
    const Member& member = members_[static_cast<size_t>(k)];
    if (member.in && member.peer == 0) {
      for (size_t s = 1; s <= kSlots; ++s) {
        if (lobby_.drivers[s] == kPersonOf + k) lobby_.drivers[s] = kDriverComputer;
      }
    }
  }
  const Start start = StartFrom(lobby_, SessionRandom(random_));
  const uint32_t number = battles_ + 1;
  Message m = Of(Type::Start);
  m.battle = BattleTag(number);
  m.start = start;
  m.start.number = number;
  for (Connection& c : connections_) {
    if (c.machine > 0) Send(c, m, true, now);
  }
  BeginBattle(start, number, now);
}

void Session::HostOnTake(Connection& c, const Take& take) {
  if (state_ != State::Lobby) {
    Refused("a slot taken outside the lobby");
    return;
  }
  if (net::TakeSlot(lobby_, c.machine, take.slot, take.take)) BroadcastLobby(now_);
}

void Session::HostOnInput(Connection& c, const Message& m, uint64_t now) {
  if (battle_ == nullptr) {
    Refused("input outside a battle");
    return;
  }
  if (m.battle != BattleTag(battle_->number())) {
    Refused("of another battle");
    return;
  }
  const int machine = c.machine;
  if (battle_->Decided()) {
    // From a machine that has not learnt of the end yet: it is sent what it lacks of it (again a
    // second later, should it have come back on a new connection), and put right should it
    // disagree.
    const std::optional<Message> desync = battle_->HostTakeInput(machine, m.input, now);
    if (desync) Send(c, *desync, true, now);
    const MachineInBattle& in = battle_->Machine(machine);
    if (desync || in.end_sent_at == 0 || now - in.end_sent_at >= kKeepAliveMicros) {
      HostSendEnd(machine, now);
    }
    return;
  }
  if (battle_->Machine(machine).dropped) {
    battle_->Return(machine);
    lobby_.marks[static_cast<size_t>(machine)] = Mark::Good;
    Log(Named(machine) + " is back at frame " + std::to_string(battle_->Confirmed().frame + 1));
  }
  const std::optional<Message> desync = battle_->HostTakeInput(machine, m.input, now);
  if (!desync) return;
  for (Connection& k : connections_) {
    if (k.machine > 0) Send(k, *desync, true, now);
  }
}

void Session::HostSendFrames(uint64_t now) {
  for (Connection& c : connections_) {
    if (c.machine <= 0) continue;
    if (std::optional<Message> s = battle_->SnapshotFor(c.machine)) Send(c, *s, true, now);
    Send(c, battle_->FramesFor(c.machine, now), false, now);
  }
}

void Session::HostSendEnd(int machine, uint64_t now) {
  Connection* c = ConnectionOfMachine(machine);
  if (c == nullptr || battle_ == nullptr) return;
  if (std::optional<Message> s = battle_->SnapshotFor(machine)) Send(*c, *s, true, now);
  for (const Message& m : battle_->EndFor(machine, now)) Send(*c, m, true, now);
}

void Session::BroadcastLobby(uint64_t now) {
  if (role_ != Role::Host) return;
  lobby_sent_at_ = now;
  ++lobby_.revision;
  for (int k = 1; k < kMaxMachines; ++k) {
    const Member& member = members_[static_cast<size_t>(k)];
    Mark& mark = lobby_.marks[static_cast<size_t>(k)];
    const Connection* c = member.in ? ConnectionOf(member.peer) : nullptr;
    const bool dropped =
        battle_ != nullptr && state_ == State::Battle && battle_->Machine(k).dropped;
    if (c == nullptr || dropped || now - c->last_heard >= kSilenceMicros) {
      mark = Mark::Absent;
    } else {
      mark = MarkFor(transport_.RoundTripMs(c->id));
    }
  }
  Message m = Of(Type::Lobby);
  m.lobby = lobby_;
  for (Connection& c : connections_) {
    if (c.machine > 0) Send(c, m, true, now);
  }
}

}  // namespace veltrach::net
