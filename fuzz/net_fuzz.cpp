// Feeds arbitrary bytes to the online game's message reader, as any machine on the network
// might: it must never crash or hang, refuse only with a reason, and what it reads must write
// back as itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      testing_support::CheckNetMessage(std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "net message: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
