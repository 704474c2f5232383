// Online games on the simulated network: a host and some joiners, each a Session on a machine of
// its own with a clock of its own, people who change what they ask for now and then, and the
// figures the online goals are measured by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/session.h"
#include "toolkit/headless/sim_network.h"

namespace testing_support {

struct LanMachine {
  std::string address;
  std::unique_ptr<tk::Transport> transport;
  std::unique_ptr<veltrach::net::Session> session;
  int64_t clock_offset = 0;          // this machine's clock against the network's
  std::vector<std::string> log;      // what the session logged
  uint64_t battle_began = 0;         // the network's time when its battle began
  uint64_t bytes_sent_at_start = 0;  // its counts then, for the rates
  uint64_t bytes_received_at_start = 0;
  uint64_t Now(uint64_t network_now) const {
    return static_cast<uint64_t>(static_cast<int64_t>(network_now) + clock_offset);
  }
};

class Lan {
 public:
  explicit Lan(uint64_t seed = 1);
  // The host and `joiners` more, each link as given (index 0 the host's); each joiner takes one
  // slot (slots 2, 3, ...), the host's person slot 1, the computer the rest.
  void SetUp(int joiners, const std::vector<headless::LinkConditions>& links, int16_t armour = 40,
             int16_t reload = 200);
  // Starts the battle and runs it for `seconds` of the network's time (or until it is over),
  // people changing their requests about `changes_per_second` times a second.
  void Play(double seconds, double changes_per_second = 4.0);
  // Runs the network and every machine for `ms`.
  void Run(uint64_t ms);
  // How often people change their requests from now on (0: they keep them).
  void SetChanges(double per_second) { changes_per_second_ = per_second; }

  LanMachine& machine(int i) { return machines_[static_cast<size_t>(i)]; }
  int count() const { return static_cast<int>(machines_.size()); }
  headless::SimNetwork& network() { return net_; }
  veltrach::net::Session& session(int i) { return *machine(i).session; }

  // Frames sealed by every machine, and where their digests differ over all of them (by frame:
  // a machine that came back from a snapshot is compared from there).
  uint32_t CommonFrames();
  std::string Disagreement();
  // Bytes a second a machine sent and received since its battle began.
  double UpRate(int i);
  double DownRate(int i);
  // The depth of the rollbacks of a machine at a fraction of them (0.99: the 99th percentile).
  uint32_t RollbackDepthAt(int i, double fraction);

 private:
  headless::SimNetwork net_;
  std::vector<LanMachine> machines_;
  uint64_t random_;
  double changes_per_second_ = 4.0;
};

}  // namespace testing_support
