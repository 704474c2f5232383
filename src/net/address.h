// A host's address as a person types it, in the online window or after --join, and a port to
// host on. What is wrong with one is said with the text quoted whole, as it was typed.
#pragma once

#include <cstdint>
#include <string>

namespace veltrach::net {

// "ADDRESS[:PORT]": a name or IPv4 numbers, then a port 1..65535 (kDefaultPort when none is
// given). False with what is wrong with it.
bool ParseHostAddress(const std::string& text, std::string& address, uint16_t& port,
                      std::string& error);
// A port to host on, 1..65535. False with what is wrong with it.
bool ParsePort(const std::string& text, uint16_t& port, std::string& error);

}  // namespace veltrach::net
