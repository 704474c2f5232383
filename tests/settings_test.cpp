// The settings file, the options window's cycles, and what happens to a bad or unsaveable file.
#include <gtest/gtest.h>

#include <string>

#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmoptions.h"
#include "frontend/settings.h"
#include "support/case_name.h"
#include "support/harness.h"

namespace {

using veltrach::dxfrmmenu;
using veltrach::dxfrmoptions;
using veltrach::game;
using veltrach::SaveStep;

class SettingsTest : public testing_support::GameTest {
 protected:
  void OpenOptions() {
    ASSERT_TRUE(StartProgram());
    headless::Click(dxfrmmenu, "cmdoptions");
    tk::DoEvents();
    ASSERT_TRUE(dxfrmoptions.Visible());
  }
  void Press(const char* control, int times = 1) {
    for (int i = 0; i < times; ++i) headless::Click(dxfrmoptions, control);
    tk::DoEvents();
  }
};

TEST_F(SettingsTest, FileValuesFillTheOptionsWindow) {
  WriteSettingsFile(0, 300, 20);
  OpenOptions();
  EXPECT_EQ(dxfrmoptions.lblrspeed.Caption(), "300");
  EXPECT_EQ(dxfrmoptions.lblarmour.Caption(), "20");
  EXPECT_TRUE(dxfrmoptions.optgs0.Value());
  EXPECT_FALSE(dxfrmmenu.Visible());
}

struct SpeedCase {
  const char* name;
  int file_value;
  bool off_selected;
};

class ModerateSpeedTest : public SettingsTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ModerateSpeedTest, OnlyOneSelectsOff) {
  WriteSettingsFile(GetParam().file_value, 300, 20);
  OpenOptions();
  EXPECT_EQ(dxfrmoptions.optgs1.Value(), GetParam().off_selected);
  EXPECT_EQ(dxfrmoptions.optgs0.Value(), !GetParam().off_selected);
}

INSTANTIATE_TEST_SUITE_P(Values, ModerateSpeedTest,
                         ::testing::Values(SpeedCase{"Zero", 0, false}, SpeedCase{"One", 1, true},
                                           SpeedCase{"Two", 2, false},
                                           SpeedCase{"TwoFiftyFive", 255, false}),
                         testing_support::CaseName());

struct CycleCase {
  const char* name;
  const char* button;
  int start;
  std::vector<int> then;
};

class CycleTest : public SettingsTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleTest, ChangeStepsThroughTheCycle) {
  const CycleCase& c = GetParam();
  const bool reload = std::string(c.button) == "Command1";
  if (reload) {
    WriteSettingsFile(0, c.start, 20);
  } else {
    WriteSettingsFile(0, 300, c.start);
  }
  OpenOptions();
  for (int expected : c.then) {
    Press(c.button);
    const int value = reload ? game.reloadtime : game.armoursetting;
    EXPECT_EQ(value, expected);
    const auto& label = reload ? dxfrmoptions.lblrspeed : dxfrmoptions.lblarmour;
    EXPECT_EQ(label.Caption(), std::to_string(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, CycleTest,
    ::testing::Values(CycleCase{"ReloadFromOne", "Command1", 1, {100, 200, 300, 400, 500, 1, 100}},
                      CycleCase{"ReloadOffGrid", "Command1", 250, {350, 450, 550, 550}},
                      CycleCase{"ReloadAbove500Stays", "Command1", 501, {501}},
                      CycleCase{"ArmourWraps", "Command2", 180, {200, 20, 40}},
                      CycleCase{"ArmourOffGrid", "Command2", 190, {210, 20}}),
    testing_support::CaseName());

TEST_F(SettingsTest, SaveWritesThreeCrLfLinesAndRewritesFromTheStart) {
  WriteSettingsFile(0, 300, 20);
  OpenOptions();
  Press("Command1");
  Press("Command2", 2);
  Press("optgs(1)");
  EXPECT_EQ(game.moderatespeed, 1);
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "1\r\n400\r\n60\r\n");
  Press("optgs(0)");
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n400\r\n60\r\n");
  EXPECT_TRUE(dxfrmoptions.Visible()) << "Save leaves the window open";
  EXPECT_FALSE(folder.Exists("dxinfo.dat.new"));
  EXPECT_TRUE(headless::Messages().empty());
}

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

TEST_F(SettingsTest, MissingFileStartsWithDesignValuesAndSaveCreatesIt) {
  folder.Remove("dxinfo.dat");
  OpenOptions();
  EXPECT_EQ(game.moderatespeed, 0);
  EXPECT_EQ(game.reloadtime, 300);
  EXPECT_EQ(game.armoursetting, 20);
  EXPECT_TRUE(headless::Messages().empty());
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
}

// A crash in the middle of a save leaves only the temporary file behind: the next start reads
// the old settings as they were, and the next save writes over the leftover.
TEST_F(SettingsTest, TemporaryFileLeftByACrashIsIgnoredThenReplaced) {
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

struct GoodFile {
  const char* name;
  const char* text;
  int speed, reload, armour;
};

class ReadGoodFileTest : public ::testing::TestWithParam<GoodFile> {};

TEST_P(ReadGoodFileTest, Reads) {
  const auto parsed = veltrach::ParseSettings(GetParam().text);
  ASSERT_TRUE(parsed.ok) << parsed.problem;
  EXPECT_EQ(parsed.moderatespeed, GetParam().speed);
  EXPECT_EQ(parsed.reloadtime, GetParam().reload);
  EXPECT_EQ(parsed.armoursetting, GetParam().armour);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadGoodFileTest,
    ::testing::Values(GoodFile{"CrLf", "0\r\n300\r\n20\r\n", 0, 300, 20},
                      GoodFile{"Lf", "1\n500\n200\n", 1, 500, 200},
                      GoodFile{"NoFinalLineEnd", "0\r\n1\r\n40", 0, 1, 40},
                      GoodFile{"Commas", "0,300,20", 0, 300, 20},
                      GoodFile{"SpacesAround", " 0 \r\n 300\r\n20 \r\n", 0, 300, 20},
                      GoodFile{"BlankLinesSkipped", "\r\n0\r\n\r\n300\r\n20\r\n", 0, 300, 20},
                      GoodFile{"NegativeArmour", "0\r\n300\r\n-5\r\n", 0, 300, -5},
                      GoodFile{"ExtraLinesIgnored", "0\r\n300\r\n20\r\n7\r\n", 0, 300, 20},
                      GoodFile{"Extremes", "255\r\n32767\r\n-32768\r\n", 255, 32767, -32768}),
    testing_support::CaseName());

TEST(FormatSettingsTest, EveryWrittenFileReadsBack) {
  for (int speed : {0, 1, 255}) {
    for (int reload : {0, 1, 300, 32767}) {
      for (int armour : {-32768, 0, 20, 200, 32767}) {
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

struct BadFile {
  const char* name;
  const char* text;
  int line;
  const char* problem;  // a piece of the message
};

class BadFileTest : public SettingsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, EndsWithAMessageNamingFileLineAndProblem) {
  folder.WriteFile("dxinfo.dat", GetParam().text);
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find(folder.path() + "dxinfo.dat"), std::string::npos) << text;
  EXPECT_NE(text.find("line " + std::to_string(GetParam().line) + ":"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().problem), std::string::npos) << text;
  EXPECT_FALSE(dxfrmmenu.Visible()) << "the menu is never shown";
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), GetParam().text) << "the file is left untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"Empty", "", 1, "0 of the 3 numbers"},
        BadFile{"TwoNumbers", "0\r\n300\r\n", 3, "2 of the 3 numbers"},
        BadFile{"NotANumber", "0\r\nfast\r\n20\r\n", 2, "\"fast\" is not a whole number"},
        BadFile{"DecimalPoint", "0\r\n300\r\n2.5\r\n", 3, "not a whole number"},
        BadFile{"SpeedTooLarge", "300\r\n300\r\n20\r\n", 1, "out of range"},
        BadFile{"NegativeSpeed", "-1\r\n300\r\n20\r\n", 1, "out of range"},
        BadFile{"NegativeReload", "0\r\n-100\r\n20\r\n", 2, "reload time"},
        BadFile{"ArmourPast16Bits", "0\r\n300\r\n40000\r\n", 3, "armour"},
        BadFile{"HugeNumber", "0\r\n99999999999999999999\r\n20\r\n", 2, "out of range"},
        BadFile{"SignAlone", "0\r\n-\r\n20\r\n", 2, "not a whole number"}),
    testing_support::CaseName());

// Every step of a save can fail; whichever does, the file on disk is the old one, whole, the
// player is told why, and the settings in memory stay in force.
struct FaultCase {
  const char* name;
  SaveStep step;
  int write_index;
};

class SaveFaultTest : public SettingsTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SaveFaultTest, FileIsOldOrNewNeverTorn) {
  OpenOptions();
  Press("Command2");
  veltrach::settings_save_fault = [&](SaveStep step, int index) {
    return step == GetParam().step && index == GetParam().write_index;
  };
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n20\r\n");
  EXPECT_FALSE(folder.Exists("dxinfo.dat.new")) << "no temporary file is left behind";
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_NE(headless::Messages()[0].text.find("not saved"), std::string::npos);
  EXPECT_FALSE(headless::Ended());
  EXPECT_EQ(game.armoursetting, 40);

  veltrach::settings_save_fault = nullptr;
  Press("cmdsave");
  EXPECT_EQ(folder.ReadFile("dxinfo.dat"), "0\r\n300\r\n40\r\n");
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFaultTest,
                         ::testing::Values(FaultCase{"Open", SaveStep::Open, 0},
                                           FaultCase{"FirstWrite", SaveStep::Write, 0},
                                           FaultCase{"SecondWrite", SaveStep::Write, 1},
                                           FaultCase{"ThirdWrite", SaveStep::Write, 2},
                                           FaultCase{"Flush", SaveStep::Flush, 0},
                                           FaultCase{"Close", SaveStep::Close, 0},
                                           FaultCase{"Rename", SaveStep::Rename, 0}),
                         testing_support::CaseName());

}  // namespace
