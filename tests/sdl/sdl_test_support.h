// What the tests that drive SDL itself share: SDL's video on its dummy driver, and SDL's own
// virtual game controller plugged in as a pad.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolkit/sdl/sdl_backend.h"

namespace sdl_test {

// A suite that opens the real backend with no display at all.
class DummyVideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(tk::sdl::Init(error)) << error;
  }
  static void TearDownTestSuite() { tk::sdl::Shutdown(); }
};

}  // namespace sdl_test
