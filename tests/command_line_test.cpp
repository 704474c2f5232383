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

// One invocation: its arguments, the status HandleCommandLine must return, and a piece of standard
// output and of standard error that must appear, where an empty piece demands that the stream stay
// empty.
struct LineCase {
  const char* name;
  std::vector<const char*> args;  // after the program's name
  int status;                     // -1: the game runs
  const char* out;                // a piece of standard output; "" for nothing at all
  const char* err;                // a piece of standard error; "" for nothing at all
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

// The arguments get a program path in front, as a shell passes them, and the two streams are
// string streams so that what the parser prints can be searched afterwards.
TEST_P(CommandLineTest, PrintsAndEndsOrRuns) {
  const LineCase& c = GetParam();
  std::vector<const char*> argv = {"/usr/games/veltrach"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::ostringstream out;
  std::ostringstream err;
  veltrach::CommandLine command;
  // The size is cast to int to follow the argc convention, and argv.data() hands the pointers over
  // as a C array.
  EXPECT_EQ(
      veltrach::HandleCommandLine(static_cast<int>(argv.size()), argv.data(), command, out, err),
      c.status);
  // An empty piece matches only an empty stream, so Nothing and Replay fail if anything at all is
  // printed; any other piece must occur somewhere in the text.
  auto holds = [](const std::string& text, const std::string& piece) {
    return piece.empty() ? text.empty() : text.find(piece) != std::string::npos;
  };
  // The whole stream is printed on failure, so the actual message shows beside the expected piece.
  EXPECT_TRUE(holds(out.str(), c.out)) << out.str();
  EXPECT_TRUE(holds(err.str(), c.err)) << err.str();
  // A refusal shows how to ask instead, where errors go.
  if (c.status == 2) {
    // Every status-2 case must carry the whole usage text on standard error, not just the one-line
    // complaint that its err piece checks.
    EXPECT_NE(err.str().find(veltrach::Usage()), std::string::npos);
  }
}

// Status 0 means printed and ended, 2 refused and -1 left to run. HostOnPortZero and
// HostOnABigPort bracket the accepted range of 1 to 65535, and an empty port is refused whether it
// comes after = or as a separate empty argument.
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
        LineCase{"CheckWithoutAReplay", {"--check"}, 2, "", "--check needs --replay FILE"},
        LineCase{"Host", {"--host"}, -1, "", ""},
        LineCase{"HostOnAPort", {"--host", "7000"}, -1, "", ""},
        LineCase{"HostOnPortZero", {"--host=0"}, 2, "", "from 1 to 65535, not \"0\""},
        LineCase{"HostOnABigPort", {"--host", "65536"}, 2, "", "not \"65536\""},
        LineCase{"HostOnAnEmptyPort", {"--host="}, 2, "", "--host was given an empty PORT"},
        LineCase{"HostOnAnEmptyArgument", {"--host", ""}, 2, "", "--host was given an empty PORT"},
        LineCase{"Join", {"--join", "192.168.1.20"}, -1, "", ""},
        LineCase{"JoinWithAPort", {"--join=box.local:7000"}, -1, "", ""},
        LineCase{"JoinWithoutAnAddress", {"--join", ":6667"}, 2, "", "type the host's address"},
        LineCase{"JoinAnOddAddress", {"--join", "a b"}, 2, "", "\"a b\" is not an address"},
        LineCase{"JoinABadPort", {"--join", "10.0.0.1:http"}, 2, "", "not \"http\""},
        // A wrong address is quoted whole, as typed, and IPv6 is said not to be taken.
        LineCase{"JoinAnIPv6Address", {"--join", "::1"}, 2, "", "\"::1\" is an IPv6 address"},
        LineCase{"JoinABracketedIPv6Address",
                 {"--join", "[fe80::1]:6667"},
                 2,
                 "",
                 "\"[fe80::1]:6667\" is an IPv6 address"},
        LineCase{"JoinAWebAddress",
                 {"--join", "http://127.0.0.1"},
                 2,
                 "",
                 "\"http://127.0.0.1\" is not an address a host can have"},
        LineCase{"JoinAnAddressWithASlash",
                 {"--join", "10.0.0.1/24:6667"},
                 2,
                 "",
                 "\"10.0.0.1/24:6667\" is not an address"},
        LineCase{"HostAndJoin", {"--host", "--join", "10.0.0.1"}, 2, "", "cannot go together"},
        LineCase{"ReplayAndHost", {"--replay", "a.vreplay", "--host"}, 2, "", "--replay cannot"}),
    testing_support::CaseName());

// --check may come before --replay, and the word after --replay is taken as its FILE even when it
// starts with a dash.
TEST(CommandLineReplay, NamesTheFileAndWhetherToCheckIt) {
  veltrach::CommandLine command;
  std::string error;
  // ParseCommandLine takes the arguments without the program's name and reports a refusal through
  // error, which the assertion prints.
  ASSERT_TRUE(
      veltrach::ParseCommandLine({"--check", "--replay", "-battle.vreplay"}, command, error))
      << error;
  // The file name is kept as typed, leading dash included.
  EXPECT_EQ(command.replay, "-battle.vreplay");
  EXPECT_TRUE(command.check);
}

// The host port is stored as a number, while the join address keeps its :PORT suffix unparsed,
// exactly as typed.
TEST(CommandLineOnline, KeepsThePortAndTheAddressAsGiven) {
  veltrach::CommandLine host;
  std::string error;
  ASSERT_TRUE(veltrach::ParseCommandLine({"--host", "7000"}, host, error)) << error;
  EXPECT_TRUE(host.host);
  EXPECT_EQ(host.host_port, 7000);
  veltrach::CommandLine join;
  ASSERT_TRUE(veltrach::ParseCommandLine({"--join", "box.local:7000"}, join, error)) << error;
  EXPECT_EQ(join.join, "box.local:7000");
}

// Each expected line is wrapped in newlines, so it must stand as a whole line of the usage with
// its description starting in the shared column.
TEST(CommandLineUsage, ListsEveryOptionInAColumn) {
  const std::string usage = veltrach::Usage();
  for (const char* line : {
           "\n  -h, --help                 print this help and exit\n",
           "\n      --version              print the version and exit\n",
           "\n      --replay FILE          show a kept battle (Space pauses, Right runs fast, "
           "Escape leaves)\n",
           "\n      --check                with --replay: play it without a window and check its "
           "result\n",
           "\n      --host [PORT]          host an online game (on port 6667 unless given)\n",
           "\n      --join ADDRESS[:PORT]  join the online game hosted at ADDRESS (port 6667 "
           "unless given)\n",
       }) {
    // Prints the missing line and the whole usage, so a slip in the column shows in the failure.
    EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
  }
}

}  // namespace
