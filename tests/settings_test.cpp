// The settings file, the options window's cycles, and what happens to a bad or unsaveable file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmoptions.h"
#include "frontend/settings.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/files.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using tk::WriteStep;
using veltrach::dxfrmmenu;
using veltrach::dxfrmoptions;
using veltrach::game;
using veltrach::options;

// Fixture over GameTest that reaches the options window the way a player does, from the menu's
// Options button. The file it starts with reads 0, 300 and 20, as the tests that never write one
// show. Press sends every click first and then runs pending events once, so checks made after
// Press see what every handler did.
class SettingsTest : public testing_support::GameTest {
 protected:
  void OpenOptions() {
    // ASSERT_* inside a void helper returns only from the helper, so a failed start here is
    // recorded while the calling test goes on.
    ASSERT_TRUE(StartProgram());
    headless::Click(dxfrmmenu, "cmdoptions");
    // The click only queues the window's showing; without DoEvents, Visible would still be false.
    tk::DoEvents();
    ASSERT_TRUE(dxfrmoptions.Visible());
  }
  void Press(const char* control, int times = 1) {
    for (int i = 0; i < times; ++i) headless::Click(dxfrmoptions, control);
    tk::DoEvents();
  }
};

// Speed 0 in the file selects the first speed button, the two numbers appear as the labels'
// captions, and the menu is hidden while the options window is open.
TEST_F(SettingsTest, FileValuesFillTheOptionsWindow) {
  WriteSettingsFile(0, 300, 20);
  OpenOptions();
  EXPECT_EQ(dxfrmoptions.lblrspeed.Caption(), "300");
  EXPECT_EQ(dxfrmoptions.lblarmour.Caption(), "20");
  EXPECT_TRUE(dxfrmoptions.optgs0.Value());
  EXPECT_FALSE(dxfrmmenu.Visible());
}

// file_value is written as the file's first number. off_selected says whether optgs1 is the button
// selected when the window opens.
struct SpeedCase {
  const char* name;
  int file_value;
  bool off_selected;
};

class ModerateSpeedTest : public SettingsTest, public ::testing::WithParamInterface<SpeedCase> {};

// The two speed buttons are always opposite. Of the values tried, only 1 selects optgs1; 0, 2 and
// 255 all leave optgs0 selected.
TEST_P(ModerateSpeedTest, OnlyOneSelectsOff) {
  WriteSettingsFile(GetParam().file_value, 300, 20);
  OpenOptions();
  EXPECT_EQ(dxfrmoptions.optgs1.Value(), GetParam().off_selected);
  EXPECT_EQ(dxfrmoptions.optgs0.Value(), !GetParam().off_selected);
}

// CaseName names each case after its name field, so a failure reads as, for example,
// Values/ModerateSpeedTest.OnlyOneSelectsOff/TwoFiftyFive.
INSTANTIATE_TEST_SUITE_P(Values, ModerateSpeedTest,
                         ::testing::Values(SpeedCase{"Zero", 0, false}, SpeedCase{"One", 1, true},
                                           SpeedCase{"Two", 2, false},
                                           SpeedCase{"TwoFiftyFive", 255, false}),
                         testing_support::CaseName());

// start goes into the file line that button changes, and then lists the value expected after each
// press in turn.
struct CycleCase {
  const char* name;
  const char* button;
  int start;
  std::vector<int> then;
};

class CycleTest : public SettingsTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleTest, ChangeStepsThroughTheCycle) {
  const CycleCase& c = GetParam();
  // Command1 is taken to be the reload button; any other button is treated as the armour one, with
  // reload held at 300.
  const bool reload = std::string(c.button) == "Command1";
  if (reload) {
    WriteSettingsFile(0, c.start, 20);
  } else {
    WriteSettingsFile(0, 300, c.start);
  }
  OpenOptions();
  for (int expected : c.then) {
    Press(c.button);
    // Each press is checked twice: once on the value in memory and once on the caption shown
    // beside the button.
    const int value = reload ? game.reloadtime : game.armoursetting;
    EXPECT_EQ(value, expected);
    const auto& label = reload ? dxfrmoptions.lblrspeed : dxfrmoptions.lblarmour;
    EXPECT_EQ(label.Caption(), std::to_string(expected));
  }
}

// The cases trace the cycles. Reload below 500 gains 100 (1→100, 250→350→450→550). Exactly 500
// goes back to 1. Above 500 it stays where it is (550→550, 501→501). Armour below 200 gains 20
// (180→200, 190→210), and at 200 or more it goes back to 20.
INSTANTIATE_TEST_SUITE_P(
    Cycles, CycleTest,
    ::testing::Values(CycleCase{"ReloadFromOne", "Command1", 1, {100, 200, 300, 400, 500, 1, 100}},
                      CycleCase{"ReloadOffGrid", "Command1", 250, {350, 450, 550, 550}},
                      CycleCase{"ReloadAbove500Stays", "Command1", 501, {501}},
                      CycleCase{"ArmourWraps", "Command2", 180, {200, 20, 40}},
                      CycleCase{"ArmourOffGrid", "Command2", 190, {210, 20}}),
    testing_support::CaseName());

// One press of Command1 takes reload from 300 to 400, two presses of Command2 take armour from 20
// to 40 to 60, and optgs(1) sets speed 1, giving "1\r\n400\r\n60\r\n". The second save must start
// the file again from its first byte, so only the first number changes to 0. After each save, no
// dxinfo.dat.new is left and no message is shown.
TEST_F(SettingsTest, SaveWritesThreeCrLfLinesAndRewritesFromTheStart) {
  WriteSettingsFile(0, 300, 20);
  OpenOptions();
  Press("Command1");
  Press("Command2", 2);
  Press("optgs(1)");
  EXPECT_EQ(options.moderatespeed, 1);
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "1\r\n400\r\n60\r\n");
  Press("optgs(0)");
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n400\r\n60\r\n");
  EXPECT_TRUE(dxfrmoptions.Visible()) << "Save leaves the window open";
  EXPECT_FALSE(folder.Exists("dxinfo.dat.new"));
  EXPECT_TRUE(headless::Messages().empty());
}

// Back returns to the menu without writing. Armour 40 stays in memory, but the file still holds
// the values it started with.
TEST_F(SettingsTest, BackKeepsUnsavedChangesForTheRunOnly) {
  OpenOptions();
  Press("Command2");
  Press("cmdback");
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmoptions.Visible());
  EXPECT_EQ(game.armoursetting, 40);
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");

  // Opened again in the same run, the window shows the values as last changed.
  headless::Click(dxfrmmenu, "cmdoptions");
  tk::DoEvents();
  EXPECT_EQ(dxfrmoptions.lblarmour.Caption(), "40");
}

// With no file, the start is silent and uses 0, 300 and 20; the first save then creates the file
// with those numbers.
TEST_F(SettingsTest, MissingFileStartsWithDesignValuesAndSaveCreatesIt) {
  folder.Remove("dxinfo.dat");
  OpenOptions();
  EXPECT_EQ(options.moderatespeed, 0);
  EXPECT_EQ(game.reloadtime, 300);
  EXPECT_EQ(game.armoursetting, 20);
  EXPECT_TRUE(headless::Messages().empty());
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
}

// A crash in the middle of a save leaves only the temporary file behind: the next start reads
// the old settings as they were, and the next save writes over the leftover.
TEST_F(SettingsTest, TemporaryFileLeftByACrashIsIgnoredThenReplaced) {
  // The leftover holds a torn "1\r\n5". It must not be read, so the values come from dxinfo.dat
  // (200, 60). One press takes armour to 80, and the save replaces the leftover rather than
  // appending to it.
  WriteSettingsFile(0, 200, 60);
  folder.WriteFile("dxinfo.dat.new", "1\r\n5");
  OpenOptions();
  EXPECT_EQ(game.reloadtime, 200);
  EXPECT_EQ(game.armoursetting, 60);
  Press("Command2");
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n200\r\n80\r\n");
  EXPECT_FALSE(folder.Exists("dxinfo.dat.new"));
  EXPECT_TRUE(headless::Messages().empty());
}

// One file text that ParseSettings accepts, with the three numbers it must yield.
struct GoodFile {
  const char* name;
  const char* text;
  int speed, reload, armour;
};

class ReadGoodFileTest : public ::testing::TestWithParam<GoodFile> {};

TEST_P(ReadGoodFileTest, Reads) {
  // Parsing is called directly, with no program started; on failure, problem is printed to show
  // why.
  const auto parsed = veltrach::ParseSettings(GetParam().text);
  ASSERT_TRUE(parsed.ok) << parsed.problem;
  EXPECT_EQ(parsed.moderatespeed, GetParam().speed);
  EXPECT_EQ(parsed.reloadtime, GetParam().reload);
  EXPECT_EQ(parsed.armoursetting, GetParam().armour);
}

// Accepted forms: CRLF, LF or CR-only line ends; commas instead of line ends; spaces around
// numbers; blank lines anywhere; no final line end; and a leading UTF-8 byte order mark. A fourth
// number with blank lines after it is also accepted. Lowest and Highest mark the bounds: speed 0
// to 255, reload and armour 1 to 32767.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadGoodFileTest,
    ::testing::Values(GoodFile{"CrLf", "0\r\n300\r\n20\r\n", 0, 300, 20},
                      GoodFile{"Lf", "1\n500\n200\n", 1, 500, 200},
                      GoodFile{"NoFinalLineEnd", "0\r\n1\r\n40", 0, 1, 40},
                      GoodFile{"Commas", "0,300,20", 0, 300, 20},
                      GoodFile{"SpacesAround", " 0 \r\n 300\r\n20 \r\n", 0, 300, 20},
                      GoodFile{"BlankLinesSkipped", "\r\n0\r\n\r\n300\r\n20\r\n", 0, 300, 20},
                      GoodFile{"BlankLinesAfterTheFourth", "0\r\n300\r\n20\r\n1\r\n\r\n \r\n", 0,
                               300, 20},
                      GoodFile{"Lowest", "0\r\n1\r\n1\r\n", 0, 1, 1},
                      GoodFile{"Highest", "255\r\n32767\r\n32767\r\n", 255, 32767, 32767},
                      GoodFile{"CrOnly", "0\r300\r20\r", 0, 300, 20},
                      GoodFile{"CrOnlyBlankLines", "\r\r1\r\r500\r40", 1, 500, 40},
                      GoodFile{"ByteOrderMark",
                               "\xEF\xBB\xBF"
                               "0\r\n300\r\n20\r\n",
                               0, 300, 20}),
    testing_support::CaseName());

// 3 × 3 × 4 = 36 combinations, bounds included, must each survive a format-then-parse round trip
// unchanged.
TEST(FormatSettingsTest, EveryWrittenFileReadsBack) {
  for (int speed : {0, 1, 255}) {
    for (int reload : {1, 300, 32767}) {
      for (int armour : {1, 20, 200, 32767}) {
        const auto parsed =
            veltrach::ParseSettings(veltrach::FormatSettings(speed, reload, armour));
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.moderatespeed, speed);
        EXPECT_EQ(parsed.reloadtime, reload);
        EXPECT_EQ(parsed.armoursetting, armour);
      }
    }
  }
}

// line is the 1-based line the message must name. text is a std::string so that a case can hold an
// embedded NUL.
struct BadFile {
  const char* name;
  std::string text;
  int line;
  const char* problem;  // a piece of the message
};

class BadFileTest : public SettingsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, EndsWithAMessageNamingFileLineAndProblem) {
  // The bad text replaces the starting file, so the start fails before any window opens.
  folder.WriteFile("dxinfo.dat", GetParam().text);
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find(folder.path() + "dxinfo.dat"), std::string::npos) << text;
  EXPECT_NE(text.find("line " + std::to_string(GetParam().line) + ":"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().problem), std::string::npos) << text;
  // The player's words, never the program's own names for the settings.
  for (const char* inner : {"moderatespeed", "reloadtime", "armoursetting"}) {
    EXPECT_EQ(text.find(inner), std::string::npos) << text;
  }
  // A quoted item is cut short and printable, whatever the file holds.
  EXPECT_LT(text.size(), folder.path().size() + 220) << text;
  // Only printable ASCII, 0x20 to 0x7E, may appear; control bytes must arrive already written out
  // as \x escapes.
  for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "unprintable in: " << text;
  EXPECT_FALSE(dxfrmmenu.Visible()) << "the menu is never shown";
  // A refused file is never rewritten, not even with corrected values.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), GetParam().text) << "the file is left untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"Empty", "", 1, "0 of the 3 numbers"},
        BadFile{"TwoNumbers", "0\r\n300\r\n", 3,
                "2 of the 3 numbers it needs (missing the Armour)"},
        BadFile{"NotANumber", "0\r\nfast\r\n20\r\n", 2,
                "\"fast\" is not a whole number (expected the Reload Time)"},
        BadFile{"DecimalPoint", "0\r\n300\r\n2.5\r\n", 3, "not a whole number"},
        BadFile{"SpeedTooLarge", "300\r\n300\r\n20\r\n", 1,
                "out of range for the Moderate Game Speed"},
        BadFile{"NegativeSpeed", "-1\r\n300\r\n20\r\n", 1, "out of range"},
        BadFile{"NegativeReload", "0\r\n-100\r\n20\r\n", 2, "Reload Time (1 to 32767"},
        BadFile{"ReloadZero", "0\r\n0\r\n20\r\n", 2, "0 is out of range for the Reload Time"},
        BadFile{"ArmourZero", "0\r\n300\r\n0\r\n", 3, "0 is out of range for the Armour (1 to"},
        BadFile{"NegativeArmour", "0\r\n300\r\n-5\r\n", 3, "-5 is out of range for the Armour"},
        BadFile{"LowestArmour", "0\r\n300\r\n-32768\r\n", 3, "-32768 is out of range"},
        BadFile{"ArmourPast16Bits", "0\r\n300\r\n40000\r\n", 3, "Armour"},
        BadFile{"HugeNumber", "0\r\n99999999999999999999\r\n20\r\n", 2, "out of range"},
        BadFile{"SignAlone", "0\r\n-\r\n20\r\n", 2, "not a whole number"},
        BadFile{"CrOnlyOutOfRange", "0\r300\r0\r", 3, "0 is out of range for the Armour"},
        BadFile{"Nul",
                std::string("0\r\n3\0"
                            "00\r\n20\r\n",
                            13),
                2, "\"3\\x0000\" is not a whole number"},
        BadFile{"LongLineCutShort", "0\r\n" + std::string(3000, '7') + "\r\n20\r\n", 2,
                "777777777777777777777777... is out of range"},
        BadFile{"LongGarbageCutShort", "0\r\n" + std::string(3000, 'x') + "\r\n20\r\n", 2,
                "\"xxxxxxxxxxxxxxxxxxxxxxxx...\" is not a whole number"},
        BadFile{"ControlCharacters", "0\r\n\x1B[2J\x07\r\n20\r\n", 2, "\"\\x1B[2J\\x07\""},
        BadFile{"BomThenBad",
                "\xEF\xBB\xBF"
                "x\r\n300\r\n20\r\n",
                1, "\"x\" is not a whole number"},
        BadFile{"SoundSwitchTwo", "0\r\n300\r\n20\r\n2\r\n", 4, "out of range for the Sound"},
        BadFile{"SoundSwitchWord", "0\r\n300\r\n20\r\nOFF\r\n", 4,
                "\"OFF\" is not a whole number (expected the Sound)"},
        // Save writes four lines at most: a fifth would be lost at the next one.
        BadFile{"FifthLine", "0\r\n300\r\n20\r\n1\r\n7\r\n", 5, "\"7\" is a fifth number"},
        BadFile{"FifthLineAfterBlankLines", "0\r\n300\r\n20\r\n1\r\n\r\n\r\nmy note\r\n", 7,
                "\"my note\" is a fifth number"},
        BadFile{"FifthOnOneLineWithCommas", "0,300,20,0,1", 1, "\"1\" is a fifth number"}),
    testing_support::CaseName());

// Things in place of the settings file that are not a settings file: each is refused at once
// with what it is, the program ends with status 1, and nothing there is changed or read whole.
struct SpecialFile {
  // name chooses what Make puts in place of the file; why is a piece of the message that must
  // appear.
  const char* name;
  const char* why;  // a piece of the message
};

class SpecialFileTest : public SettingsTest, public ::testing::WithParamInterface<SpecialFile> {
 protected:
  // Puts the case's thing at dxinfo.dat; returns a check that it is as it was.
  std::function<void()> Make(const std::string& name) {
    namespace fs = std::filesystem;
    const std::string at = folder.path() + "dxinfo.dat";
    // The starting file is removed first so that the special thing can take its name.
    folder.Remove("dxinfo.dat");
    if (name == "Fifo") {
      // Opening a named pipe for reading waits until a writer opens it, so a start that opened it
      // plainly would hang here instead of refusing it.
      EXPECT_EQ(::mkfifo(at.c_str(), 0644), 0);
      return [at] { EXPECT_TRUE(fs::is_fifo(at)); };
    }
    if (name == "Directory") {
      fs::create_directory(at);
      // The child entry shows the directory was neither removed nor emptied.
      fs::create_directory(at + "/inside");
      return [at] { EXPECT_TRUE(fs::is_directory(at + "/inside")); };
    }
    if (name == "LinkToDevice") {
      // /dev/zero never reaches an end, so reading it whole would not finish; the check is that
      // the link still points there.
      fs::create_symlink("/dev/zero", at);
      return [at] { EXPECT_EQ(fs::read_symlink(at), "/dev/zero"); };
    }
    if (name == "LinkToNothing") {
      fs::create_symlink(folder.path() + "nowhere", at);
      // A dangling link must not be followed to create its target, so "nowhere" must still not
      // exist afterwards.
      return [this] { EXPECT_FALSE(folder.Exists("nowhere")); };
    }
    if (name == "LinkToAnotherFile") {
      const std::string other = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n";
      folder.WriteFile("passwd", other);
      fs::create_symlink(folder.path() + "passwd", at);
      return [this, other] { EXPECT_EQ(folder.ReadFile("passwd"), other); };
    }
    if (name == "HugeLine") {
      // 8 << 20 is 8,388,608 digits with no line end. That is far past the 4096-byte limit the
      // expected message names, so the file must be refused by its size rather than parsed.
      const std::string digits(8 << 20, '1');
      folder.WriteFile("dxinfo.dat", digits);
      return [this, digits] { EXPECT_EQ(folder.ReadFile("dxinfo.dat"), digits); };
    }
    // A case name with no branch fails the test and returns a check that does nothing.
    ADD_FAILURE() << "no case " << name;
    return [] {};
  }
};

TEST_P(SpecialFileTest, RefusedWithWhatItIs) {
  // The check is made before the start, but the lambda it returns is run only after the program
  // has ended.
  const auto unchanged = Make(GetParam().name);
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  // Unlike a parse error, the message here begins "The settings file" followed by the full path.
  EXPECT_NE(text.find("The settings file " + folder.path() + "dxinfo.dat"), std::string::npos)
      << text;
  EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
  EXPECT_LT(text.size(), folder.path().size() + 220) << "the message is bounded: " << text;
  // "/bin/bash" lies past the 24-character cut of the linked file's first line, so finding it
  // would mean the line was quoted whole.
  EXPECT_EQ(text.find("/bin/bash"), std::string::npos)
      << "another file's content is never quoted whole: " << text;
  EXPECT_FALSE(dxfrmmenu.Visible());
  unchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Things, SpecialFileTest,
    ::testing::Values(SpecialFile{"Fifo", "it is not a regular file (it is a named pipe)"},
                      SpecialFile{"Directory", "it is a directory"},
                      SpecialFile{"LinkToDevice", "it is not a regular file (it is a device)"},
                      SpecialFile{"LinkToNothing", "symbolic link to a file that does not exist"},
                      SpecialFile{"LinkToAnotherFile", "line 1: \"root:x:0:0:root:/root:/b...\""},
                      SpecialFile{"HugeLine", "it is larger than 4096 bytes"}),
    testing_support::CaseName());

// Every step of a save can fail; whichever does, the file on disk is the old one, whole, the
// player is told why, and the settings in memory stay in force.
struct FaultCase {
  // step and write_index are compared with the arguments the tk::write_fault hook receives; every
  // case uses index 0. says is a piece of the message for that step.
  const char* name;
  WriteStep step;
  int write_index;
  const char* says;  // a piece of the message
};

class SaveFaultTest : public SettingsTest, public ::testing::WithParamInterface<FaultCase> {};

// Names in the program folder that a save may have left beside the settings file.
std::vector<std::string> TemporaryFiles(const testing_support::ProgramFolder& folder) {
  // rfind at position 0 is a prefix test. It catches "dxinfo.dat.new" and any per-process
  // "dxinfo.dat.new.<pid>.<suffix>" name, but also any other name with that prefix, such as
  // "dxinfo.dat.newer".
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("dxinfo.dat.", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST_P(SaveFaultTest, FileIsOldOrNewNeverTorn) {
  // Armour is changed from 20 to 40 before the failing save, so the old file and the new values
  // differ.
  OpenOptions();
  Press("Command2");
  // The hook returns true to make that step fail. It captures by reference, so it is cleared
  // before the retry, where every step must go through.
  tk::write_fault = [&](WriteStep step, int index) {
    return step == GetParam().step && index == GetParam().write_index;
  };
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
  EXPECT_TRUE(TemporaryFiles(folder).empty()) << "no temporary file is left behind";
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_NE(headless::Messages()[0].text.find("not saved"), std::string::npos);
  EXPECT_NE(headless::Messages()[0].text.find(GetParam().says), std::string::npos)
      << headless::Messages()[0].text;
  // A failed save only reports; it neither ends the program nor undoes the change in memory.
  EXPECT_FALSE(headless::Ended());
  EXPECT_EQ(game.armoursetting, 40);

  tk::write_fault = nullptr;
  Press("cmdsave");
  // The retry after the failure writes the 40 that stayed in memory.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n40\r\n");
}

// Each message carries the step's verb after "Input/output error", the text strerror gives for EIO
// on common systems.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFaultTest,
    ::testing::Values(
        FaultCase{"Open", WriteStep::Open, 0,
                  "saved: Input/output error, creating a temporary file in"},
        FaultCase{"Write", WriteStep::Write, 0, "saved: Input/output error, writing"},
        FaultCase{"Flush", WriteStep::Flush, 0, "saved: Input/output error, flushing"},
        FaultCase{"Close", WriteStep::Close, 0, "saved: Input/output error, closing"},
        FaultCase{"Rename", WriteStep::Rename, 0, "saved: Input/output error, replacing"}),
    testing_support::CaseName());

// Saves in a folder that others share or that a careless hand has been at.
class SafeSaveTest : public SettingsTest {
 protected:
  // lstat reads the mode of a link itself rather than its target. The zero-filled struct gives
  // mode 0 if the call fails.
  mode_t ModeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::lstat((folder.path() + name).c_str(), &st), 0);
    return st.st_mode;
  }
};

TEST_F(SafeSaveTest, LinkAtTheOldTemporaryNameIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  folder.WriteFile("precious", "not the game's\n");
  // A link at the plain ".new" name points at another file. The save must neither write through it
  // nor remove it, and must still replace dxinfo.dat with a real file holding armour 40.
  fs::create_symlink(folder.path() + "precious", folder.path() + "dxinfo.dat.new");
  OpenOptions();
  Press("Command2");
  Press("cmdsave");
  EXPECT_TRUE(headless::Messages().empty());
  EXPECT_EQ(folder.ReadFile("precious"), "not the game's\n");
  EXPECT_TRUE(fs::is_symlink(folder.path() + "dxinfo.dat.new")) << "not ours to remove";
  EXPECT_FALSE(fs::is_symlink(folder.path() + "dxinfo.dat"));
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n40\r\n");
}

// A settings file that is a link to one kept elsewhere (a synced or shared folder) is saved
// where the link points: the link stays a link, and the file it names holds the new values.
TEST_F(SafeSaveTest, LinkedFileIsSavedWhereTheLinkPoints) {
  namespace fs = std::filesystem;
  fs::create_directory(folder.path() + "kept");
  folder.WriteFile("kept/dxinfo.dat", "0\r\n300\r\n20\r\n");
  folder.Remove("dxinfo.dat");
  // The target path is relative, so it is resolved from the folder that holds the link, not from
  // the working directory.
  fs::create_symlink("kept/dxinfo.dat", folder.path() + "dxinfo.dat");
  OpenOptions();
  Press("Command2");
  Press("cmdsave");
  EXPECT_TRUE(headless::Messages().empty());
  EXPECT_TRUE(fs::is_symlink(folder.path() + "dxinfo.dat"));
  EXPECT_EQ(folder.ReadFile("kept/dxinfo.dat"), "0\r\n300\r\n40\r\n");
  // The distance counts the entries in "kept"; one means only the settings file is there after the
  // save.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() + "kept"), {}), 1)
      << "no temporary file is left beside it";
}

TEST_F(SafeSaveTest, ReadOnlyFileIsReportedAndKept) {
  const std::string file = folder.path() + "dxinfo.dat";
  // Mode 0444 makes the file read-only. The save must report that, leave the contents and mode as
  // they were, leave no temporary file, and keep the change in memory.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  OpenOptions();
  Press("Command2");
  Press("cmdsave");
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_NE(headless::Messages()[0].text.find(file + " is read-only; not saved"), std::string::npos)
      << headless::Messages()[0].text;
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
  EXPECT_EQ(ModeOf("dxinfo.dat") & 07777, 0444U);
  EXPECT_TRUE(TemporaryFiles(folder).empty());
  EXPECT_EQ(game.armoursetting, 40) << "the change stays in force";
}

TEST_F(SafeSaveTest, ModeOfTheFileIsKept) {
  // The program stays open across passes; after a save the window remains open, so OpenOptions
  // runs only on the first pass. Each pass adds 20 to armour (40, 60, 80), so the expected text is
  // built from the value in memory. Masking with 07777 drops the file-type bits and keeps the
  // permission bits.
  for (const mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod((folder.path() + "dxinfo.dat").c_str(), mode), 0);
    if (!dxfrmoptions.Visible()) OpenOptions();
    Press("Command2");
    Press("cmdsave");
    EXPECT_TRUE(headless::Messages().empty());
    EXPECT_EQ(ModeOf("dxinfo.dat") & 07777, mode);
    EXPECT_EQ(folder.ReadFile("dxinfo.dat"),
              "0\r\n300\r\n" + std::to_string(game.armoursetting) + "\r\n");
  }
}

// A second save runs while the first is between its write and its rename, as two copies of the
// game saving at once would: neither touches the other's temporary file, both are told the truth,
// and the file is one of the two, whole.
TEST_F(SafeSaveTest, TwoSavesAtOnceEachWriteTheirOwnFile) {
  OpenOptions();
  Press("Command2");  // armour 40: the first save's value
  bool second_saved = false;
  bool raced = false;
  std::vector<std::string> during;
  // The hook runs when the first save reaches its rename. The raced flag makes it act only once,
  // so the nested save's own rename passes through untouched. The nested save writes armour 60 all
  // the way through. The hook then restores 40 and returns false, letting the first rename go
  // ahead.
  tk::write_fault = [&](WriteStep step, int) {
    if (step != WriteStep::Rename || raced) return false;
    raced = true;
    const int16_t first = game.armoursetting;
    game.armoursetting = 60;
    second_saved = veltrach::WriteSettings();
    // Taken after the nested save has finished, so the only temporary file left is the first
    // save's own, still waiting for its rename.
    during = TemporaryFiles(folder);
    game.armoursetting = first;
    return false;
  };
  // WriteSettings is called directly, without the Save button, and its result reports whether the
  // save succeeded.
  EXPECT_TRUE(veltrach::WriteSettings());
  EXPECT_TRUE(second_saved);
  EXPECT_EQ(during.size(), 1U) << "the first save's temporary file was there all along";
  EXPECT_TRUE(headless::Messages().empty());
  // The first save renamed last, so its file is the one that stays.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n40\r\n");
  EXPECT_TRUE(TemporaryFiles(folder).empty());
}

TEST_F(SafeSaveTest, LeftoversOfEndedProcessesGoAndOthersStay) {
  // A process number above any the system hands out is one that has ended.
  folder.WriteFile("dxinfo.dat.new.999999999.aBc123", "1\r\n5");
  // The parent of the test process is running while the test runs, so a name carrying its number
  // belongs to a live process.
  const std::string live = "dxinfo.dat.new." + std::to_string(::getppid()) + ".xYz789";
  folder.WriteFile(live, "1\r\n5");
  folder.WriteFile("dxinfo.dat.newer", "someone else's");
  OpenOptions();
  Press("cmdsave");
  EXPECT_TRUE(headless::Messages().empty());
  EXPECT_FALSE(folder.Exists("dxinfo.dat.new.999999999.aBc123"));
  EXPECT_TRUE(folder.Exists(live)) << "a copy of the game still running keeps its file";
  EXPECT_TRUE(folder.Exists("dxinfo.dat.newer"));
  // Nothing was changed in the window, so the save writes back the starting values, while removing
  // only the leftover of the ended process.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
}

// The sound switch: an optional fourth line, 0 for ON and 1 for OFF. Files of three lines, as
// every earlier copy of the game wrote them, mean ON.

struct SoundLineCase {
  // has_line says whether a fourth number is present. sound is the value expected, 0 (ON) when the
  // line is absent.
  const char* name;
  const char* text;
  bool has_line;
  int sound;
};

class SoundLineTest : public ::testing::TestWithParam<SoundLineCase> {};

TEST_P(SoundLineTest, Reads) {
  const auto parsed = veltrach::ParseSettings(GetParam().text);
  ASSERT_TRUE(parsed.ok) << parsed.problem;
  // Parsing reports whether the line was there separately from its value, so a three-line file and
  // a file with a 0 line both read 0 but differ in has_sound.
  EXPECT_EQ(parsed.has_sound, GetParam().has_line);
  EXPECT_EQ(parsed.soundsetting, GetParam().sound);
  // Reload is checked to show that the fourth line does not move the first three numbers.
  EXPECT_EQ(parsed.reloadtime, 300) << "the three lines keep their meaning";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundLineTest,
    ::testing::Values(SoundLineCase{"ThreeLinesMeanOn", "0\r\n300\r\n20\r\n", false, 0},
                      SoundLineCase{"ThreeLinesNoFinalLineEnd", "0\r\n300\r\n20", false, 0},
                      SoundLineCase{"FourthLineOn", "0\r\n300\r\n20\r\n0\r\n", true, 0},
                      SoundLineCase{"FourthLineOff", "0\r\n300\r\n20\r\n1\r\n", true, 1},
                      SoundLineCase{"FourthLineLf", "0\n300\n20\n1", true, 1},
                      SoundLineCase{"Commas", "0,300,20,1", true, 1}),
    testing_support::CaseName());

TEST(FormatSettingsTest, FourLineFilesReadBack) {
  for (int sound : {0, 1}) {
    // The four-argument call always writes the fourth line, here as 0 or 1, in CRLF like the other
    // three.
    const std::string text = veltrach::FormatSettings(1, 500, 200, sound);
    EXPECT_EQ(text, "1\r\n500\r\n200\r\n" + std::to_string(sound) + "\r\n");
    const auto parsed = veltrach::ParseSettings(text);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.has_sound);
    EXPECT_EQ(parsed.soundsetting, sound);
    EXPECT_EQ(parsed.moderatespeed, 1);
    EXPECT_EQ(parsed.reloadtime, 500);
    EXPECT_EQ(parsed.armoursetting, 200);
  }
}

// What Save writes for each file read at start and each choice made in the window: a file
// without the line keeps three lines while sound stays ON; OFF, or a file that had the line,
// gives four.
struct SaveSoundCase {
  // click names the control to press, if any. on_shown says whether optsound(0) is selected when
  // the window opens. sound_after is the value in memory after the click. saved is the exact file
  // text after Save.
  const char* name;
  const char* file;
  const char* click;  // nullptr: no click
  bool on_shown;
  int sound_after;
  const char* saved;
};

class SaveSoundTest : public SettingsTest, public ::testing::WithParamInterface<SaveSoundCase> {};

TEST_P(SaveSoundTest, WindowShowsAndSavesTheSwitch) {
  const SaveSoundCase& c = GetParam();
  folder.WriteFile("dxinfo.dat", c.file);
  OpenOptions();
  EXPECT_EQ(dxfrmoptions.optsound0.Value(), c.on_shown);
  EXPECT_EQ(dxfrmoptions.optsound1.Value(), !c.on_shown);
  if (c.click != nullptr) Press(c.click);
  EXPECT_EQ(options.soundsetting, c.sound_after) << "a click counts at once";
  // Clicking a sound button must not change speed, which shows the two pairs of buttons form
  // separate groups.
  EXPECT_EQ(options.moderatespeed, 0) << "the other switch is its own group";
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), c.saved);
  EXPECT_TRUE(headless::Messages().empty());
}

// A three-line file that stays ON is saved as three lines. Turning sound OFF adds "1". A file that
// had the line keeps it, even when switched back to ON ("0"). An LF file is rewritten with CRLF
// line ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSoundTest,
    ::testing::Values(SaveSoundCase{"ThreeLinesStayThree", "0\r\n300\r\n20\r\n", nullptr, true, 0,
                                    "0\r\n300\r\n20\r\n"},
                      SaveSoundCase{"ThreeLinesTurnedOff", "0\r\n300\r\n20\r\n", "optsound(1)",
                                    true, 1, "0\r\n300\r\n20\r\n1\r\n"},
                      SaveSoundCase{"OffRoundTrips", "0\r\n300\r\n20\r\n1\r\n", nullptr, false, 1,
                                    "0\r\n300\r\n20\r\n1\r\n"},
                      SaveSoundCase{"OnLineRoundTrips", "0\r\n300\r\n20\r\n0\r\n", nullptr, true, 0,
                                    "0\r\n300\r\n20\r\n0\r\n"},
                      SaveSoundCase{"OffTurnedOnKeepsTheLine", "0\r\n300\r\n20\r\n1\r\n",
                                    "optsound(0)", false, 0, "0\r\n300\r\n20\r\n0\r\n"},
                      SaveSoundCase{"LfFileOffSavedInCrLf", "0\n300\n20\n1\n", nullptr, false, 1,
                                    "0\r\n300\r\n20\r\n1\r\n"}),
    testing_support::CaseName());

TEST_F(SettingsTest, SoundChoiceWithoutSaveLastsForTheRunOnly) {
  OpenOptions();
  Press("optsound(1)");
  Press("cmdback");
  EXPECT_EQ(options.soundsetting, 1);
  // The choice lasts in memory and in the reopened window, but the file keeps its three lines
  // until Save.
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
  headless::Click(dxfrmmenu, "cmdoptions");
  tk::DoEvents();
  EXPECT_TRUE(dxfrmoptions.optsound1.Value()) << "shown as last chosen";
}

// The switch sits in the window's empty room: every control the window was designed with keeps
// its place, and the new ones overlap none of them and stay inside the client area.
TEST_F(SettingsTest, SoundSwitchTakesOnlyEmptyRoom) {
  OpenOptions();
  struct Place {
    const char* name;
    int left, top, width, height;
  };
  // Each entry gives left, top, width and height in client coordinates. For example, framespeed
  // spans x 8 to 217 and y 0 to 81.
  const Place design[] = {{"framespeed", 8, 0, 209, 81},    {"optgs(0)", 24, 24, 65, 25},
                          {"optgs(1)", 24, 48, 65, 17},     {"Label1", 96, 28, 113, 45},
                          {"framereload", 224, 0, 209, 81}, {"lblrspeed", 240, 32, 49, 33},
                          {"Command1", 296, 32, 129, 33},   {"framearmour", 8, 80, 209, 81},
                          {"lblarmour", 24, 112, 49, 33},   {"Command2", 80, 112, 129, 33},
                          {"cmdback", 224, 128, 81, 33},    {"cmdsave", 352, 128, 81, 33}};
  for (const Place& p : design) {
    SCOPED_TRACE(p.name);
    const tk::Control* c = dxfrmoptions.Find(p.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClientLeft(), p.left);
    EXPECT_EQ(c->ClientTop(), p.top);
    EXPECT_EQ(c->width(), p.width);
    EXPECT_EQ(c->height(), p.height);
  }
  for (const char* added : {"framesound", "optsound(0)", "optsound(1)"}) {
    SCOPED_TRACE(added);
    const tk::Control* a = dxfrmoptions.Find(added);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->ClientLeft(), 0);
    EXPECT_GE(a->ClientTop(), 0);
    // The new controls must end within the window's Width and Height, so none of them is clipped.
    EXPECT_LE(a->ClientLeft() + a->width(), dxfrmoptions.Width());
    EXPECT_LE(a->ClientTop() + a->height(), dxfrmoptions.Height());
    for (const Place& p : design) {
      // Two rectangles are apart when one ends at or before the other starts on either axis, so
      // shared edges are allowed. A control at left 217 is apart from framespeed, which ends at 8
      // + 209 = 217.
      const bool apart =
          a->ClientLeft() + a->width() <= p.left || p.left + p.width <= a->ClientLeft() ||
          a->ClientTop() + a->height() <= p.top || p.top + p.height <= a->ClientTop();
      EXPECT_TRUE(apart) << "overlaps " << p.name;
    }
  }
  // The sound buttons sit inside framesound, which keeps them a group of their own, apart from the
  // speed buttons.
  EXPECT_EQ(dxfrmoptions.Find("optsound(0)")->container(), &dxfrmoptions.framesound);
}

}  // namespace
