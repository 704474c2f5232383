// The sound files as the real backend loads them: SDL2_mixer's Mix_LoadWAV through the backend's
// OpenAudio, on SDL's dummy audio driver so that no sound card is needed or heard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "build_paths.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/sound.h"

namespace {

class SdlSoundFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { tk::sdl::CloseAudio(); }
};

TEST_F(SdlSoundFilesTest, EverySoundLoadsAtItsLength) {
  std::string error;
  ASSERT_TRUE(tk::platform::OpenAudio(testing_support::SoundsDir() + "/", tk::kChannels, error))
      << error;
  for (const auto& info : tk::kSounds) {
    SCOPED_TRACE(info.file);
    int rate = 0;
    int channels = 0;
    const int frames = tk::sdl::LoadedSoundFrames(
        static_cast<tk::Sound>(&info - tk::kSounds.data()), rate, channels);
    // The device is opened at the files' own rate, in stereo for panning.
    EXPECT_EQ(rate, tk::kSoundRate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frames, info.frames);
  }
  // Starting and stopping voices on every channel works with the device open.
  for (int c = 0; c < tk::kChannels; ++c) {
    tk::platform::StartVoice(c, tk::Sound::Shot, -1.0F + 0.25F * static_cast<float>(c), c);
  }
  for (int c = 0; c < tk::kChannels; ++c) tk::platform::StopVoice(c);
}

TEST_F(SdlSoundFilesTest, AMissingFileIsNamedAndNothingStaysOpen) {
  std::string error;
  EXPECT_FALSE(tk::platform::OpenAudio("/nonexistent/sounds/", tk::kChannels, error));
  EXPECT_NE(error.find("/nonexistent/sounds/shot.wav"), std::string::npos) << error;
  int rate = 0;
  int channels = 0;
  EXPECT_EQ(tk::sdl::LoadedSoundFrames(tk::Sound::Shot, rate, channels), 0);
  // Voices on a closed device do nothing.
  tk::platform::StartVoice(0, tk::Sound::Shot, 0.0F, 1);
  tk::platform::StopVoice(0);
}

TEST_F(SdlSoundFilesTest, NoSuchDriverFailsWithTheReasonAndNothingOnStandardError) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  std::string error;
  EXPECT_FALSE(tk::platform::OpenAudio(testing_support::SoundsDir() + "/", tk::kChannels, error));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
