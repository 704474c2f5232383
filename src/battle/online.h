// This machine's online game: the network transport and the session on it (net/session.h), one
// of each for the whole program while a game is hosted or joined, and a host's request to its
// home router for the port. The online window sets it up and shows the lobby; the online battle
// window plays its battles.
#pragma once

#include <cstdint>
#include <string>

#include "net/session.h"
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
// Waits up to `micros` for the network: back sooner when a message comes.
void WaitOnline(uint64_t micros);
// What this machine's router said when a host here asked it to open the port, as the latest
// poll heard it; null when nobody asked (no game, or a game joined).
const tk::PortMapping* OnlineRouter();
// What the host's lobby says about being joined from the internet, from the router's answer
// ("Others join at 203.0.113.7:6667 from the internet."); empty for a game joined.
std::string WhereOthersJoin();

}  // namespace veltrach
