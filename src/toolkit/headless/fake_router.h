// The home router of the test backend's machine, as the program's requests for a port meet it:
// none at all, one that opens the port, or one that refuses, each answering after a while of the
// virtual clock. Its mappings are kept with their leases, so a test sees them renewed and gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

struct FakeRouter {
  enum class Kind { None, Opens, Refuses };
  Kind kind = Kind::None;
  // Its own address (Opens): on the internet, or a private one behind a provider's router.
  std::string address = "203.0.113.7";
  uint16_t outside_port = 0;  // the port it opens outside; 0: the one asked for
  std::string refusal = "ConflictInMappingEntry";  // Refuses: what it says
  uint64_t answer_ms = 300;                        // how long it takes to answer
};
// The router from now on (a Reset brings back none).
void SetRouter(const FakeRouter& router);

// A port the router keeps open now.
struct FakeMapping {
  uint16_t port = 0;          // the machine's port
  uint16_t outside_port = 0;  // the router's
  uint64_t until_ms = 0;      // the end of its lease on the virtual clock
  int renewals = 0;
};
std::vector<FakeMapping> RouterMappings();
// Mappings asked for since the Reset, removed ones included.
int RouterRequests();

// For the backend's Reset.
void ResetRouter();

}  // namespace headless
