/*
 * Gives each test a temporary program folder whose pics and sounds link to the built assets, and
 * puts the program's globals back to their start values around every test. GameTest::SetUp resets
 * the program, points the headless backend at the folder and writes the settings file; TearDown
 * resets again, so the next test inherits nothing. ApplyPendingInput performs a frame's first step
 * on its own, so a handler's effect on the battle state can be checked without running a frame.
 */
#include "support/harness.h"
#include "build_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "battle/dxfrmmain.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "battle/lifecycle.h"
#include "battle/online.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmonline.h"
#include "frontend/settings.h"
#include "players/pads.h"
#include "toolkit/files.h"

namespace fs = std::filesystem;

namespace testing_support {

ProgramFolder::ProgramFolder() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template string itself becomes the new
  // folder's name.
  std::string tmpl = (fs::temp_directory_path() / "veltrach-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The trailing '/' lets every member below join a file name by plain concatenation.
  path_ = tmpl + "/";
  // Links keep setup cheap; CopyPicsWithout swaps the pics link for a real folder when one bitmap
  // must be absent.
  fs::create_directory_symlink(testing_support::PicsDir(), path_ + "pics");
  fs::create_directory_symlink(testing_support::SoundsDir(), path_ + "sounds");
}

ProgramFolder::~ProgramFolder() {
  // The error_code overload does not throw, which a destructor needs; a folder that cannot be
  // removed is left in place.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& content) const {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when WriteFile returns.
  std::ofstream(path_ + name, std::ios::binary) << content;
}

std::string ProgramFolder::ReadFile(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened gives an empty string here rather than an error.
  s << in.rdbuf();
  return s.str();
}

bool ProgramFolder::Exists(const std::string& name) const {
  return fs::exists(path_ + name);
}

void ProgramFolder::Remove(const std::string& name) const {
  fs::remove(path_ + name);
}

void ProgramFolder::CopyPicsWithout(const std::string& missing) const {
  // Removing a symlink removes only the link, not the built bitmaps it points at.
  fs::remove(path_ + "pics");
  fs::create_directory(path_ + "pics");
  for (const auto& entry : fs::directory_iterator(testing_support::PicsDir())) {
    // Only bare file names are compared, so `missing` must be a name as it appears inside pics/,
    // not a path.
    if (entry.path().filename() != missing) {
      fs::copy_file(entry.path(), path_ + "pics/" + entry.path().filename().string());
    }
  }
}

void ResetProgram() {
  headless::SetFrameHook(nullptr);
  // An online game of the test before is left before its network goes.
  veltrach::LeaveOnline();
  veltrach::dxfrmonline.address.clear();
  veltrach::dxfrmonline.host_port = 0;
  veltrach::SetHomeWindow(&veltrach::dxfrmmenu);
  headless::Reset();
  tk::write_fault = nullptr;
  // Value-initialised structs give the all-zero battle state and default options the program
  // starts with.
  veltrach::game = veltrach::BattleState{};
  veltrach::options = veltrach::PlayOptions{};
  veltrach::idlecount = 0;
  veltrach::ResetPadDriver();
  // A battle left without its end (a benchmark, a failed test) must not hand its screen or its
  // surfaces on.
  veltrach::dd.reset();
  veltrach::ddready = 0;
  for (auto* s : {&veltrach::primarysurface, &veltrach::backbuffer, &veltrach::fieldsurface,
                  &veltrach::tanksurface, &veltrach::shellsurface}) {
    s->reset();
  }
}

void ApplyPendingInput() {
  veltrach::Effects fx;
  veltrach::ApplyInput(veltrach::game, veltrach::dxfrmmain.pending, fx);
  // Emptied after applying, so the same input is not applied again by the next frame or call.
  veltrach::dxfrmmain.pending.clear();
}

void GameTest::SetUp() {
  ResetProgram();
  headless::SetProgramFolder(folder.path());
  // Every test starts with these settings; a test may overwrite the file before calling
  // StartProgram.
  WriteSettingsFile(0, 300, 20);
}

void GameTest::TearDown() {
  ResetProgram();
}

void GameTest::WriteSettingsFile(int moderatespeed, int reloadtime, int armoursetting) {
  folder.WriteFile("dxinfo.dat",
                   veltrach::FormatSettings(moderatespeed, reloadtime, armoursetting));
}

bool GameTest::StartProgram() {
  // The menu is shown inside headless::Call, whose result is false when the program ended while it
  // ran.
  return headless::Call([] { veltrach::dxfrmmenu.Show(); });
}

}  // namespace testing_support
