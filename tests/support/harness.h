// Starts the program on the headless backend with a program folder of its own: the built pics/
// and a dxinfo.dat written by the test. Each test begins from a program with no windows and an
// all-zero battle state, as at program start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "battle/game.h"
#include "toolkit/headless/headless.h"

namespace testing_support {

// A fresh temporary program folder with pics/ linked to the built bitmaps.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  const std::string& path() const { return path_; }  // ends in '/'
  void WriteFile(const std::string& name, const std::string& content) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;
  // Replaces pics/ by a copy in which `missing` is absent, to test a missing bitmap.
  void CopyPicsWithout(const std::string& missing) const;

 private:
  std::string path_;
};

// Resets the backend and the whole program state, display and surfaces included, as at program
// start.
void ResetProgram();

// Applies what the battle window's handlers have added to the next frame's input to `game`, as
// the next frame does first, and empties it.
void ApplyPendingInput();

// Runs a battle window's handler and then applies what it asked for, as the next frame would.
template <typename Handler>
void Handle(Handler&& handler) {
  handler();
  ApplyPendingInput();
}

// The fixture most suites use: a program folder with the given settings file content (the
// default: ON, 300, 20), the program reset, and helpers to start it.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the settings file (three values, CR LF).
  void WriteSettingsFile(int moderatespeed, int reloadtime, int armoursetting);
  // Shows the menu as the program's start does; false if the program ended meanwhile.
  bool StartProgram();

  ProgramFolder folder;
};

}  // namespace testing_support
