// Asking the home router to open a UDP port to this machine, so that others on the internet can
// reach a game hosted here: UPnP-IGD or NAT-PMP, whichever the router speaks. The real backend
// asks from a thread of its own, since finding a router takes a second or two; the game polls
// for the answer. The mapping is leased for a bounded time, renewed while it is kept, and
// removed when it is let go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tk {

struct PortMapping {
  enum class State {
    Asking,   // looking for the router, or waiting for its answer
    Mapped,   // others reach this machine at address:port
    Refused,  // see why
  };
  State state = State::Asking;
  std::string address;  // Mapped: the router's own address on the internet
  uint16_t port = 0;    // Mapped: the port there, most often the one asked for
  std::string how;      // Mapped: "UPnP" or "NAT-PMP"
  // Refused: why, in a few words ("no router answered", "the router refused: ...").
  std::string why;
  bool no_router = false;  // Refused because nothing answered at all
};

class PortMap {
 public:
  // Removes the mapping from the router, waiting a few seconds at most for it to answer.
  virtual ~PortMap() = default;
  // How the asking stands now; never waits.
  virtual PortMapping Poll() = 0;
};

// How long a mapping is asked for: a game that ends without letting it go (a crash, a machine
// switched off) leaves the port open no longer than this. It is renewed at half of it.
constexpr uint32_t kPortMapLeaseSeconds = 1200;

// Whether a router that calls `address` its own stands behind another router (a provider's):
// a private address, or the providers' shared space 100.64.0.0/10. A port it opens is then
// still closed to the internet.
bool BehindAnotherRouter(const std::string& address);
// Turns a mapping on such a router into a refusal that says so; true when it did. The backend
// then removes the mapping again.
bool RefuseBehindAnotherRouter(PortMapping& mapping);

namespace platform {

// Starts asking the router for UDP `port` (the same port outside, where the router agrees), for
// `lease_seconds` at a time.
std::unique_ptr<PortMap> AskRouterForPort(uint16_t port, uint32_t lease_seconds);

}  // namespace platform
}  // namespace tk
