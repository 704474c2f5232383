// One online battle, from the Start that begins it to the next: the engine that steps it, the
// host's sealer, the record of its sealed frames with the digest after each, this machine's own
// requests, what the host knows of each machine in it, and the joiner's clock. A new one is made
// at every Start, so nothing of one battle carries over into the next by accident; the session
// keeps only the lobby and the connections.
//
// Nothing here reads a clock, sends or waits: the session passes the time in, hands over what
// arrived and sends the messages this makes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/clock_sync.h"
#include "net/engine.h"
#include "net/protocol.h"
#include "net/sealer.h"
#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach::net {

// Every so many sealed frames each machine sends the host a digest of its battle.
constexpr uint32_t kDigestEvery = 10;

struct SessionStats {
  // Messages refused, by why: not ours, not well formed, another session, another battle, a
  // slot not the sender's, a frame out of the window, the same frame said twice otherwise, ...
  std::map<std::string, uint64_t> refused;
  uint64_t connections_refused = 0;
  uint64_t connections_let_go = 0;  // that never said who they were, in time or at all
  uint64_t late_inputs = 0;         // inputs for frames sealed already (the host's count)
  uint64_t stalls = 0;              // frames due that could not be stepped: too far ahead
  uint64_t desyncs = 0;             // disagreements found (host) or told (others)
  uint64_t snapshots = 0;           // snapshots sent (host) or taken (others)
  uint64_t drops = 0;               // machines whose slots were cleared for their silence (host)
};

// The battle as sealed: what it began from, and the sealed frames from `base` on with the digest
// of the battle after each. Every machine that saw a battle from its start keeps the same one.
struct BattleRecord {
  uint32_t number = 0;
  BattleStart start;
  PerSlot<uint8_t> drivers{};
  uint32_t base = 0;                // the frame of sealed[0]: 0, or where a machine caught up
  std::vector<SealedFrame> sealed;  // [0] the frame before the first kept
  std::vector<uint64_t> digests;    // after each; 0 where the battle was not stepped here
  uint32_t End() const { return base + static_cast<uint32_t>(sealed.size()) - 1; }
};

// What the host knows of a machine in the battle.
struct MachineInBattle {
  uint32_t sealed_ack = 0;      // the last sealed frame it holds, all before it too
  uint32_t clock_echo = 0;      // its clock from its last Input, to echo
  uint64_t echo_heard_at = 0;   // when that Input came
  bool needs_snapshot = false;  // it disagreed, or is too far behind for frames
  bool dropped = false;         // silent or gone: its slots are nobody's until it is heard
  uint64_t end_sent_at = 0;     // when it was last sent the battle's end
};

class OnlineBattle {
 public:
  using LogFn = std::function<void(const std::string&)>;

  // Battle `number` from `start`, as machine `machine` sees it (0: the host), its first frame due
  // at `first_due` on this machine's clock.
  OnlineBattle(uint32_t number, const Start& start, int machine, uint64_t first_due,
               SessionStats& stats, LogFn log);

  uint32_t number() const { return record_.number; }
  bool host() const { return machine_ == 0; }
  // The slots this machine's people drive, as bits s - 1.
  uint8_t MySlots() const { return my_slots_; }
  const PerSlot<uint8_t>& drivers() const { return record_.drivers; }
  uint64_t began_at() const { return began_at_; }

  // ---- Each frame ----
  // Steps the frames due by `now` (at most a few at once), with this machine's people holding
  // `held`. True when a message of this battle is due to go out: one a frame.
  bool StepDue(uint64_t now, const PerSlot<uint8_t>& held);
  // When the next frame is due; while the battle is stalled, it stays due.
  uint64_t NextFrameAt() const { return next_frame_at_; }
  // Whether the last frame due could not be stepped for want of sealed frames.
  bool Stalled() const { return stalled_; }
  uint64_t SpokeAt() const { return spoke_at_; }
  uint32_t first_stall() const { return first_stall_; }

  // Whether the battle is over here: decided (the host's sealed frames say so and, on a joiner,
  // the host agrees at which frame and with what battle) or stopped on a fault.
  bool Decided() const;

  // ---- The host ----
  // A machine's Input: its acknowledgement, clock, requests and digest. Returns the Desync to tell
  // every machine when the digest differs from the host's (the machine is then sent a snapshot).
  std::optional<Message> HostTakeInput(int machine, const Input& in, uint64_t now);
  // The Frames message for a machine, and a snapshot first when it needs one.
  Message FramesFor(int machine, uint64_t now);
  std::optional<Message> SnapshotFor(int machine);
  // Everything a machine lacks up to the battle's end, to go reliably: the decided battle goes
  // no further, so nothing else would bring it.
  std::vector<Message> EndFor(int machine, uint64_t now);
  // A machine fell silent or left: its slots are nobody's from the next open frame (returned).
  uint32_t Drop(int machine);
  // It is heard again: its requests count again; a snapshot when it is too far behind.
  void Return(int machine);
  MachineInBattle& Machine(int machine) { return machines_.at(static_cast<size_t>(machine)); }
  const MachineInBattle& Machine(int machine) const {
    return machines_.at(static_cast<size_t>(machine));
  }
  // ---- A joiner ----
  Message InputMessage(uint64_t now);
  void TakeFrames(const Frames& frames, uint64_t now);
  void TakeSnapshot(const Snapshot& snapshot);
  void TakeDesync(const Desync& desync);

  // ---- What to show ----
  const Engine& engine() const { return engine_; }
  const BattleState& Current() const { return engine_.Current(); }
  const BattleState& Confirmed() const { return engine_.Confirmed(); }
  const Effects& Shown() const { return shown_; }
  std::vector<Effect> TakeSounds();
  const BattleRecord& record() const { return record_; }
  const ClockSync& clock() const { return clock_; }

  // For tests: the confirmed battle changed, as a bit flipped by bad memory would.
  void Spoil(const std::function<void(BattleState&)>& spoil);

 private:
  void Log(const std::string& line) const {
    if (log_) log_(line);
  }
  void Refused(const std::string& why) { ++stats_.refused[why]; }
  void StepOneFrame(const PerSlot<uint8_t>& held);
  // The host's sealed frame, into the record, and stepped for good when it is the next.
  void TakeSealed(uint32_t frame, const SealedFrame& sealed);
  void StepSealed(uint32_t frame);
  // A fault the engine put right by stepping again from the confirmed battle, into the log.
  void LogEngineFault();
  Message Of(Type type) const;
  std::optional<Message> CheckDigest(int machine, uint32_t frame, uint64_t digest);

  const int machine_;
  const uint8_t my_slots_;
  SessionStats& stats_;
  LogFn log_;
  BattleRecord record_;
  Engine engine_;
  Sealer sealer_;  // the host's
  std::array<MachineInBattle, kMaxMachines> machines_{};
  ClockSync clock_;  // a joiner's

  std::deque<std::pair<uint32_t, std::string>> traces_;  // of recent sealed frames, for a desync
  std::map<uint32_t, PerSlot<uint8_t>> own_;             // this machine's held requests by frame
  uint32_t own_through_ = 0;                             // the last frame it has them for
  // The host's news of every slot's requests for frames not yet sealed, to pass on.
  std::array<std::map<uint32_t, uint8_t>, kSlots + 1> unsealed_;
  Effects shown_;
  std::vector<Effect> sounds_;
  uint64_t began_at_ = 0;
  uint64_t next_frame_at_ = 0;
  bool stalled_ = false;
  uint64_t last_stall_at_ = 0;
  uint32_t first_stall_ = 0;
  uint64_t spoke_at_ = 0;
  bool spoken_ = false;
  uint32_t digest_sent_ = 0;
  // The host's: frames of its clock that passed while its battle, stepped ahead, was already
  // decided. Sealing goes by them, so a machine that is silent then holds nobody's result back.
  uint32_t idle_frames_ = 0;
  // A joiner's: the frame the host said decided the battle, and its digest there.
  uint32_t end_frame_ = 0;
  uint64_t end_digest_ = 0;
};

}  // namespace veltrach::net
