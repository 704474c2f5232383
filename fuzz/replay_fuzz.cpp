// Feeds arbitrary bytes to the replay reader: as a file, as a file whose check agrees, and as the
// inputs of a battle. It must never crash or hang, refuse only with a reason, and whatever it
// accepts must play the same every time.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      testing_support::CheckReplayRead(std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "replay read: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
