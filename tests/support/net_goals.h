// The online goals as test cases: 2 or 8 machines, each joiner's round trip to the host, jitter
// and loss, with 10 % of messages reordered and 5 % doubled. Every case must end with every
// machine agreeing on every sealed frame, no false desync, no stall up to 150 ms, rollbacks of at
// most 8 frames at 150 ms with up to 2 % loss (99th percentile) and never more than 15, and
// within the bandwidth a machine may use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct NetCase {
  std::string name;
  int machines;
  uint32_t round_trip_ms;
  uint32_t jitter_ms;
  uint32_t loss_percent;
};

// The table's cases for a number of machines and the round trips given.
std::vector<NetCase> NetCases(int machines, std::vector<uint32_t> round_trips);

// Plays the case and checks every goal; failures name the figure and the machine.
void CheckNetGoals(const NetCase& c);

}  // namespace testing_support
