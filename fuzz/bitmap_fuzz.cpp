// Feeds arbitrary bytes to the bitmap loader and copies whatever it gives onto a battle-sized
// surface, plain and colour-keyed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = testing_support::CheckBitmapLoad(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "bitmap load: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
