// This machine's online game: the network transport and the session on it (net/session.h), one
// of each for the whole program while a game is hosted or joined. The online window sets it up
// and shows the lobby; the online battle window plays its battles.
#pragma once

#include <cstdint>
#include <string>

#include "net/session.h"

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
// Waits up to `micros` for the network: back sooner when a message comes.
void WaitOnline(uint64_t micros);

}  // namespace veltrach
