// Where this build put what the tests read: the drawn pictures, the made sounds, the rendezvous
// service's program and the source tree. One small file holds the paths, so that no test file's
// compile line names the build folder and a compiler cache can share compiled tests between
// clones and worktrees.
#pragma once

#include <string>

namespace testing_support {

std::string PicsDir();
std::string SoundsDir();
std::string SourceDir();
std::string RendezvousProgram();

}  // namespace testing_support
