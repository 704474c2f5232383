/*
 * Returns the folder and program paths that the build compiled in as macros, one function each.
 */
#include "build_paths.h"

namespace testing_support {

std::string PicsDir() {
  return VELTRACH_PICS_DIR;
}
std::string SoundsDir() {
  return VELTRACH_SOUNDS_DIR;
}
std::string SourceDir() {
  return VELTRACH_SOURCE_DIR;
}
std::string RendezvousProgram() {
  return VELTRACH_RENDEZVOUS_PROGRAM;
}

}  // namespace testing_support
