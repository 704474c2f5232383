// Replays the fuzzers' committed inputs, and every crash they ever found, through the same checks
// the fuzzers make, so a fixed crash stays fixed in the ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.h"
#include "support/fuzz_checks.h"

namespace {

namespace fs = std::filesystem;

// Gathers every file from fuzz/corpus/<target> and fuzz/regressions/<target> under the source
// folder. A missing folder is skipped, so the minimum counts below are what catch a missing
// corpus.
std::vector<fs::path> Inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* dir : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(testing_support::SourceDir()) / "fuzz" / dir / target;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  }
  return files;
}

// Binary mode keeps every byte, including "\r" and "\0", as the checks receive it.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FuzzCorpusTest, SettingsInputsParseSoundly) {
  const auto files = Inputs("settings");
  ASSERT_GE(files.size(), 5U) << "the seed corpus is missing";
  for (const auto& file : files) {
    // Each check returns "" when the input passes and a description otherwise, and the file name
    // is added to any failure.
    EXPECT_EQ(testing_support::CheckSettingsParse(Bytes(file)), "") << file;
  }
}

TEST(FuzzCorpusTest, BitmapInputsLoadAndCopySoundly) {
  const auto files = Inputs("bitmap");
  ASSERT_GE(files.size(), 10U) << "the seed corpus is missing";
  for (const auto& file : files) {
    const std::string bytes = Bytes(file);
    bool loaded = false;
    EXPECT_EQ(testing_support::CheckBitmapLoad(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), &loaded),
              "")
        << file;
    // The seeds are good bitmaps of every kind the reader knows; only found crashes may be bad.
    if (file.parent_path().parent_path().filename() == "corpus") {
      // file is <dir>/<target>/<name>, so its grandparent's name tells seeds in corpus from inputs
      // in regressions. Regressions may fail to load, provided the check itself passes.
      EXPECT_TRUE(loaded) << file;
    }
  }
}

TEST(FuzzCorpusTest, ReplayInputsReadSoundly) {
  const auto files = Inputs("replay");
  ASSERT_GE(files.size(), 4U) << "the seed corpus is missing";
  for (const auto& file : files) {
    EXPECT_EQ(testing_support::CheckReplayRead(Bytes(file)), "") << file;
  }
}

TEST(FuzzCorpusTest, RendezvousDatagramsAreTakenSoundly) {
  const auto files = Inputs("rendezvous");
  ASSERT_GE(files.size(), 16U) << "the seed corpus is missing";
  for (const auto& file : files) {
    EXPECT_EQ(testing_support::CheckRendezvousDatagram(Bytes(file)), "") << file;
  }
}

TEST(FuzzCorpusTest, NetMessagesReadSoundly) {
  const auto files = Inputs("net");
  ASSERT_GE(files.size(), 11U) << "the seed corpus is missing";
  for (const auto& file : files) {
    EXPECT_EQ(testing_support::CheckNetMessage(Bytes(file)), "") << file;
  }
}

}  // namespace
