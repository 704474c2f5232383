// Replays: every battle recorded as what it started from and each frame's input, kept as a file
// when it ends, and played again exactly: on the screen, or checked without one.
//
// The file (all numbers little-endian):
//   "VLTRRPLY"                      8 bytes
//   format version, rules version   u16, u16
//   settings                        armoursetting, reloadtime, maxshells: i16 each
//   slots 1..8                      playertype i16, padnumber i16, lastx f32, lasty f32,
//                                   target i16, keyleft u8, keyright u8
//   generator                       state u64, queued u8, next u8, queue 16 x f32
//   clock                           f32: the seconds since midnight of the first target draw
//   start digest                    u64: the value the battle started as
//   frames                          u32: the frames stepped
//   closing                         u8: 1 when the input that came with Escape follows them
//   inputs                          raw size u32, packed size u32, then the packed bytes:
//                                   zlib's deflate of each frame's items and an end of frame;
//                                   an item is a byte (kind << 5 | slot - 1 << 2), a request
//                                   change packs its pressed and released bits into it and one
//                                   byte more, a target tick adds its clock reading (f32); an
//                                   end of frame (kind 7) may stand for a turning tick as well
//   end                             u8 (0 decided, 1 left, 2 fault), survivor u8, fault u8
//   final digest                    u64
//   check                           u32: CRC-32 of every byte before it
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "sim/battle.h"
#include "sim/input.h"
#include "sim/step.h"

namespace veltrach {

constexpr uint16_t kReplayFormat = 1;
// The name every kept replay ends in.
constexpr const char* kReplaySuffix = ".vreplay";
// How many replays the replays folder keeps; the oldest go first.
constexpr int kReplaysKept = 50;

enum class ReplayEnd : uint8_t { Decided = 0, Left = 1, Fault = 2 };

struct Replay {
  BattleStart start;
  uint64_t start_digest = 0;
  uint32_t frames = 0;
  bool closing = false;
  // Per frame (and the closing input last) its items and an end, unpacked.
  std::string inputs;
  ReplayEnd end = ReplayEnd::Left;
  uint8_t survivor = 0;
  uint8_t fault = 0;
  uint64_t digest = 0;
};

// Records a battle as it is played.
class Recorder {
 public:
  // Before StartBattle(b, clock).
  void Begin(const BattleState& b, float clock);
  // A battle from what it starts from.
  void Begin(const BattleStart& start);
  void Frame(std::span<const InputItem> input);
  // The input that came in the yields in which the battle was left; it is applied alone.
  void Close(std::span<const InputItem> input);
  // The recording of the battle as `b` now stands.
  Replay Finish(const BattleState& b);

 private:
  Replay replay_;
};

// Walks a replay's inputs a frame at a time.
class ReplayInputs {
 public:
  explicit ReplayInputs(const std::string& inputs) : data_(inputs) {}
  // The next frame's items; false at the end or where the data is not well formed.
  bool Next(std::vector<InputItem>& items);
  bool AtEnd() const { return pos_ == data_.size(); }
  // How many bytes the frames read so far took.
  size_t Position() const { return pos_; }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

// The file's bytes for a replay.
std::string EncodeReplay(const Replay& replay);
// Reads a replay from a file's bytes. False with what is wrong (without the file's name) when
// they are not a whole, unchanged replay of this format and these rules.
bool DecodeReplay(const std::string& bytes, Replay& replay, std::string& why);
// Reads a replay file; false with a message naming the file and what is wrong.
bool LoadReplay(const std::string& path, Replay& replay, std::string& why);

// Plays a replay through without a screen. Returns whether it came to the recorded end and
// digest; `why` says where it did not, `final` is the value it came to.
bool CheckReplay(const Replay& replay, BattleState& final, std::string& why);

// The replays folder: replays/ beside the settings file (trailing slash).
std::string ReplaysFolder();
// Keeps a finished battle's replay in the replays folder and lets only the newest 50 stay. A
// failure is said on standard error; it never stops the game.
void KeepReplay(const Replay& replay);
// The newest kept replay, or empty when there is none.
std::string LatestReplay();

// The replay of an online battle from its start and its sealed frames (`sealed[0]` the frame
// before `first_frame`), as every machine that saw it from its start keeps it.
Replay ReplayOfSealed(const BattleStart& start, const std::vector<net::SealedFrame>& sealed,
                      uint32_t first_frame);

}  // namespace veltrach
