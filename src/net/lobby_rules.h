// The lobby's rules over the slots and settings, as the host applies them to what it and the
// joiners ask: who may take which slot, who may hand a slot to the computer or nobody, when a
// battle may begin and what it begins from. Plain functions over the lobby, with no network.
#pragma once

#include <cstdint>

#include "net/protocol.h"

namespace veltrach::net {

// The host's lobby before anyone joins: its person in slot 1, the computer in the others.
Lobby FirstLobby(int16_t armoursetting, int16_t reloadtime);

// A machine takes a free slot (the computer's or nobody's) for a person of its own, or gives
// one of its own back to the computer. True when the lobby changed.
bool TakeSlot(Lobby& lobby, int machine, int slot, bool take);
// The host's say over a slot: the computer, nobody, or its own person; a joiner's person keeps
// the slot. True when the lobby changed.
bool SetDriver(Lobby& lobby, int slot, uint8_t driver);
// Settings the battle can be played with (each at least 1). True when the lobby changed.
bool SetSettings(Lobby& lobby, int16_t armoursetting, int16_t reloadtime);
// A machine that left: its people's slots go to the computer.
void GiveUpSlots(Lobby& lobby, int machine);
// Whether a battle may begin: at least two tanks.
bool CanStart(const Lobby& lobby);

// The slots a machine's people drive, as bits s - 1 for slot s.
uint8_t SlotsOf(const PerSlot<uint8_t>& drivers, int machine);
// The battle the lobby sets up, its generator seeded with `seed`.
Start StartFrom(const Lobby& lobby, uint64_t seed);

}  // namespace veltrach::net
