// What machines of an online battle say to each other, and how it is written. One machine hosts:
// it holds the settings and the slots, runs the computer tanks and seals every frame's input;
// up to seven more join it. Every message starts with its type and the session it belongs to
// (a Hello with none yet), and a message of a battle with that battle's number, numbers
// little-endian. Anything read from the network is checked here before the game looks at it:
// sizes, counts, slots, request bits; a message that fails is refused whole with the reason, and
// the session counts it.
//
// The Hello and the Refuse keep their layout in every version of the game, so that machines of
// two versions can always tell each other which they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/battle.h"
#include "sim/step.h"

namespace veltrach::net {

constexpr uint16_t kProtocolVersion = 2;
// The port a host takes when none is asked for.
constexpr uint16_t kDefaultPort = 6667;
// "VLTN": the first bytes of a Hello, so that a stray program is told apart from an old game.
constexpr uint32_t kHelloMagic = 0x4E544C56;
// The host and seven more.
constexpr int kMaxMachines = 8;
// A machine's input for frame f is taken at its frame f - kInputDelay.
constexpr uint32_t kInputDelay = 2;
// The most frames a machine steps ahead of the last sealed one, and so the deepest rollback.
constexpr uint32_t kMaxPrediction = 15;
// The most frames of input one message carries, and how far past the last sealed frame an input
// may be for; anything further is not believed.
constexpr uint32_t kMaxFramesPerMessage = 32;
constexpr uint32_t kInputWindow = 120;
// The most relayed inputs one message carries.
constexpr uint32_t kMaxRelays = 64;

enum class Type : uint8_t {
  Hello = 1,      // joiner -> host: who I am
  Welcome = 2,    // host -> joiner: you are machine m of session s
  Refuse = 3,     // host -> joiner: why not
  Lobby = 4,      // host -> all: the slots, the settings, how each machine's link is
  Take = 5,       // joiner -> host: I take (or give back) a slot
  Start = 6,      // host -> all: the battle begins, from this start
  Input = 7,      // joiner -> host: my slots' requests for some frames; my clock; a digest
  Frames = 8,     // host -> joiner: sealed frames, others' inputs, the host's clock
  Desync = 9,     // host -> all: the machines disagreed at a frame
  Snapshot = 10,  // host -> joiner: the battle as it stands at a sealed frame
  Bye = 11,       // either way: I am leaving
  Alive = 12,     // joiner -> host: nothing new, but still here (the lobby, a result)
};

// Whether a message of this kind belongs to one battle and carries its number.
bool OfABattle(Type type);
// A battle's messages carry the low byte of its number: enough to tell a late message of the last
// battle, or of any not long gone, from the present one's, at a byte a message.
inline uint8_t BattleTag(uint32_t number) {
  return static_cast<uint8_t>(number);
}
// Whether a message's tag is of a battle after the one numbered `number`.
inline bool LaterBattle(uint8_t tag, uint32_t number) {
  return static_cast<int8_t>(static_cast<uint8_t>(tag - BattleTag(number))) > 0;
}

// Who drives a slot in the lobby: nobody, the computer, or a person on machine m (kPersonOf + m).
constexpr uint8_t kDriverNobody = 0;
constexpr uint8_t kDriverComputer = 1;
constexpr uint8_t kPersonOf = 2;

// How a machine's link is, as the lobby shows it: coarse on purpose.
enum class Mark : uint8_t { Absent = 0, Good = 1, Fair = 2, Poor = 3 };
Mark MarkFor(uint32_t round_trip_ms);

// A Hello of another protocol is read as far as its version and rules (what every version's
// Hello begins with), whatever follows them.
struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string game_version;
  uint16_t rules = 0;
  uint64_t token = 0;  // the token of an earlier Welcome, to come back; 0 for a new machine
};

struct Welcome {
  uint8_t machine = 0;
  uint64_t token = 0;
};

struct Refuse {
  std::string reason;
};

struct Lobby {
  uint32_t revision = 0;
  int16_t armoursetting = 0;
  int16_t reloadtime = 0;
  PerSlot<uint8_t> drivers{};
  std::array<Mark, kMaxMachines> marks{};
};

struct Take {
  uint8_t slot = 0;
  bool take = true;
};

// A sealed frame: every slot's requests, and the slots whose driver went away at it.
struct SealedFrame {
  PerSlot<uint8_t> masks{};
  uint8_t cleared = 0;  // bit s - 1: slot s

  bool operator==(const SealedFrame&) const = default;
};

struct Start {
  BattleStart start;
  PerSlot<uint8_t> drivers{};
  uint32_t first_frame = 1;  // the frame the battle's step begins with (later when coming back)
  uint32_t number = 1;       // the battle's number in the session, counting from 1
};

struct Input {
  uint32_t sealed_ack = 0;    // the last sealed frame this machine holds, all before it too
  uint32_t clock_micros = 0;  // this machine's clock as it sent this (its low 32 bits)
  uint32_t first = 0;         // the frame of masks[0]
  uint8_t slots = 0;          // bit s - 1: the slots the masks are for, in slot order
  std::vector<std::vector<uint8_t>> masks;  // per frame, per slot in `slots`
  uint32_t digest_frame = 0;                // 0: no digest in this message
  uint64_t digest = 0;
};

struct Relay {
  uint32_t frame = 0;
  uint8_t slot = 0;
  uint8_t mask = 0;
};

struct Frames {
  uint32_t first = 0;  // the frame of sealed[0]; with no frames, the next frame to be sealed
  std::vector<SealedFrame> sealed;
  std::vector<Relay> relays;
  uint32_t host_frame = 0;         // the frame the host was at as it sent this
  uint32_t host_frame_micros = 0;  // how far into that frame
  uint32_t echo_micros = 0;        // the joiner's clock from its last Input
  uint32_t held_micros = 0;        // how long the host held that Input before answering
  uint32_t end_frame = 0;          // the frame that decided the battle on the host; 0: none yet
  uint64_t end_digest = 0;         // the digest of the battle after it
};

struct Desync {
  uint32_t frame = 0;
  uint8_t machine = 0;
};

struct Snapshot {
  uint32_t frame = 0;  // the value is the battle after this many frames
  SealedFrame last;    // the frame sealed last, which the next one is told against
  std::string value;   // the value, packed (net/snapshot.h)
};

struct Message {
  Type type = Type::Bye;
  uint32_t session = 0;
  uint8_t battle = 0;  // for the kinds OfABattle: BattleTag of the battle's number
  Hello hello;
  Welcome welcome;
  Refuse refuse;
  Lobby lobby;
  Take take;
  Start start;
  Input input;
  Frames frames;
  Desync desync;
  Snapshot snapshot;
};

std::string Encode(const Message& m);
// Reads a message; nothing, with the reason, when the bytes are not a whole, well-formed one.
std::optional<Message> Decode(const std::string& bytes, std::string& why);

}  // namespace veltrach::net
