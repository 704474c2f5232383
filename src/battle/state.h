// The battle state: the settings, the eight slots, the shell pool and the scalars of play. There
// is exactly one, `game`, zero at program start, read and written directly by every part of the
// game from the one user-interface thread.
#pragma once

#include <array>
#include <cstdint>

namespace veltrach {

constexpr int kSlots = 8;         // slots are numbered 1..8; index 0 of each table is unused
constexpr int kHeadings = 36;     // headings 1..36, 0 for no living tank
constexpr int kShellPool = 1501;  // shell places 0..1500
constexpr int16_t kMaxShells = 1500;

// Who drives a slot: the values of `playertype`.
constexpr int16_t kNobody = 0;
constexpr int16_t kComputer = 1;
constexpr int16_t kPerson = 2;

template <typename T>
using PerSlot = std::array<T, kSlots + 1>;
template <typename T>
using PerShell = std::array<T, kShellPool>;

struct BattleState {
  // Settings (dxinfo.dat, the options window).
  int16_t armoursetting = 0;
  int16_t reloadtime = 0;
  uint8_t moderatespeed = 0;  // 0 while "ON" is selected, 1 while "OFF" is
  uint8_t soundsetting = 0;   // sound: 0 while "ON" is selected, 1 while "OFF" is

  // Scalars of play.
  int16_t maxshells = 0;
  uint8_t gamestarted = 0;
  int32_t idlecount = 0;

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

  // The shell pool; a place is free while its heading is 0.
  PerShell<int16_t> shellheading{};
  PerShell<int16_t> shellspeed{};
  PerShell<float> shellx{}, shelly{};
  PerShell<int16_t> shellowner{};
};

extern BattleState game;

// Start positions of the slots' tanks, top row 1, 5, 6, 2 and bottom row 3, 7, 8, 4.
constexpr PerSlot<float> kStartX{0, 200, 600, 201, 601, 300, 500, 301, 501};
constexpr PerSlot<float> kStartY{0, 100, 101, 500, 501, 100, 101, 500, 501};

}  // namespace veltrach
