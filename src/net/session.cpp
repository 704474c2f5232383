#include "net/session.h"

#include <algorithm>
#include <bit>
#include <iostream>

#include "sim/digest.h"
#include "sim/wire.h"

namespace veltrach::net {

namespace {

// A machine that has connected but not said who it is within this time is let go.
constexpr uint64_t kHelloMicros = 2'000'000;
// Connections beyond the machines a game holds that may wait for their Hello at once.
constexpr size_t kMostWaiting = 8;
// The host tells the lobby again this often, for the machines' links.
constexpr uint64_t kLobbyEveryMicros = 1'000'000;
// The most frames a machine steps at once to catch up with its schedule.
constexpr int kMostCatchUp = 30;
// A machine further than this behind the sealed frames is sent a snapshot rather than frames.
constexpr uint32_t kSnapshotBehind = 120;
// Traces of recent sealed frames kept for a desync's log.
constexpr size_t kTracesKept = 64;

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string VersionOf(const std::string& game_version, uint16_t rules) {
  return "Veltrach " + game_version + " (rules " + std::to_string(rules) + ")";
}

}  // namespace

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
  session_ = static_cast<uint32_t>(SplitMix(random_)) | 1;
  // The host's person drives slot 1 until said otherwise; the computer the others.
  lobby_.drivers = {kDriverNobody,   kPersonOf,       kDriverComputer,
                    kDriverComputer, kDriverComputer, kDriverComputer,
                    kDriverComputer, kDriverComputer, kDriverComputer};
  lobby_.marks[0] = Mark::Good;
  return true;
}

bool Session::Join(const std::string& address, uint16_t port, uint64_t now, std::string& error) {
  host_address_ = address;
  host_port_ = port == 0 ? kDefaultPort : port;
  host_peer_ = transport_.Connect(address, host_port_, error);
  if (host_peer_ == 0) return false;
  role_ = Role::Joiner;
  state_ = State::Joining;
  join_started_ = now;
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

void Session::Send(tk::PeerId peer, const Message& m, bool reliable) {
  transport_.Send(peer, Encode(m), reliable);
}

Session::Peer* Session::PeerOf(tk::PeerId id) {
  for (Peer& p : peers_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

Session::Peer* Session::PeerOfMachine(int machine) {
  for (Peer& p : peers_) {
    if (p.machine == machine) return &p;
  }
  return nullptr;
}

// ---- The lobby ----------------------------------------------------------------------------

void Session::TakeSlot(int slot, bool take) {
  if (slot < 1 || slot > kSlots || state_ != State::Lobby) return;
  if (role_ == Role::Joiner) {
    Message m;
    m.type = Type::Take;
    m.session = session_;
    m.take = {static_cast<uint8_t>(slot), take};
    Send(host_peer_, m, true);
    return;
  }
  uint8_t& driver = lobby_.drivers[static_cast<size_t>(slot)];
  if (take && driver < kPersonOf) driver = kPersonOf;
  if (!take && driver == kPersonOf) driver = kDriverComputer;
  BroadcastLobby();
}

void Session::SetDriver(int slot, uint8_t driver) {
  if (role_ != Role::Host || state_ != State::Lobby || slot < 1 || slot > kSlots) return;
  uint8_t& now = lobby_.drivers[static_cast<size_t>(slot)];
  if (now >= kPersonOf && now != kPersonOf) return;  // a joiner's person keeps the slot
  now = driver;
  BroadcastLobby();
}

void Session::SetSettings(int16_t armoursetting, int16_t reloadtime) {
  if (role_ != Role::Host || armoursetting < 1 || reloadtime < 1) return;
  lobby_.armoursetting = armoursetting;
  lobby_.reloadtime = reloadtime;
  BroadcastLobby();
}

void Session::Leave() {
  Message m;
  m.type = Type::Bye;
  m.session = session_;
  if (role_ == Role::Joiner && host_peer_ != 0) {
    Send(host_peer_, m, true);
  } else {
    for (const Peer& p : peers_) Send(p.id, m, true);
  }
  state_ = State::Idle;
}

void Session::BackToLobby() {
  if (state_ != State::Over) return;
  state_ = State::Lobby;
  if (role_ != Role::Host) return;
  // The people of machines that left during the battle leave their slots to the computer.
  for (size_t s = 1; s <= kSlots; ++s) {
    const int machine = lobby_.drivers[s] - kPersonOf;
    if (machine <= 0) continue;
    const Peer* p = PeerOfMachine(machine);
    if (p == nullptr || p->dropped) {
      lobby_.drivers[s] = kDriverComputer;
      lobby_.marks[static_cast<size_t>(machine)] = Mark::Absent;
    }
  }
  BroadcastLobby();
}

bool Session::CanStart() const {
  if (role_ != Role::Host || state_ != State::Lobby) return false;
  int tanks = 0;
  for (size_t s = 1; s <= kSlots; ++s) tanks += lobby_.drivers[s] != kDriverNobody;
  return tanks >= 2;
}

uint8_t Session::MySlots() const {
  uint8_t slots = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if (drivers_[static_cast<size_t>(s)] == kPersonOf + machine_) {
      slots = static_cast<uint8_t>(slots | 1 << (s - 1));
    }
  }
  return slots;
}

void Session::BroadcastLobby() {
  if (role_ != Role::Host) return;
  ++lobby_.revision;
  for (const Peer& p : peers_) {
    const auto at = static_cast<size_t>(std::max(p.machine, 0));
    if (p.machine > 0) {
      lobby_.marks[at] = p.dropped ? Mark::Absent : MarkFor(transport_.RoundTripMs(p.id));
    }
  }
  Message m;
  m.type = Type::Lobby;
  m.session = session_;
  m.lobby = lobby_;
  for (const Peer& p : peers_) {
    if (p.machine > 0) Send(p.id, m, true);
  }
}

void Session::StartBattle(uint64_t now) {
  if (!CanStart()) return;
  Start start;
  BattleState b;
  b.armoursetting = lobby_.armoursetting;
  b.reloadtime = lobby_.reloadtime;
  b.maxshells = kMaxShells;
  for (size_t s = 1; s <= kSlots; ++s) {
    const uint8_t d = lobby_.drivers[s];
    b.playertype[s] = d == kDriverNobody ? kNobody : d == kDriverComputer ? kComputer : kPerson;
  }
  // The host seeds the battle; no clock enters it.
  b.rng.state = SplitMix(random_);
  start.start = StartOf(b, 0.0F);
  start.drivers = lobby_.drivers;
  start.first_frame = 1;
  Message m;
  m.type = Type::Start;
  m.session = session_;
  m.start = start;
  for (const Peer& p : peers_) {
    if (p.machine > 0) Send(p.id, m, true);
  }
  BeginBattle(start, now);
}

// ---- Events -------------------------------------------------------------------------------

void Session::Poll(uint64_t now) {
  tk::NetEvent e;
  while (transport_.Poll(e)) {
    switch (e.type) {
      case tk::NetEvent::Type::Connected:
        OnConnected(e.peer, now);
        break;
      case tk::NetEvent::Type::Disconnected:
        OnDisconnected(e.peer, now);
        break;
      case tk::NetEvent::Type::Received:
        OnMessage(e.peer, e.data, now);
        break;
    }
  }
  if (role_ == Role::Joiner && state_ == State::Joining && now - join_started_ >= kJoinMicros) {
    transport_.Disconnect(host_peer_);
    Fail("no answer from " + host_address_ + ":" + std::to_string(host_port_));
  }
  if (role_ == Role::Host) {
    // Connections that never said who they are, within their time, are let go.
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (it->machine < 0 && now - it->connected_at > kHelloMicros) {
        transport_.Disconnect(it->id);
        it = peers_.erase(it);
      } else {
        ++it;
      }
    }
    // Also while the host looks at a result: those back in the lobby already hear from it.
    if ((state_ == State::Lobby || state_ == State::Over) &&
        now - lobby_sent_at_ >= kLobbyEveryMicros) {
      lobby_sent_at_ = now;
      BroadcastLobby();
    }
    if (state_ == State::Battle) HostWatchSilence(now);
  }
  if (role_ == Role::Joiner && (state_ == State::Lobby || state_ == State::Battle) &&
      now - host_last_heard_ > kJoinMicros) {
    Fail("the host at " + host_address_ + " stopped answering");
  }
  if (state_ == State::Battle) StepFrames(now);
}

void Session::OnConnected(tk::PeerId id, uint64_t now) {
  if (role_ == Role::Joiner) {
    if (id != host_peer_) return;
    Message m;
    m.type = Type::Hello;
    m.hello.game_version = options_.game_version;
    m.hello.rules = options_.rules;
    m.hello.token = token_;
    Send(host_peer_, m, true);
    host_last_heard_ = now;
    return;
  }
  size_t waiting = 0;
  for (const Peer& p : peers_) waiting += p.machine < 0;
  if (peers_.size() >= static_cast<size_t>(kMaxMachines - 1) + kMostWaiting ||
      waiting >= kMostWaiting) {
    ++stats_.connections_refused;
    transport_.Disconnect(id);
    return;
  }
  Peer p;
  p.id = id;
  p.connected_at = now;
  p.last_heard = now;
  peers_.push_back(p);
}

void Session::OnDisconnected(tk::PeerId id, uint64_t now) {
  if (role_ == Role::Joiner) {
    if (id != host_peer_) return;
    if (state_ == State::Joining) {
      Fail("no answer from " + host_address_ + ":" + std::to_string(host_port_));
    } else if (state_ == State::Lobby) {
      Fail("the host at " + host_address_ + " closed the game");
    } else if (state_ == State::Battle) {
      // The link broke: ask again, with the token, and catch up from a snapshot.
      rejoining_ = true;
      std::string error;
      host_peer_ = transport_.Connect(host_address_, host_port_, error);
      join_started_ = now;
      if (host_peer_ == 0) Fail("the host at " + host_address_ + " is gone: " + error);
    }
    return;
  }
  Peer* p = PeerOf(id);
  if (p == nullptr) return;
  const int machine = p->machine;
  if (machine > 0 && state_ == State::Battle && !p->dropped) {
    Log("machine " + std::to_string(machine) + " left: its slots are nobody's from frame " +
        std::to_string(sealer_.Drop(machine)));
    ++stats_.drops;
  }
  peers_.erase(
      std::remove_if(peers_.begin(), peers_.end(), [id](const Peer& q) { return q.id == id; }),
      peers_.end());
  if (machine > 0 && state_ != State::Battle) {
    // Its slots go back to the computer.
    for (size_t s = 1; s <= kSlots; ++s) {
      if (lobby_.drivers[s] == kPersonOf + machine) lobby_.drivers[s] = kDriverComputer;
    }
    lobby_.marks[static_cast<size_t>(machine)] = Mark::Absent;
    BroadcastLobby();
  }
}

void Session::OnMessage(tk::PeerId id, const std::string& data, uint64_t now) {
  std::string why;
  const std::optional<Message> m = Decode(data, why);
  if (!m) {
    Refused(why);
    return;
  }
  if (role_ == Role::Joiner) {
    if (id != host_peer_) {
      Refused("from a machine that is not the host");
      return;
    }
    host_last_heard_ = now;
    JoinerOnMessage(*m, now);
    return;
  }
  Peer* p = PeerOf(id);
  if (p == nullptr) {
    Refused("from no known machine");
    return;
  }
  p->last_heard = now;
  HostOnMessage(*p, *m, now);
}

void Session::HostOnMessage(Peer& peer, const Message& m, uint64_t now) {
  if (m.type == Type::Hello) {
    if (peer.machine >= 0) {
      Refused("a second Hello");
      return;
    }
    auto refuse = [&](const std::string& reason) {
      Message r;
      r.type = Type::Refuse;
      r.refuse.reason = reason;
      Send(peer.id, r, true);
      ++stats_.connections_refused;
    };
    if (m.hello.protocol != kProtocolVersion || m.hello.game_version != options_.game_version ||
        m.hello.rules != options_.rules) {
      refuse("the host plays " + VersionOf(options_.game_version, options_.rules) +
             " and this is " + VersionOf(m.hello.game_version, m.hello.rules));
      return;
    }
    // A machine coming back with its token takes up its old number. A connection still held
    // for that number is one the machine's side has given up on (ENet may end a connection
    // after its link came back): it is let go.
    int machine = -1;
    tk::PeerId given_up = 0;
    if (m.hello.token != 0) {
      for (const auto& [k, token] : tokens_) {
        if (token == m.hello.token) machine = k;
      }
      for (const Peer& other : peers_) {
        if (machine >= 0 && other.machine == machine && other.id != peer.id) given_up = other.id;
      }
    }
    if (machine < 0 && state_ != State::Lobby) {
      refuse("the battle has begun");
      return;
    }
    const bool returning = machine >= 0;
    if (machine < 0) {
      for (int k = 1; k < kMaxMachines && machine < 0; ++k) {
        if (PeerOfMachine(k) == nullptr) machine = k;
      }
    }
    if (machine < 0) {
      refuse("the game is full");
      return;
    }
    peer.machine = machine;
    // A new machine has a token of its own: the one given before it under its number stays with
    // the machine that left, and lets it in nowhere.
    peer.token = returning ? tokens_[machine] : (SplitMix(random_) | 1);
    tokens_[machine] = peer.token;
    Message w;
    w.type = Type::Welcome;
    w.session = session_;
    w.welcome = {static_cast<uint8_t>(machine), peer.token};
    Send(peer.id, w, true);
    if (state_ == State::Battle) {
      Message s;
      s.type = Type::Start;
      s.session = session_;
      s.start.start = start_;
      s.start.drivers = drivers_;
      s.start.first_frame = 1;
      Send(peer.id, s, true);
      peer.needs_snapshot = true;
      peer.dropped = false;
      sealer_.Return(machine);
      Log("machine " + std::to_string(machine) + " is back");
    }
    // `peer` is not looked at again: letting the old connection go moves the others.
    if (given_up != 0) {
      transport_.Disconnect(given_up);
      std::erase_if(peers_, [given_up](const Peer& q) { return q.id == given_up; });
    }
    BroadcastLobby();
    return;
  }
  if (peer.machine < 0) {
    Refused("before its Hello");
    return;
  }
  if (m.session != session_) {
    Refused("of another session");
    return;
  }
  switch (m.type) {
    case Type::Take: {
      if (state_ != State::Lobby) {
        Refused("a slot taken outside the lobby");
        return;
      }
      uint8_t& driver = lobby_.drivers[m.take.slot];
      const auto mine = static_cast<uint8_t>(kPersonOf + peer.machine);
      if (m.take.take && driver < kPersonOf) driver = mine;
      if (!m.take.take && driver == mine) driver = kDriverComputer;
      BroadcastLobby();
      return;
    }
    case Type::Input: {
      // Sent before its machine learnt that the battle was decided: old news, not a fault.
      if (state_ == State::Over) return;
      if (state_ != State::Battle) {
        Refused("input outside a battle");
        return;
      }
      if (peer.dropped) {
        peer.dropped = false;
        sealer_.Return(peer.machine);
        lobby_.marks[static_cast<size_t>(peer.machine)] = Mark::Good;
        Log("machine " + std::to_string(peer.machine) + " is back at frame " +
            std::to_string(sealer_.NextOpen()));
        if (peer.sealed_ack + kSnapshotBehind < engine_.SealedThrough()) {
          peer.needs_snapshot = true;
        }
      }
      const Input& in = m.input;
      if (in.sealed_ack <= sealed_log_.size() - 1 + log_base_) {
        peer.sealed_ack = std::max(peer.sealed_ack, in.sealed_ack);
      } else {
        Refused("acknowledges a frame not sealed");
      }
      peer.clock_echo = in.clock_micros;
      peer.echo_heard_at = now;
      for (size_t i = 0; i < in.masks.size(); ++i) {
        const uint32_t frame = in.first + static_cast<uint32_t>(i);
        switch (sealer_.Offer(peer.machine, frame, in.slots, in.masks[i])) {
          case Sealer::Offered::Taken: {
            // Known here at once, and passed on to the others (HostSend) so that they
            // guess less.
            size_t k = 0;
            for (int s = 1; s <= kSlots; ++s) {
              if ((in.slots >> (s - 1) & 1) == 0) continue;
              const uint8_t mask = in.masks[i][k++];
              engine_.Heard(frame, s, mask);
              unsealed_[static_cast<size_t>(s)][frame] = mask;
            }
            break;
          }
          case Sealer::Offered::Late:
            ++stats_.late_inputs;
            break;
          case Sealer::Offered::Known:
            break;
          case Sealer::Offered::Conflicting:
            Refused("the same frame with other requests");
            break;
          case Sealer::Offered::OutOfWindow:
            Refused("a frame out of the window");
            break;
          case Sealer::Offered::NotItsSlots:
            Refused("slots not its own");
            break;
        }
      }
      if (in.digest_frame != 0) CheckDigest(peer.machine, in.digest_frame, in.digest);
      return;
    }
    case Type::Bye:
      if (state_ == State::Battle) {
        if (!peer.dropped) {
          peer.dropped = true;
          Log("machine " + std::to_string(peer.machine) +
              " left: its slots are nobody's from frame " +
              std::to_string(sealer_.Drop(peer.machine)));
        }
        return;
      }
      // Outside a battle a machine that leaves is gone at once, its slots the computer's.
      {
        const tk::PeerId id = peer.id;
        transport_.Disconnect(id);
        OnDisconnected(id, now);
      }
      return;
    default:
      Refused("of a kind the host is not sent");
      return;
  }
}

void Session::JoinerOnMessage(const Message& m, uint64_t now) {
  if (m.type == Type::Refuse) {
    Fail(m.refuse.reason);
    return;
  }
  if (m.type == Type::Welcome) {
    if (rejoining_ && state_ == State::Battle && m.session == session_ &&
        m.welcome.machine == machine_) {
      // Taken back into the battle after the link broke: the host follows with its start,
      // which this machine has, and a snapshot to catch up from.
      token_ = m.welcome.token;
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
    return;
  }
  if (m.session != session_ || state_ == State::Joining) {
    Refused("of another session");
    return;
  }
  switch (m.type) {
    case Type::Lobby:
      if (m.lobby.revision > lobby_.revision || lobby_.revision == 0) lobby_ = m.lobby;
      return;
    case Type::Input:
    case Type::Hello:
    case Type::Take:
      Refused("of a kind a joiner is not sent");
      return;
    case Type::Start:
      if (rejoining_ && state_ == State::Battle) {
        rejoining_ = false;
        return;
      }
      // A battle begins from the lobby, or straight after the last one for a machine still
      // looking at its result.
      if (state_ != State::Lobby && state_ != State::Over) {
        Refused("a Start out of turn");
        return;
      }
      BeginBattle(m.start, now);
      return;
    case Type::Frames: {
      if (state_ != State::Battle) return;
      const Frames& fr = m.frames;
      for (size_t i = 0; i < fr.sealed.size(); ++i) {
        const uint32_t frame = fr.first + static_cast<uint32_t>(i);
        if (frame == LogEnd() + 1) TakeSealed(frame, fr.sealed[i]);
      }
      for (const Relay& r : fr.relays) {
        if ((MySlots() >> (r.slot - 1) & 1) == 0) engine_.Heard(r.frame, r.slot, r.mask);
      }
      // How far this machine's frames run ahead of the host's, a frame from a round trip.
      if (fr.echo_micros != 0) {
        const uint32_t since = static_cast<uint32_t>(now) - fr.echo_micros;
        const double round_trip = static_cast<double>(since) - static_cast<double>(fr.held_micros);
        const double host_frames =
            fr.host_frame + (fr.host_frame_micros + std::max(round_trip, 0.0) / 2.0) /
                                static_cast<double>(kFrameMicros);
        const double mine =
            engine_.CurrentFrame() +
            (static_cast<double>(now) - static_cast<double>(next_frame_at_) + kFrameMicros) /
                static_cast<double>(kFrameMicros);
        const double offset = mine - host_frames;
        offset_frames_ = offset_known_ ? 0.9 * offset_frames_ + 0.1 * offset : offset;
        offset_known_ = true;
      }
      return;
    }
    case Type::Desync:
      ++stats_.desyncs;
      for (const auto& [frame, trace] : recent_traces_) {
        if (frame == m.desync.frame) {
          Log("desync at frame " + std::to_string(m.desync.frame) + " on machine " +
              std::to_string(m.desync.machine) + "; this machine's battle then: " + trace);
          return;
        }
      }
      Log("desync at frame " + std::to_string(m.desync.frame) + " on machine " +
          std::to_string(m.desync.machine));
      return;
    case Type::Snapshot:
      TakeSnapshot(m.snapshot);
      return;
    case Type::Bye:
      // A battle decided here keeps its result; anything else ends with the host's leaving.
      host_left_ = true;
      if (state_ == State::Over) {
        failure_ = "the host left the game";
      } else {
        Fail("the host left the game");
      }
      return;
    default:
      Refused("of a kind a joiner is not sent");
      return;
  }
}

// ---- The battle ---------------------------------------------------------------------------

void Session::BeginBattle(const Start& start, uint64_t now) {
  start_ = start.start;
  drivers_ = start.drivers;
  rejoining_ = false;
  // What the host knew of each machine's last battle counts for nothing in this one.
  for (Peer& p : peers_) {
    p.sealed_ack = start.first_frame - 1;
    p.clock_echo = 0;
    p.echo_heard_at = 0;
    p.needs_snapshot = false;
    p.dropped = false;
  }
  const BattleState value = StartValue(start_);
  engine_.Begin(value, start.first_frame);
  if (role_ == Role::Host) sealer_.Begin(drivers_, start.first_frame);
  log_base_ = start.first_frame - 1;
  sealed_log_.assign(1, SealedFrame{});
  sealed_digests_.assign(1, Digest(value));
  recent_traces_.clear();
  own_.clear();
  for (auto& u : unsealed_) u.clear();
  sounds_.clear();
  digest_sent_ = 0;
  offset_known_ = false;
  offset_frames_ = 0.0;
  state_ = State::Battle;
  started_at_ = now;
  // A joiner starts as far into the battle as the host already is: half a round trip.
  const uint64_t half_trip =
      role_ == Role::Joiner ? uint64_t{transport_.RoundTripMs(host_peer_)} * 500 : 0;
  next_frame_at_ = now > half_trip ? now - half_trip : 0;
  // The first frames are stepped before anyone could have asked for anything.
  for (uint32_t f = start.first_frame; f < start.first_frame + kInputDelay; ++f) own_[f] = {};
  own_through_ = start.first_frame + kInputDelay - 1;
}

void Session::SetRequests(const PerSlot<uint8_t>& held) {
  held_ = held;
}

std::vector<Effect> Session::TakeSounds() {
  std::vector<Effect> out;
  out.swap(sounds_);
  return out;
}

void Session::StepFrames(uint64_t now) {
  int stepped = 0;
  for (int n = 0; n < kMostCatchUp && state_ == State::Battle && now >= next_frame_at_; ++n) {
    const uint32_t before = engine_.CurrentFrame();
    StepOneFrame();
    if (engine_.CurrentFrame() == before) {
      // Stalled: nothing is sealed far enough. The frame stays due and is counted once.
      if (now - last_stall_at_ >= kFrameMicros) {
        if (stats_.stalls == 0) first_stall_ = before + 1;
        ++stats_.stalls;
        last_stall_at_ = now;
      }
      break;
    }
    ++stepped;
    // A frame of the battle clock, stretched or shortened by up to 1 ms to meet the host's.
    int64_t period = static_cast<int64_t>(kFrameMicros);
    if (role_ == Role::Joiner && offset_known_) {
      period += static_cast<int64_t>(std::clamp(offset_frames_ * 2000.0, -1000.0, 1000.0));
    }
    next_frame_at_ += static_cast<uint64_t>(period);
  }
  // One message a frame: after the frames stepped now, however many, or a frame's time after
  // the last when none could be stepped.
  if (state_ != State::Battle) return;
  const uint64_t since = now - spoke_at_;
  if ((stepped > 0 && since >= kFrameMicros / 2) || since >= kFrameMicros || spoke_at_ == 0) {
    spoke_at_ = now;
    if (role_ == Role::Host) {
      HostSend(now);
    } else {
      JoinerSend(now);
    }
  }
}

void Session::StepOneFrame() {
  // This machine's people, for the frame kInputDelay after the next one.
  const uint32_t ahead = engine_.CurrentFrame() + 1 + kInputDelay;
  const uint8_t mine = MySlots();
  PerSlot<uint8_t> masks{};
  for (int s = 1; s <= kSlots; ++s) {
    if ((mine >> (s - 1) & 1) != 0) masks[static_cast<size_t>(s)] = held_[static_cast<size_t>(s)];
  }
  // Every frame up to it has this machine's requests, those skipped when the battle jumped
  // ahead to frames sealed without them included, so that what it sends is one run of frames.
  for (uint32_t f = std::max(own_through_, engine_.SealedThrough()) + 1; f <= ahead; ++f) {
    own_[f] = masks;
  }
  own_through_ = std::max(own_through_, ahead);
  for (const auto& [frame, held] : own_) {
    for (int s = 1; s <= kSlots; ++s) {
      if ((mine >> (s - 1) & 1) != 0) engine_.Heard(frame, s, held[static_cast<size_t>(s)]);
    }
  }
  if (role_ == Role::Host) {
    if (mine != 0) {
      for (const auto& [frame, held] : own_) {
        std::vector<uint8_t> l;
        for (int s = 1; s <= kSlots; ++s) {
          if ((mine >> (s - 1) & 1) == 0) continue;
          l.push_back(held[static_cast<size_t>(s)]);
          unsealed_[static_cast<size_t>(s)][frame] = held[static_cast<size_t>(s)];
        }
        sealer_.Offer(0, frame, mine, l);
      }
    }
    std::vector<std::pair<uint32_t, SealedFrame>> sealed;
    sealer_.SealDue(engine_.CurrentFrame(), sealed);
    for (const auto& [frame, f] : sealed) TakeSealed(frame, f);
  }
  engine_.Reconcile();
  for (const Effect& e : engine_.Late()) sounds_.push_back(e);
  engine_.Late().clear();
  if (engine_.StepAhead(shown_)) {
    for (const Effect& e : shown_.happened()) sounds_.push_back(e);
  }
}

void Session::HostSend(uint64_t now) {
  const uint32_t last = LogEnd();
  for (Peer& p : peers_) {
    if (p.machine <= 0) continue;
    if (p.needs_snapshot) {
      p.needs_snapshot = false;
      Message s;
      s.type = Type::Snapshot;
      s.session = session_;
      s.snapshot.frame = engine_.SealedThrough();
      s.snapshot.last = engine_.LastSealed();
      s.snapshot.value = PackValue(engine_.Confirmed());
      Send(p.id, s, true);
      ++stats_.snapshots;
    }
    Message m;
    m.type = Type::Frames;
    m.session = session_;
    // Sealed frames from the first it does not have, as many as fit.
    const uint32_t from = std::max(p.sealed_ack + 1, log_base_ + 1);
    m.frames.first = from;
    for (uint32_t f = from; f <= last && m.frames.sealed.size() < kMaxFramesPerMessage; ++f) {
      m.frames.sealed.push_back(sealed_log_[f - log_base_]);
    }
    // What the others asked for that is not sealed yet: where a slot's requests change, again in
    // every message until sealed, so that a lost one costs nothing.
    for (int s = 1; s <= kSlots && m.frames.relays.size() < kMaxRelays; ++s) {
      const auto slot = static_cast<size_t>(s);
      if (drivers_[slot] == kPersonOf + p.machine) continue;
      uint8_t before = sealed_log_.back().masks[slot];
      for (const auto& [frame, mask] : unsealed_[slot]) {
        if (mask != before && m.frames.relays.size() < kMaxRelays) {
          m.frames.relays.push_back({frame, static_cast<uint8_t>(s), mask});
        }
        before = mask;
      }
    }
    m.frames.host_frame = engine_.CurrentFrame();
    m.frames.host_frame_micros = static_cast<uint32_t>(std::min<uint64_t>(
        now + kFrameMicros - std::min(next_frame_at_, now + kFrameMicros), kFrameMicros));
    m.frames.echo_micros = p.clock_echo;
    m.frames.held_micros = static_cast<uint32_t>(p.clock_echo != 0 ? now - p.echo_heard_at : 0);
    Send(p.id, m, false);
  }
}

void Session::JoinerSend(uint64_t now) {
  Message m;
  m.type = Type::Input;
  m.session = session_;
  m.input.sealed_ack = LogEnd();
  // Only the clock's low bits go: a round trip is far shorter than their 71 minutes.
  m.input.clock_micros = std::max<uint32_t>(static_cast<uint32_t>(now), 1);
  const uint8_t mine = MySlots();
  m.input.slots = mine;
  // Every frame not yet sealed, again and again until it is: a lost message costs nothing.
  auto it = own_.upper_bound(std::max(engine_.SealedThrough(), m.input.sealed_ack));
  const size_t open = static_cast<size_t>(std::distance(it, own_.end()));
  if (open > kMaxFramesPerMessage) std::advance(it, open - kMaxFramesPerMessage);
  // Until the record of sealed frames has caught up after a snapshot, the frames are too far
  // past it to say; the host has them from before anyway.
  if (it != own_.end() && it->first - m.input.sealed_ack > 255) it = own_.end();
  if (mine != 0 && it != own_.end()) {
    m.input.first = it->first;
    for (; it != own_.end(); ++it) {
      std::vector<uint8_t> l;
      for (int s = 1; s <= kSlots; ++s) {
        if ((mine >> (s - 1) & 1) != 0) l.push_back(it->second[static_cast<size_t>(s)]);
      }
      m.input.masks.push_back(l);
    }
  }
  // A digest every kDigestEvery sealed frames.
  const uint32_t sealed = engine_.SealedThrough();
  const uint32_t due = sealed - sealed % kDigestEvery;
  if (due > digest_sent_ && due >= log_base_ + 1 && due - log_base_ < sealed_digests_.size()) {
    m.input.digest_frame = due;
    m.input.digest = sealed_digests_[due - log_base_];
    digest_sent_ = due;
  }
  Send(host_peer_, m, false);
}

void Session::TakeSealed(uint32_t frame, const SealedFrame& sealed) {
  sealed_log_.push_back(sealed);
  if (frame != engine_.SealedThrough() + 1) return;  // after a snapshot: for the record only
  StepSealed(frame);
}

void Session::StepSealed(uint32_t frame) {
  engine_.Seal(frame, sealed_log_[frame - log_base_]);
  sealed_digests_.resize(frame - log_base_ + 1, 0);
  sealed_digests_[frame - log_base_] = Digest(engine_.Confirmed());
  if (frame % kDigestEvery == 0) {
    recent_traces_.emplace_back(frame, TraceLine(engine_.Confirmed()));
    if (recent_traces_.size() > kTracesKept) recent_traces_.pop_front();
  }
  own_.erase(own_.begin(), own_.upper_bound(frame));
  for (auto& u : unsealed_) u.erase(u.begin(), u.upper_bound(frame));
  if (engine_.Confirmed().outcome != Outcome::Playing) {
    state_ = State::Over;
    if (role_ == Role::Host) HostSendLastFrames();
  }
}

void Session::HostSendLastFrames() {
  // The host steps no more once the battle is decided, so the frames the others still lack go
  // now, reliably, for every machine to come to the same end.
  const uint32_t last = LogEnd();
  for (const Peer& p : peers_) {
    if (p.machine <= 0 || p.dropped) continue;
    uint32_t f = std::max(p.sealed_ack + 1, log_base_ + 1);
    while (f <= last) {
      Message m;
      m.type = Type::Frames;
      m.session = session_;
      m.frames.first = f;
      for (; f <= last && m.frames.sealed.size() < kMaxFramesPerMessage; ++f) {
        m.frames.sealed.push_back(sealed_log_[f - log_base_]);
      }
      m.frames.host_frame = engine_.CurrentFrame();
      Send(p.id, m, true);
    }
  }
}

void Session::TakeSnapshot(const Snapshot& s) {
  // Only a battle this machine has begun is put right, and only from a frame its record holds or
  // is yet to: the record's frames are counted from its first.
  if (state_ != State::Battle && state_ != State::Over) {
    Refused("a snapshot outside a battle");
    return;
  }
  if (s.frame < log_base_) {
    Refused("a snapshot from before the frames this machine keeps");
    return;
  }
  BattleState value;
  if (!UnpackValue(s.value, value) || value.frame != s.frame) {
    Refused("a snapshot that is no battle");
    return;
  }
  ++stats_.snapshots;
  engine_.Resync(value, s.last);
  if (s.frame > LogEnd()) {
    // Caught up from afar: the record of the frames before is not this machine's to keep.
    log_base_ = s.frame;
    sealed_log_.assign(1, s.last);
    sealed_digests_.assign(1, Digest(value));
  } else {
    sealed_digests_.resize(s.frame - log_base_ + 1, 0);
    sealed_digests_[s.frame - log_base_] = Digest(value);
  }
  own_.erase(own_.begin(), own_.upper_bound(s.frame));
  if (value.outcome != Outcome::Playing) {
    state_ = State::Over;
    return;
  }
  // The snapshot went reliably and the frames sealed after it did not, so some may have come
  // first: they are stepped again from it, as no one sends them again.
  std::erase_if(recent_traces_, [&](const auto& trace) { return trace.first > s.frame; });
  for (uint32_t f = s.frame + 1; f <= LogEnd() && state_ == State::Battle; ++f) StepSealed(f);
}

void Session::CheckDigest(int machine, uint32_t frame, uint64_t digest) {
  if (frame <= log_base_ || frame - log_base_ >= sealed_digests_.size()) return;
  const uint64_t mine = sealed_digests_[frame - log_base_];
  if (mine == 0 || mine == digest) return;
  ++stats_.desyncs;
  std::string trace = "(not kept)";
  for (const auto& [f, t] : recent_traces_) {
    if (f == frame) trace = t;
  }
  Log("desync at frame " + std::to_string(frame) + ": machine " + std::to_string(machine) +
      " has digest " + std::to_string(digest) + " where the host has " + std::to_string(mine) +
      "; the host's battle then: " + trace);
  Message m;
  m.type = Type::Desync;
  m.session = session_;
  m.desync = {frame, static_cast<uint8_t>(machine)};
  for (Peer& p : peers_) {
    if (p.machine <= 0) continue;
    Send(p.id, m, true);
    if (p.machine == machine) p.needs_snapshot = true;
  }
}

void Session::HostWatchSilence(uint64_t now) {
  for (Peer& p : peers_) {
    if (p.machine <= 0 || p.dropped || now - p.last_heard < kSilenceMicros) continue;
    p.dropped = true;
    ++stats_.drops;
    lobby_.marks[static_cast<size_t>(p.machine)] = Mark::Absent;
    Log("machine " + std::to_string(p.machine) + " is silent: its slots are nobody's from frame " +
        std::to_string(sealer_.Drop(p.machine)));
  }
}

void Session::SpoilForTest(const std::function<void(BattleState&)>& spoil) {
  BattleState value = engine_.Confirmed();
  spoil(value);
  engine_.Resync(value, engine_.LastSealed());
  if (!sealed_digests_.empty()) sealed_digests_.back() = Digest(value);
}

}  // namespace veltrach::net
