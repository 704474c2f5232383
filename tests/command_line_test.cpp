// The command line: help and version print and end the program at once, anything else the game
// does not know ends it with the usage on standard error and status 2, and no arguments run it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "support/case_name.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

struct LineCase {
  const char* name;
  std::vector<const char*> args;  // after the program's name
  int status;                     // -1: the game runs
  const char* out;                // a piece of standard output; "" for nothing at all
  const char* err;                // a piece of standard error; "" for nothing at all
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, PrintsAndEndsOrRuns) {
  const LineCase& c = GetParam();
  std::vector<const char*> argv = {"/usr/games/veltrach"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::ostringstream out;
  std::ostringstream err;
  veltrach::CommandLine command;
  EXPECT_EQ(
      veltrach::HandleCommandLine(static_cast<int>(argv.size()), argv.data(), command, out, err),
      c.status);
  auto holds = [](const std::string& text, const std::string& piece) {
    return piece.empty() ? text.empty() : text.find(piece) != std::string::npos;
  };
  EXPECT_TRUE(holds(out.str(), c.out)) << out.str();
  EXPECT_TRUE(holds(err.str(), c.err)) << err.str();
  // A refusal shows how to ask instead, where errors go.
  if (c.status == 2) {
    EXPECT_NE(err.str().find(veltrach::Usage()), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"Nothing", {}, -1, "", ""},
        LineCase{"Help", {"--help"}, 0, "Usage: veltrach [OPTION]...", ""},
        LineCase{"ShortHelp", {"-h"}, 0, "  -h, --help", ""},
        LineCase{"Version", {"--version"}, 0, "veltrach " VELTRACH_VERSION "\n", ""},
        LineCase{"HelpWinsOverVersion", {"--version", "--help"}, 0, "--version", ""},
        LineCase{
            "UnknownOption", {"--fullscreen"}, 2, "", "veltrach: unknown option \"--fullscreen\""},
        LineCase{"UnknownShortOption", {"-x"}, 2, "", "unknown option \"-x\""},
        LineCase{"AFileName", {"dxinfo.dat"}, 2, "", "unexpected argument \"dxinfo.dat\""},
        LineCase{"UnknownAfterAGoodOne", {"--help", "--bogus"}, 2, "", "\"--bogus\""},
        LineCase{"ValueForAnOptionWithout",
                 {"--help=yes"},
                 2,
                 "",
                 "--help takes no value, but was given \"--help=yes\""},
        LineCase{"UnprintableIsSpelledOut", {"--\x1b[2J"}, 2, "", "\"--\\x1B[2J\""},
        LineCase{"LoneDash", {"-"}, 2, "", "unexpected argument \"-\""},
        LineCase{"Replay", {"--replay", "a.vreplay"}, -1, "", ""},
        LineCase{"ReplayChecked", {"--replay=a.vreplay", "--check"}, -1, "", ""},
        LineCase{"ReplayWithoutItsFile", {"--replay"}, 2, "", "--replay needs a FILE"},
        LineCase{"CheckWithoutAReplay", {"--check"}, 2, "", "--check needs --replay FILE"}),
    testing_support::CaseName());

TEST(CommandLineReplay, NamesTheFileAndWhetherToCheckIt) {
  veltrach::CommandLine command;
  std::string error;
  ASSERT_TRUE(
      veltrach::ParseCommandLine({"--check", "--replay", "-battle.vreplay"}, command, error))
      << error;
  EXPECT_EQ(command.replay, "-battle.vreplay");
  EXPECT_TRUE(command.check);
}

TEST(CommandLineUsage, ListsEveryOptionInAColumn) {
  const std::string usage = veltrach::Usage();
  for (const char* line : {
           "\n  -h, --help         print this help and exit\n",
           "\n      --version      print the version and exit\n",
           "\n      --replay FILE  show a kept battle (Space pauses, Right runs fast, Escape "
           "leaves)\n",
           "\n      --check        with --replay: play it without a window and check its result\n",
       }) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  }
}

}  // namespace
