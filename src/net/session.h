// One machine's side of an online game, as host or as one that joined: the lobby (who is there,
// who drives which slot, the host's settings), then the battle, a frame at a time on the battle
// clock. The host seals every frame's input and passes on what each machine asks for; every
// machine steps ahead on what it knows and rolls back on what it learns (net/engine.h), keeps
// its clock within a frame of the host's by stretching or shortening frames by up to 1 ms,
// sends the host a digest of its battle every few frames, and is put right from a snapshot when
// it disagrees. A machine that falls silent has its slots cleared after 3 s and may come back
// with the token it was given.
//
// Nothing here reads a clock or waits: the caller passes the time (its own clock, in
// microseconds) and calls Poll often; the frames that are due are stepped there.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/engine.h"
#include "net/protocol.h"
#include "net/sealer.h"
#include "sim/battle.h"
#include "sim/step.h"
#include "toolkit/net.h"

namespace veltrach::net {

// A frame of the battle clock: 60 a second.
constexpr uint64_t kFrameMicros = 16667;
// A machine silent this long has its slots cleared.
constexpr uint64_t kSilenceMicros = 3'000'000;
// A join that gets no answer in this time is given up, and said so.
constexpr uint64_t kJoinMicros = 10'000'000;
// Every so many sealed frames each machine sends the host a digest of its battle.
constexpr uint32_t kDigestEvery = 10;
// The port a host takes when none is asked for.
constexpr uint16_t kDefaultPort = 6667;

struct SessionStats {
  // Messages refused, by why: not ours, not well formed, another session, a slot not the
  // sender's, a frame out of the window, the same frame said twice otherwise, ...
  std::map<std::string, uint64_t> refused;
  uint64_t connections_refused = 0;
  uint64_t late_inputs = 0;  // inputs for frames sealed already (the host's count)
  uint64_t stalls = 0;       // frames due that could not be stepped: too far ahead
  uint64_t desyncs = 0;      // disagreements found (host) or told (others)
  uint64_t snapshots = 0;    // snapshots sent (host) or taken (others)
  uint64_t drops = 0;        // machines whose slots were cleared for their silence (host)
};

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
  uint64_t NextFrameAt() const { return next_frame_at_; }

  Role role() const { return role_; }
  State state() const { return state_; }
  // Why the session failed: "no answer from 10.0.0.1:6667 within 10 s", "the host plays
  // Veltrach 4.4 and this is 4.5", ...
  const std::string& failure() const { return failure_; }
  // A joiner's host said it left (the session is then Failed, or Over with its result kept).
  bool host_left() const { return host_left_; }
  // The port the host takes joiners on; the host's name or numbers, as a joiner asked for them.
  uint16_t port() const { return host_port_; }
  const std::string& host_name() const { return host_address_; }
  // This machine's number: 0 for the host.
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
  // The slots this machine drives, in slot order (bit s - 1 for slot s).
  uint8_t MySlots() const;

  // What to draw: the battle as stepped ahead, with the effects of the last frame stepped, and
  // the effects to sound (each once, however often its frame was stepped).
  const BattleState& Battle() const { return engine_.Current(); }
  const Effects& Shown() const { return shown_; }
  std::vector<Effect> TakeSounds();
  // The battle as sealed: its start, each sealed frame, and the value after the last.
  const BattleStart& Beginning() const { return start_; }
  const std::vector<SealedFrame>& SealedLog() const { return sealed_log_; }
  const BattleState& Confirmed() const { return engine_.Confirmed(); }
  // The digest of the battle after each sealed frame, [0] for frame SealedFrom(): the start, or
  // where a machine that came back took up the battle (0 where it was not stepped here).
  const std::vector<uint64_t>& SealedDigests() const { return sealed_digests_; }
  uint32_t SealedFrom() const { return log_base_; }

  const SessionStats& stats() const { return stats_; }
  // Connections the host holds, those still to say who they are included.
  size_t Connections() const { return peers_.size(); }
  uint32_t first_stall() const { return first_stall_; }
  double offset_for_test() const { return offset_frames_; }
  const EngineStats& engine_stats() const { return engine_.stats(); }
  tk::Transport& transport() { return transport_; }
  // Lines for the log (desyncs with both sides' battles, drops, returns); stderr by default.
  std::function<void(const std::string&)> log;

  // For tests: changes this machine's confirmed battle, as a bit flipped by bad memory would.
  void SpoilForTest(const std::function<void(BattleState&)>& spoil);

 private:
  struct Peer {
    tk::PeerId id = 0;
    int machine = -1;  // -1 until its Hello is taken
    uint64_t token = 0;
    uint64_t connected_at = 0;
    uint64_t last_heard = 0;
    bool dropped = false;
    uint32_t sealed_ack = 0;
    uint32_t clock_echo = 0;
    uint64_t echo_heard_at = 0;
    bool needs_snapshot = false;
  };

  void Send(tk::PeerId peer, const Message& m, bool reliable);
  void Refused(const std::string& why) { ++stats_.refused[why]; }
  Peer* PeerOf(tk::PeerId id);
  Peer* PeerOfMachine(int machine);

  void OnConnected(tk::PeerId id, uint64_t now);
  void OnDisconnected(tk::PeerId id, uint64_t now);
  void OnMessage(tk::PeerId id, const std::string& data, uint64_t now);
  void HostOnMessage(Peer& peer, const Message& m, uint64_t now);
  void JoinerOnMessage(const Message& m, uint64_t now);
  void BroadcastLobby();
  void BeginBattle(const Start& start, uint64_t now);
  void StepFrames(uint64_t now);
  void StepOneFrame();
  void HostSend(uint64_t now);
  void HostSendLastFrames();
  void JoinerSend(uint64_t now);
  void TakeSealed(uint32_t frame, const SealedFrame& sealed);
  // Steps the confirmed battle over a frame of the record, the one after its last.
  void StepSealed(uint32_t frame);
  void TakeSnapshot(const Snapshot& s);
  void CheckDigest(int machine, uint32_t frame, uint64_t digest);
  void HostWatchSilence(uint64_t now);
  void Fail(const std::string& why);
  void Log(const std::string& line);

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
  tk::PeerId host_peer_ = 0;
  uint64_t join_started_ = 0;
  uint64_t host_last_heard_ = 0;
  bool rejoining_ = false;  // asking to be let back into the battle after the link broke
  std::vector<Peer> peers_;
  Lobby lobby_;
  std::map<int, uint64_t> tokens_;  // the token each machine was given, to come back with
  uint64_t lobby_sent_at_ = 0;

  // The battle.
  Engine engine_;
  Sealer sealer_;
  BattleStart start_;
  PerSlot<uint8_t> drivers_{};
  // The sealed frames from log_base_ on ([0]: the frame before the first).
  uint32_t log_base_ = 0;
  std::vector<SealedFrame> sealed_log_;
  uint32_t LogEnd() const { return log_base_ + static_cast<uint32_t>(sealed_log_.size()) - 1; }
  std::vector<uint64_t> sealed_digests_;
  std::deque<std::pair<uint32_t, std::string>> recent_traces_;  // for a desync's log
  std::map<uint32_t, PerSlot<uint8_t>> own_;  // this machine's held requests by frame
  uint32_t own_through_ = 0;                  // the last frame it has them for
  // The host's news of every slot's requests for frames not yet sealed, to pass on.
  std::array<std::map<uint32_t, uint8_t>, kSlots + 1> unsealed_;
  PerSlot<uint8_t> held_{};
  Effects shown_;
  std::vector<Effect> sounds_;
  uint64_t next_frame_at_ = 0;
  uint64_t started_at_ = 0;
  double offset_frames_ = 0.0;  // how far this machine's frames run ahead of the host's
  bool offset_known_ = false;
  uint32_t digest_sent_ = 0;
  uint64_t last_stall_at_ = 0;
  uint64_t spoke_at_ = 0;
  uint32_t first_stall_ = 0;
  SessionStats stats_;
};

}  // namespace veltrach::net
