// veltrach-rendezvous's command line, and the TURN secret's file it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rendezvous/service.h"

namespace veltrach::rendezvous {

struct Options {
  bool help = false;
  bool version = false;
  std::string listen_host = "0.0.0.0";  // numbers, or a name; IPv6 without brackets
  uint16_t listen_port = kRendezvousPort;
  std::string secret_file;  // empty: none named
  Config config;
};

// Reads the arguments (without the program's name). Anything not understood is refused with the
// reason in `error`, naming the argument.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// "HOST[:PORT]", "[IPV6]:PORT" or a bare IPv6 address, with `port` left as it is when none is
// given. False with the reason when it cannot be an address.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port, std::string& error);

std::string Usage();

// Reads a secret from `path`: a regular file of at most 4 KB, without its trailing line end.
// `warning` is set when others than its owner may read it.
bool ReadSecretFile(const std::string& path, std::string& secret, std::string& warning,
                    std::string& error);

}  // namespace veltrach::rendezvous
