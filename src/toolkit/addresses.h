// This machine's network addresses, as a person would type them to reach it.
#pragma once

#include <string>
#include <vector>

namespace tk {

// The IPv4 addresses of this machine's interfaces that are up, loopback last (so that on a
// machine with a network the first is one others can reach); none when it cannot tell.
std::vector<std::string> MachineAddresses();

}  // namespace tk
