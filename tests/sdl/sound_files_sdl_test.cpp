// The sound files as the real backend loads them: read by the toolkit, decoded by SDL2_mixer
// through the backend's LoadSound, on SDL's dummy audio driver so that no sound card is needed
// or heard.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_paths.h"
#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/sound.h"

namespace {

class SdlSoundFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override {
    tk::sdl::CloseAudio();
    tk::ResetSound();
  }
};

TEST_F(SdlSoundFilesTest, EverySoundLoadsAtItsLength) {
  ::testing::internal::CaptureStderr();
  tk::OpenSound(testing_support::SoundsDir() + "/");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(tk::SoundReady());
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

// A file that begins as a WAV file should and is no sound at all: the mixer's own reason is
// given, and that sound alone stays silent.
TEST_F(SdlSoundFilesTest, AFileTheMixerCannotDecodeSilencesOnlyItself) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "veltrach-sounds-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  folder += "/";
  for (const auto& info : tk::kSounds) {
    fs::copy_file(testing_support::SoundsDir() + "/" + info.file, folder + info.file);
  }
  std::ofstream(folder + "hit.wav", std::ios::binary | std::ios::trunc)
      << std::string("RIFF\x24\0\0\0WAVEjunk\x04\0\0\0\1\2\3\4", 24);
  ::testing::internal::CaptureStderr();
  tk::OpenSound(folder);
  const std::string err = ::testing::internal::GetCapturedStderr();
  fs::remove_all(folder);
  EXPECT_EQ(err.rfind("veltrach: the sound " + folder + "hit.wav cannot be played (", 0), 0U)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  ASSERT_TRUE(tk::SoundReady());
  int rate = 0;
  int channels = 0;
  EXPECT_EQ(tk::sdl::LoadedSoundFrames(tk::Sound::Hit, rate, channels), 0);
  EXPECT_EQ(tk::sdl::LoadedSoundFrames(tk::Sound::Shot, rate, channels),
            tk::InfoOf(tk::Sound::Shot).frames);
  // The silent one is never started; the others are.
  tk::platform::StartVoice(0, tk::Sound::Hit, 0.0F, 1);
  tk::platform::StartVoice(1, tk::Sound::Shot, 0.0F, 1);
  tk::platform::StopVoice(1);
}

TEST_F(SdlSoundFilesTest, NoSuchDriverFailsWithTheReasonAndNothingOnStandardError) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  std::string error;
  EXPECT_FALSE(tk::platform::OpenAudio(tk::kChannels, error));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(error.empty());
  int rate = 0;
  int channels = 0;
  EXPECT_EQ(tk::sdl::LoadedSoundFrames(tk::Sound::Shot, rate, channels), 0);
  // Voices on a closed device do nothing.
  tk::platform::StartVoice(0, tk::Sound::Shot, 0.0F, 1);
  tk::platform::StopVoice(0);
}

}  // namespace
