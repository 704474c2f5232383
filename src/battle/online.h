// This machine's online game: the network transport, the session on it (net/session.h), and the
// people of this machine who drive its slots. The online window sets it up and shows the lobby;
// the online battle window plays its battles; a battle's sealed frames are kept as a replay like
// any other battle's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "battle/replay.h"
#include "net/session.h"
#include "sim/battle.h"
#include "toolkit/portmap.h"

namespace veltrach {

// Hosts a game on `port` (0: the usual one), which becomes the port taken; false with the reason.
// The router is asked to open the port for `router_lease_seconds` at a time.
bool HostOnline(uint16_t& port, std::string& error,
                uint32_t router_lease_seconds = tk::kPortMapLeaseSeconds);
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
// What this machine's router said when a host here asked it to open the port, as the latest
// poll heard it; null when nobody asked (no game, or a game joined).
const tk::PortMapping* OnlineRouter();
// What the host's lobby says about being joined from the internet, from the router's answer
// ("Others join at 203.0.113.7:6667 from the internet."); empty for a game joined.
std::string WhereOthersJoin();

// "ADDRESS[:PORT]" as typed to join a host: a name or IPv4 numbers, then a port 1..65535 (the
// usual one when none is given). False with what is wrong with it.
bool ParseHostAddress(const std::string& text, std::string& address, uint16_t& port,
                      std::string& error);
// A port to host on, 1..65535. False with what is wrong with it.
bool ParsePort(const std::string& text, uint16_t& port, std::string& error);

// This machine's addresses, as people would type them to join it ("192.168.1.20, 10.0.0.5").
std::string MachineAddresses();

// The requests this machine's people hold now for the slots it drives, in slot order: the n-th
// on pad n, the first also on the arrow keys and Enter, the second also on W, A, S, D and Space.
// `keys` holds which of the game's key codes are down.
PerSlot<uint8_t> LocalRequests(uint8_t my_slots, const bool (&keys)[256]);
// The pad that drives `slot` here, 0 for a slot of another machine.
int PadOfSlot(uint8_t my_slots, int slot);
// The pads of this machine's tanks shake when those tanks are hit.
void RumbleForHits(std::span<const Effect> effects, uint8_t my_slots);

// The replay of a battle from its start and its sealed frames, as every machine of it keeps.
Replay ReplayOfSealed(const BattleStart& start, const std::vector<net::SealedFrame>& sealed,
                      uint32_t first_frame);

}  // namespace veltrach
