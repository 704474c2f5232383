// Feeds arbitrary bytes to the rendezvous service and its clients, as anyone on the internet
// might: the reader must refuse with a reason or read what writes back as itself, and the
// service and the clients must never crash, answer with more than they were sent, outgrow their
// caps or move where they may not.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = testing_support::CheckRendezvousDatagram(
      std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "rendezvous datagram: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
