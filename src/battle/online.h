// This machine's online game: the network transport, the session on it (net/session.h), and the
// people of this machine who drive its slots. The online window sets it up and shows the lobby;
// the online battle window plays its battles; a battle's sealed frames are kept as a replay like
// any other battle's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "battle/replay.h"
#include "net/session.h"
#include "sim/battle.h"

namespace veltrach {

// Hosts a game on `port` (0: the usual one), which becomes the port taken; false with the reason.
bool HostOnline(uint16_t& port, std::string& error);
// Asks the host at `address`:`port` to let this machine in; false with the reason.
bool JoinOnline(const std::string& address, uint16_t port, std::string& error);
// Leaves the online game, telling the others.
void LeaveOnline();
// The session of the online game, or null when there is none.
net::Session* Online();
// Reads and answers what has arrived, and steps what is due: the online windows call it often.
void PollOnline();
// The clock the online game runs on, in microseconds.
uint64_t OnlineNow();

// This machine's addresses, as people would type them to join it ("192.168.1.20, 10.0.0.5").
std::string MachineAddresses();

// The requests this machine's people hold now for the slots it drives: its first slot on the
// arrow keys and Enter, its second on W, A, S, D and Space, further ones on its pads in number
// order. `keys` holds which of the game's key codes are down.
PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]);

// The replay of a battle from its start and its sealed frames, as every machine of it keeps.
Replay ReplayOfSealed(const BattleStart& start, const std::vector<net::SealedFrame>& sealed,
                      uint32_t first_frame);

}  // namespace veltrach
