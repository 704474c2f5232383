// One machine's side of an online game, as host or as one that joined: the windows' one door to
// it. The session holds the connections (net/connection.h) and the lobby (net/lobby_rules.h);
// each battle is an object of its own (net/online_battle.h), made at its Start. The host seals
// every frame's input and passes on what each machine asks for; every machine steps ahead on what
// it knows and rolls back on what it learns (net/engine.h), keeps its clock with the host's
// (net/clock_sync.h), sends the host a digest of its battle every few frames, and is put right
// from a snapshot when it disagrees. A machine silent for 3 s of a battle has its slots cleared
// until it is heard again; one whose connection ended comes back with the token it was given.
//
// The host's handling of what joiners say is in session_host.cpp, a joiner's of what its host
// says in session_joiner.cpp, one handler for each kind of message.
//
// Nothing here reads a clock or waits: the caller passes the time (its own clock, in
// microseconds) and calls Poll often; the frames that are due are stepped there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/engine.h"
#include "net/online_battle.h"
#include "net/protocol.h"
#include "sim/battle.h"
#include "sim/step.h"
#include "toolkit/net.h"

namespace veltrach::net {

// A join that gets no answer in this time is given up, and said so; so is a host silent as long.
constexpr uint64_t kJoinMicros = 10'000'000;
// How long the host keeps the slots of a machine whose connection ended without a goodbye, for
// it to come back to.
constexpr uint64_t kReturnMicros = 30'000'000;

// The session's own generator: its id, tokens and battle seeds (splitmix64).
uint64_t SessionRandom(uint64_t& state);

class Session {
 public:
  enum class Role { None, Host, Joiner };
  enum class State {
    Idle,
    Joining,  // waiting for the host's answer
    Lobby,
    Battle,
    Over,    // the battle was decided (or stopped on a fault)
    Failed,  // see failure()
  };

  struct Options {
    std::string game_version;  // refused at the join when the host's differs
    uint16_t rules = kRulesVersion;
    uint64_t seed = 1;  // the host's session id, tokens and battle generator come from it
  };

  Session(tk::Transport& transport, Options options);

  // Takes joiners on `port` (0: kDefaultPort); `port` becomes the one taken.
  bool Host(uint16_t& port, std::string& error);
  // Asks the host at `address`:`port` to let this machine in.
  bool Join(const std::string& address, uint16_t port, uint64_t now, std::string& error);

  // Reads what has arrived, answers it, and steps the battle's frames that are due by `now`.
  void Poll(uint64_t now);
  // When the next frame is due, for a caller that sleeps until then.
  uint64_t NextFrameAt() const;
  // Whether the battle waits for sealed frames from the network: nothing is due until a message
  // comes or this machine next speaks, at SpeakAt().
  bool Stalled() const;
  uint64_t SpeakAt() const;

  Role role() const { return role_; }
  State state() const { return state_; }
  // Why the session failed: "no answer from 10.0.0.1:6667 within 10 s", "the host plays
  // Veltrach 4.4 and this is 4.5", ...
  const std::string& failure() const { return failure_; }
  // A joiner's host said it left (the session is then Failed, or Over with its result kept).
  bool host_left() const { return host_left_; }
  // A joiner whose connection to the host ended and that asks to be let back in.
  bool reconnecting() const { return reconnecting_; }
  // The port the host takes joiners on; the host's name or numbers, as a joiner asked for them.
  uint16_t port() const { return host_port_; }
  const std::string& host_name() const { return host_address_; }
  // This machine's number: 0 for the host (shown to people as machine 1).
  int machine() const { return machine_; }
  uint32_t session_id() const { return session_; }

  // The lobby: the slots' drivers, the host's settings, each machine's link.
  const Lobby& lobby() const { return lobby_; }
  // Takes a free slot for this machine's next person, or gives one of its own back.
  void TakeSlot(int slot, bool take);
  // The host's say: a slot to the computer or nobody (a person's slot stays theirs).
  void SetDriver(int slot, uint8_t driver);
  void SetSettings(int16_t armoursetting, int16_t reloadtime);
  // Whether the host may start: at least two tanks.
  bool CanStart() const;
  // The host starts the battle for everyone.
  void StartBattle(uint64_t now);
  // After a battle's result: the lobby again, for another battle with the same machines.
  void BackToLobby();
  // Leaves the game: the others are told.
  void Leave();

  // This machine's people: the held requests of each slot it drives, as they are now.
  void SetRequests(const PerSlot<uint8_t>& held);
  // The slots this machine drives in the battle, in slot order (bit s - 1 for slot s).
  uint8_t MySlots() const;

  // The number of the battle shown (the session's battles count from 1; 0 before the first).
  uint32_t battle_number() const;
  // What to draw: the battle as stepped ahead, with the effects of the last frame stepped, and
  // the effects to sound (each once, however often its frame was stepped).
  const BattleState& Battle() const;
  const Effects& Shown() const;
  std::vector<Effect> TakeSounds();
  // The battle as sealed: its start, each sealed frame, and the value after the last.
  const BattleStart& Beginning() const;
  const std::vector<SealedFrame>& SealedLog() const;
  const BattleState& Confirmed() const;
  // The digest of the battle after each sealed frame, [0] for frame SealedFrom(): the start, or
  // where a machine that came back took up the battle (0 where it was not stepped here).
  const std::vector<uint64_t>& SealedDigests() const;
  uint32_t SealedFrom() const;
  // A battle this machine was still in when the host began the next one (it missed the end):
  // its record, once, for a replay of what it saw.
  std::optional<BattleRecord> TakeUnfinished();

  const SessionStats& stats() const { return stats_; }
  // Connections the host holds, those still to say who they are included.
  size_t Connections() const { return connections_.size(); }
  uint32_t first_stall() const { return battle_ ? battle_->first_stall() : 0; }
  double offset_for_test() const { return battle_ ? battle_->clock().offset_frames() : 0.0; }
  const EngineStats& engine_stats() const;
  tk::Transport& transport() { return transport_; }
  // Lines for the log (desyncs with both sides' battles, drops, returns); stderr by default.
  std::function<void(const std::string&)> log;

  // For tests: changes this machine's confirmed battle, as a bit flipped by bad memory would.
  void SpoilForTest(const std::function<void(BattleState&)>& spoil);

 private:
  // A machine of the host's game, by number: whether it is in, the token it may come back with,
  // and its connection (0 while it has none).
  struct Member {
    bool in = false;
    uint64_t token = 0;
    tk::PeerId peer = 0;
    uint64_t lost_at = 0;  // when its connection ended without a goodbye
  };

  void Send(Connection& to, const Message& m, bool reliable, uint64_t now);
  void SendToHost(const Message& m, bool reliable, uint64_t now);
  void Refused(const std::string& why) { ++stats_.refused[why]; }
  void Fail(const std::string& why);
  void Log(const std::string& line);
  Connection* ConnectionOf(tk::PeerId id);
  Connection* ConnectionOfMachine(int machine);
  Message Of(Type type) const;

  void OnConnected(tk::PeerId id, uint64_t now);
  void OnDisconnected(tk::PeerId id, uint64_t now);
  void OnMessage(tk::PeerId id, const std::string& data, uint64_t now);
  // Every second something on each connection, and the silent ones noticed.
  void KeepAlive(uint64_t now);
  void BeginBattle(const Start& start, uint32_t number, uint64_t now);
  void StepBattle(uint64_t now);
  // The battle object's verdict, as the session's state.
  void FollowBattle(uint64_t now);

  // The host's (session_host.cpp).
  void HostOnConnected(tk::PeerId id, uint64_t now);
  void HostOnDisconnected(Connection& c, uint64_t now);
  void HostOnMessage(Connection& c, const Message& m, uint64_t now);
  void HostOnHello(Connection& c, const Hello& hello, uint64_t now);
  void HostOnTake(Connection& c, const Take& take);
  void HostOnInput(Connection& c, const Message& m, uint64_t now);
  void HostOnBye(Connection& c, uint64_t now);
  void HostLetGo(Connection& c, bool goodbye, uint64_t now);
  void HostSendFrames(uint64_t now);
  void HostSendEnd(int machine, uint64_t now);
  void HostWatch(uint64_t now);
  void BroadcastLobby(uint64_t now);
  void RefuseHello(Connection& c, const std::string& reason, uint64_t now);

  // A joiner's (session_joiner.cpp).
  void JoinerOnConnected(tk::PeerId id, uint64_t now);
  void JoinerOnDisconnected(uint64_t now);
  void JoinerOnMessage(const Message& m, uint64_t now);
  void JoinerOnWelcome(const Message& m);
  void JoinerOnLobby(const Lobby& lobby);
  void JoinerOnStart(const Message& m, uint64_t now);
  void JoinerOnFrames(const Message& m, uint64_t now);
  void JoinerOnDesync(const Message& m);
  void JoinerOnSnapshot(const Message& m);
  void JoinerOnBye();
  void JoinerWatch(uint64_t now);
  bool Reconnect(uint64_t now);

  tk::Transport& transport_;
  Options options_;
  Role role_ = Role::None;
  State state_ = State::Idle;
  std::string failure_;
  bool host_left_ = false;
  int machine_ = -1;
  uint32_t session_ = 0;
  uint64_t token_ = 0;
  uint64_t random_ = 0;
  std::string host_address_;
  uint16_t host_port_ = 0;

  // The host's connections, those still to say who they are included; a joiner's one to its
  // host.
  std::vector<Connection> connections_;
  std::array<Member, kMaxMachines> members_{};
  Lobby lobby_;
  uint64_t lobby_sent_at_ = 0;
  // A joiner's: when it began asking (to join, or to be let back in).
  uint64_t asked_at_ = 0;
  bool reconnecting_ = false;

  uint64_t now_ = 0;      // the time of the last Poll, for what the windows ask between polls
  uint32_t battles_ = 0;  // the number of the last battle begun
  std::unique_ptr<OnlineBattle> battle_;
  std::optional<BattleRecord> unfinished_;
  PerSlot<uint8_t> held_{};
  SessionStats stats_;
};

}  // namespace veltrach::net
