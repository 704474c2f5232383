/*
 * Rules for the online lobby: who drives each slot, and the armour and reload settings. A slot's
 * driver is kDriverNobody, kDriverComputer, or kPersonOf plus the machine whose person drives it.
 * Each change returns whether it changed anything. StartFrom turns the lobby into the battle's
 * start.
 */
#include "net/lobby_rules.h"

#include "sim/step.h"

namespace veltrach::net {

Lobby FirstLobby(int16_t armoursetting, int16_t reloadtime) {
  Lobby lobby;
  lobby.armoursetting = armoursetting;
  lobby.reloadtime = reloadtime;
  // Slot 1 starts with the host's person (machine 0) and every later slot with the computer.
  lobby.drivers = {kDriverNobody,   kPersonOf,       kDriverComputer,
                   kDriverComputer, kDriverComputer, kDriverComputer,
                   kDriverComputer, kDriverComputer, kDriverComputer};
  lobby.marks[0] = Mark::Good;
  return lobby;
}

bool TakeSlot(Lobby& lobby, int machine, int slot, bool take) {
  if (slot < 1 || slot > kSlots || machine < 0 || machine >= kMaxMachines) return false;
  uint8_t& driver = lobby.drivers[static_cast<size_t>(slot)];
  const auto mine = static_cast<uint8_t>(kPersonOf + machine);
  // Only a slot no person drives can be taken. Letting go gives the slot to the computer, and only
  // its own machine can let go.
  if (take && driver < kPersonOf) {
    driver = mine;
    return true;
  }
  if (!take && driver == mine) {
    driver = kDriverComputer;
    return true;
  }
  return false;
}

bool SetDriver(Lobby& lobby, int slot, uint8_t driver) {
  // No driver above kPersonOf is accepted, so this sets nobody, the computer or the host's person.
  // A slot held by a joiner's person is refused.
  if (slot < 1 || slot > kSlots || driver > kPersonOf) return false;
  uint8_t& now = lobby.drivers[static_cast<size_t>(slot)];
  if (now > kPersonOf || now == driver) return false;  // a joiner's person keeps the slot
  now = driver;
  return true;
}

bool SetSettings(Lobby& lobby, int16_t armoursetting, int16_t reloadtime) {
  // Values below 1 are refused. The same values again return false, as nothing changed.
  if (armoursetting < 1 || reloadtime < 1) return false;
  if (lobby.armoursetting == armoursetting && lobby.reloadtime == reloadtime) return false;
  lobby.armoursetting = armoursetting;
  lobby.reloadtime = reloadtime;
  return true;
}

void GiveUpSlots(Lobby& lobby, int machine) {
  for (size_t s = 1; s <= kSlots; ++s) {
    if (lobby.drivers[s] == kPersonOf + machine) lobby.drivers[s] = kDriverComputer;
  }
  // The host, machine 0, gives up its slots but its mark is never set Absent.
  if (machine > 0 && machine < kMaxMachines)
    lobby.marks[static_cast<size_t>(machine)] = Mark::Absent;
}

bool CanStart(const Lobby& lobby) {
  int tanks = 0;
  // Any driver but nobody counts, so two computers can start.
  for (size_t s = 1; s <= kSlots; ++s) tanks += lobby.drivers[s] != kDriverNobody;
  return tanks >= 2;
}

uint8_t SlotsOf(const PerSlot<uint8_t>& drivers, int machine) {
  uint8_t slots = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if (drivers[static_cast<size_t>(s)] == kPersonOf + machine) {
      // Slot s is bit s−1: slots 1 and 3 give 0b101, which is 5.
      slots = static_cast<uint8_t>(slots | 1 << (s - 1));
    }
  }
  return slots;
}

Start StartFrom(const Lobby& lobby, uint64_t seed) {
  BattleState b;
  b.armoursetting = lobby.armoursetting;
  b.reloadtime = lobby.reloadtime;
  b.maxshells = kMaxShells;
  for (size_t s = 1; s <= kSlots; ++s) {
    const uint8_t d = lobby.drivers[s];
    // Any driver above the computer is a person, whichever machine it belongs to.
    b.playertype[s] = d == kDriverNobody ? kNobody : d == kDriverComputer ? kComputer : kPerson;
  }
  // The host seeds the battle; no clock enters it.
  b.rng.state = seed;
  Start start;
  start.start = StartOf(b, 0.0F);
  start.drivers = lobby.drivers;
  start.first_frame = 1;
  return start;
}

}  // namespace veltrach::net
