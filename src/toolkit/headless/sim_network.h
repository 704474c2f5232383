// A simulated network on a virtual clock, for tests: machines by address, each with a link of
// its own to the others (a delay, jitter, loss, reordering and duplication, drawn from a seeded
// generator, or the link down altogether), and transports that behave as the game's ENet one
// does: reliable messages arrive once and in order however often they are lost on the way,
// unreliable ones may be lost, late, out of order or doubled. Nothing moves until the test moves
// the clock. The addresses ("10.0.0.1" and so on) only name machines inside this process: no
// socket is opened and nothing reaches a real network.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/net.h"

namespace headless {

// How a machine's link behaves, for what it sends and what it receives. A message between two
// machines meets both links: their delays add up, and either may lose it.
struct LinkConditions {
  uint32_t delay_ms = 1;   // one way
  uint32_t jitter_ms = 0;  // more delay, 0..jitter_ms, drawn for each message
  double loss = 0.0;       // the chance a message is lost (a reliable one is sent again)
  double reorder = 0.0;    // the chance an unreliable message is held back 1..50 ms more
  double duplicate = 0.0;  // the chance an unreliable message arrives twice
  bool down = false;       // nothing gets through
};

class SimNetwork {
 public:
  explicit SimNetwork(uint64_t seed = 1);
  ~SimNetwork();
  SimNetwork(const SimNetwork&) = delete;
  SimNetwork& operator=(const SimNetwork&) = delete;

  // The virtual clock, in microseconds. Messages arrive once it has passed their time.
  uint64_t NowMicros() const;
  void AdvanceTo(uint64_t micros);

  // The transport of the machine at `address`; a machine may have one at a time. The network
  // must outlive it.
  std::unique_ptr<tk::Transport> Machine(const std::string& address);
  // A machine's link (every machine starts with the default: 1 ms, nothing lost).
  void SetLink(const std::string& address, const LinkConditions& link);
  const LinkConditions& Link(const std::string& address) const;

  // Each message is counted with this much beside its own bytes, for the UDP, IP and ENet
  // headers it would carry on a real network.
  static constexpr uint64_t kOverheadBytes = 40;
  // A connection that gets no answer gives up after this long, as ENet's does.
  static constexpr uint64_t kConnectTimeoutMicros = 5'000'000;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The network the headless backend's platform::CreateTransport hands machines of, each at an
// address of its own ("10.0.0.1" for the first since the last reset, and so on). Its clock is
// the backend's virtual one: every call of one of its transports first brings it up to that.
SimNetwork& DefaultNetwork();
// A machine on the default network whose transport keeps its clock with the backend's, as the
// program's own does: for a test's other machines.
std::unique_ptr<tk::Transport> ClockedMachine(const std::string& address);
// A fresh default network (for the backend's Reset, whose clock starts again at 0). Transports
// of the old one stay safe to call, but reach no one.
void ResetDefaultNetwork();
// The transport platform::CreateTransport hands out: the next machine of the default network.
std::unique_ptr<tk::Transport> NextDefaultMachine();

}  // namespace headless
