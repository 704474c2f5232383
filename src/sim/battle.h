// The battle as one value: the settings it plays with, the slots' set-up, the eight tanks, the
// shell pool, the generator, the rule timers' deadlines, the frame number and the outcome.
// Everything that decides how a battle goes is in here and nothing else is: it is copied with
// memcpy, kept to step again after a rollback, digested to compare two machines, and rebuilt
// from a replay's start. The rules (sim/) read and write nothing but such a value and the
// frame's input. A member added here goes into its struct's list in sim/members.h as well, with
// the values it may hold; the build stops until it does.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace veltrach {

constexpr int kSlots = 8;         // slots are numbered 1..8; index 0 of each table is unused
constexpr int kHeadings = 36;     // headings 1..36, 0 for no living tank
constexpr int kShellPool = 1501;  // shell places 0..1500
constexpr int16_t kMaxShells = 1500;
// The field is the whole 800 x 600 screen; a shell beyond it is gone.
constexpr int16_t kFieldWidth = 800;
constexpr int16_t kFieldHeight = 600;

// Who drives a slot: the values of `playertype`.
constexpr int16_t kNobody = 0;
constexpr int16_t kComputer = 1;
constexpr int16_t kPerson = 2;

template <typename T>
using PerSlot = std::array<T, kSlots + 1>;
template <typename T>
using PerShell = std::array<T, kShellPool>;

// The generator's state when the program starts.
constexpr uint64_t kRndStartState = 0x853c49e6748fea9bULL;

// The battle's random source (sim/random.h): a PCG32 state, and numbers a test queued to come
// out first.
struct Rng {
  static constexpr int kQueue = 16;
  uint64_t state = kRndStartState;
  std::array<float, kQueue> queue{};
  uint8_t queued = 0;  // how many of `queue` are still to come
  uint8_t next = 0;    // where the next queued number is
};

// A rule timer on the battle clock: it falls due at `due` (in thirds of a millisecond from the
// battle window's opening) and then every `interval` milliseconds while enabled, missed ticks
// collapsing into one, as the toolkit's window timers do. A local battle's window timers tick on
// real time and these only follow them; on the battle clock (online play) the ticks are derived
// from these (sim/input.h).
struct RuleTimer {
  int64_t due = 0;
  int32_t interval = 0;
  uint8_t enabled = 0;
};

struct RuleTimers {
  RuleTimer turn;                              // 35 ms: turning by the turn requests
  RuleTimer start;                             // 3000 ms once: the end of the start delay
  RuleTimer target;                            // 3000 ms: new targets for the computer
  std::array<RuleTimer, kSlots + 1> reload{};  // each slot's gun, once per shot
};

// How a battle stands.
enum class Outcome : uint8_t {
  Playing = 0,
  Decided = 1,  // at most one tank is left: `survivor` names it, 0 for a draw
  Fault = 2,    // a value the rules cannot hold: `fault` says which (sim/step.h)
};

struct BattleState {
  // Settings the battle plays with (dxinfo.dat, the options window).
  int16_t armoursetting = 0;
  int16_t reloadtime = 0;
  int16_t maxshells = 0;

  // Scalars of play.
  uint8_t gamestarted = 0;
  Outcome outcome = Outcome::Playing;
  uint8_t survivor = 0;
  uint8_t fault = 0;
  // Frames stepped in this battle.
  uint32_t frame = 0;

  // Per slot.
  PerSlot<int16_t> playertype{};  // kPerson, kComputer or kNobody
  PerSlot<int16_t> heading{};
  PerSlot<float> tankx{}, tanky{};
  PerSlot<float> lastx{}, lasty{};
  PerSlot<float> speed{};
  PerSlot<float> knockback{};
  PerSlot<int16_t> armour{};
  PerSlot<uint8_t> loaded{};
  PerSlot<int16_t> target{};
  PerSlot<uint8_t> keyleft{}, keyright{}, keyforward{}, keyreverse{}, keyfire{};
  // The game pad (1..8) a person drives the slot with, 0 for none; only with `playertype` 2.
  PerSlot<int16_t> padnumber{};
  // The requests the slot's pad holds down; the turning tick asks for them again, as a held key
  // repeats.
  PerSlot<uint8_t> padheld{};

  // The shell pool; a place is free while its heading is 0.
  PerShell<int16_t> shellheading{};
  PerShell<int16_t> shellspeed{};
  PerShell<float> shellx{}, shelly{};
  PerShell<int16_t> shellowner{};

  Rng rng;
  RuleTimers timers;
};

// A battle is kept, restored and sent as plain bytes.
static_assert(std::is_trivially_copyable_v<BattleState>);

// Start positions of the slots' tanks, top row 1, 5, 6, 2 and bottom row 3, 7, 8, 4.
constexpr PerSlot<float> kStartX{0, 200, 600, 201, 601, 300, 500, 301, 501};
constexpr PerSlot<float> kStartY{0, 100, 101, 500, 501, 100, 101, 500, 501};

}  // namespace veltrach
