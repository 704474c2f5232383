// Feeds arbitrary bytes to the settings file's parser: it must never crash, and what it accepts
// must be in range and survive a save and a read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      testing_support::CheckSettingsParse(std::string(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "settings parse: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
