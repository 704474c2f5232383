// Replays: every battle is kept as a file that plays back to the same battle at any time of day;
// a file that is not a whole replay of these rules is refused with what is wrong; a minute of
// eight people fits in a few kilobytes; the folder keeps the newest 50; the replays committed
// beside the tests still come to their recorded results; and the replay window shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "battle/dxfrmreplay.h"
#include "battle/dxfrmwin.h"
#include "battle/lifecycle.h"
#include "battle/replay.h"
#include "build_paths.h"
#include "frontend/dxfrmmenu.h"
#include "sim/digest.h"
#include "support/case_name.h"
#include "support/scripted.h"
#include "toolkit/files.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace veltrach {
namespace {

namespace fs = std::filesystem;
using testing_support::PrintTo;  // cases print as their names
using testing_support::ScriptedBattle;

class ReplayFileTest : public testing_support::ScriptedTest {
 protected:
  // The bytes of the kept replay of a battle of eight computer tanks.
  std::string RecordedBytes() {
    Play(testing_support::GoldenBattle("EightComputers"));
    std::ifstream in(LatestReplay(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A replay of a battle of two people that ended as it began, to fill the folder with.
  Replay EmptyReplay() {
    Recorder recorder;
    game.playertype = testing_support::kTwoPeople;
    game.armoursetting = 3;
    game.reloadtime = 100;
    game.maxshells = kMaxShells;
    recorder.Begin(game, 1.0F);
    return recorder.Finish(game);
  }
};

// A replay plays back to the battle that was played, the file reads back to the bytes it was
// written from, and a decided battle records its survivor.
TEST_F(ReplayFileTest, PlaysBackToTheBattleThatWasPlayed) {
  for (const ScriptedBattle& battle : testing_support::GoldenBattles()) {
    SCOPED_TRACE(battle.name);
    const std::string result = Play(battle);
    const Replay replay = LastReplay();
    BattleState final;
    std::string why;
    EXPECT_TRUE(CheckReplay(replay, final, why)) << why;
    EXPECT_EQ(Digest(final), Digest(game));
    EXPECT_EQ(replay.end, result == "menu" ? ReplayEnd::Left : ReplayEnd::Decided);
    if (result != "menu") {
      EXPECT_EQ(ResultMessage(final), result);
    }
    Replay again;
    ASSERT_TRUE(DecodeReplay(EncodeReplay(replay), again, why)) << why;
    EXPECT_EQ(EncodeReplay(again), EncodeReplay(replay));
  }
}

// Computer tanks draw their targets with the clock's reading: the same battle started at another
// time of day goes otherwise, yet its replay plays the same whenever it is watched.
TEST_F(ReplayFileTest, AReplayPlaysTheSameAtAnyTimeOfDay) {
  ScriptedBattle battle = testing_support::GoldenBattle("EightComputers");
  battle.clock_ms = 9 * 3'600'000;  // 09:00
  Play(battle);
  const uint64_t at_nine = Digest(game);
  const Replay replay = LastReplay();

  battle.clock_ms = 21 * 3'600'000 + 1234;  // 21:00:01.234
  Play(battle);
  EXPECT_NE(Digest(game), at_nine) << "the time of day changes a live battle";

  for (uint64_t later : {0ULL, 3'600'000ULL, 12 * 3'600'000ULL + 77}) {
    headless::AdvanceMs(later);
    BattleState final;
    std::string why;
    EXPECT_TRUE(CheckReplay(replay, final, why)) << why;
    EXPECT_EQ(Digest(final), at_nine);
  }
}

// The check (CRC-32) over everything after the versions, recomputed after a deliberate change.
void Recheck(std::string& bytes) {
  const auto crc = static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
  std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// Where the fields sit: 8 magic, 4 versions, 6 settings, 8 x 16 slots, 74 generator, 4 clock,
// 8 start digest, then frames, closing, raw size and packed size.
constexpr size_t kFramesAt = 8 + 4 + 6 + 8 * 16 + 74 + 4 + 8;
constexpr size_t kRawSizeAt = kFramesAt + 4 + 1;

struct BadBytes {
  std::string name;
  std::string (*spoil)(std::string good);
  std::string says;
};

class BadReplayTest : public ReplayFileTest, public ::testing::WithParamInterface<BadBytes> {};

TEST_P(BadReplayTest, IsRefusedSayingWhatIsWrong) {
  const BadBytes& c = GetParam();
  Replay replay;
  std::string why;
  ASSERT_TRUE(DecodeReplay(RecordedBytes(), replay, why)) << why;
  EXPECT_FALSE(DecodeReplay(c.spoil(RecordedBytes()), replay, why));
  EXPECT_NE(why.find(c.says), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadReplayTest,
    ::testing::Values(
        BadBytes{"Empty", [](std::string) { return std::string(); }, "it is not a Veltrach replay"},
        BadBytes{"AnotherFile", [](std::string) { return std::string("0\r\n300\r\n20\r\n"); },
                 "it is not a Veltrach replay"},
        BadBytes{"CutInTheVersions", [](std::string b) { return b.substr(0, 10); },
                 "it is cut short"},
        BadBytes{"CutInTheMiddle", [](std::string b) { return b.substr(0, b.size() / 2); },
                 "it is damaged or cut short"},
        BadBytes{"CutByOneByte", [](std::string b) { return b.substr(0, b.size() - 1); },
                 "it is damaged or cut short"},
        BadBytes{"OneByteMore", [](std::string b) { return b + 'x'; },
                 "it is damaged or cut short"},
        BadBytes{"AnotherFormat",
                 [](std::string b) {
                   b[8] = 7;
                   return b;
                 },
                 "it is in replay format 7, and this game reads format 1"},
        BadBytes{"AnotherRulesVersion",
                 [](std::string b) {
                   b[10] = 2;
                   Recheck(b);
                   return b;
                 },
                 "it was played by the rules of version 2, and this game plays by version 1"},
        BadBytes{"GigabytesOfInput",
                 [](std::string b) {
                   Put32(b, kRawSizeAt, 0xFFFFFFF0U);
                   Recheck(b);
                   return b;
                 },
                 "it claims 4294967280 bytes of input, more than a battle makes"},
        BadBytes{"MoreFramesThanInput",
                 [](std::string b) {
                   Put32(b, kFramesAt, 0x7FFFFFFFU);
                   Recheck(b);
                   return b;
                 },
                 "its frames are not well formed"},
        BadBytes{"NoArmour",
                 [](std::string b) {
                   b[12] = 0;
                   b[13] = 0;
                   Recheck(b);
                   return b;
                 },
                 "its set-up is not one the game makes"},
        BadBytes{"GarbledInputs",
                 [](std::string b) {
                   // Packed inputs that are not deflate's: the sizes agree, the bytes do not.
                   for (size_t i = kRawSizeAt + 8; i + 16 < b.size(); ++i) b[i] = 'x';
                   Recheck(b);
                   return b;
                 },
                 "its inputs cannot be unpacked"}),
    testing_support::CaseName());

// Changing any one byte anywhere is refused: nothing past the versions is trusted until its
// check agrees, and the versions and the magic are checked for what they are.
TEST_F(ReplayFileTest, EveryByteChangedIsRefused) {
  const std::string good = RecordedBytes();
  Replay replay;
  std::string why;
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x10);
    ASSERT_FALSE(DecodeReplay(bad, replay, why)) << "byte " << at;
    ASSERT_FALSE(why.empty());
  }
}

// A replay whose start is not the one it recorded is played and found out, not trusted.
TEST_F(ReplayFileTest, AStartThatDoesNotPlayAsRecordedIsFoundOut) {
  std::string bytes = RecordedBytes();
  bytes[22] = static_cast<char>(bytes[22] ^ 1);  // slot 1's saved x
  Recheck(bytes);
  Replay replay;
  std::string why;
  ASSERT_TRUE(DecodeReplay(bytes, replay, why)) << why;
  BattleState final;
  EXPECT_FALSE(CheckReplay(replay, final, why));
  EXPECT_EQ(why, "it does not start as it was recorded");
}

struct BadPath {
  std::string name;
  void (*make)(const std::string& path);
  std::string says;
};

class BadReplayPathTest : public ReplayFileTest, public ::testing::WithParamInterface<BadPath> {};

TEST_P(BadReplayPathTest, IsNamedInTheMessage) {
  const BadPath& c = GetParam();
  const std::string path = folder.path() + "odd.vreplay";
  c.make(path);
  Replay replay;
  std::string why;
  EXPECT_FALSE(LoadReplay(path, replay, why));
  EXPECT_EQ(why, "The replay " + path + " cannot be played: it " + c.says + ".");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BadReplayPathTest,
    ::testing::Values(
        BadPath{"Missing", [](const std::string&) {}, "does not exist"},
        BadPath{"Folder", [](const std::string& p) { fs::create_directory(p); }, "is a directory"},
        BadPath{"NamedPipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                "is not a regular file (it is a named pipe)"},
        BadPath{"Huge",
                [](const std::string& p) {
                  std::ofstream(p).close();
                  fs::resize_file(p, 1ULL << 31);
                },
                "is larger than 16777216 bytes (2147483648 bytes)"}),
    testing_support::CaseName());

// Eight people, two on the keyboard and six on pads, each changing what they ask for about four
// times a second for a minute of play: the replay stays under 6 KB.
TEST_F(ReplayFileTest, AMinuteOfEightPeopleFitsInSixKilobytes) {
  WriteSettingsFile(0, 300, 30000);
  RestartProgram();
  game.playertype = {0, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int pad = 1; pad <= 6; ++pad) {
    headless::PadAdded(100 + pad);
    tk::DoEvents();
    game.padnumber[static_cast<size_t>(pad + 2)] = static_cast<int16_t>(pad);
  }
  std::mt19937 random(11);
  constexpr uint64_t kMinute = 180 + 3600;
  const std::array<int16_t, 10> keys{tk::vbKeyLeft,   tk::vbKeyUp,   tk::vbKeyRight, tk::vbKeyDown,
                                     tk::vbKeyReturn, tk::vbKeyA,    tk::vbKeyW,     tk::vbKeyD,
                                     tk::vbKeyS,      tk::vbKeySpace};
  const std::array<tk::PadButton, 5> buttons{tk::PadButton::DpadLeft, tk::PadButton::DpadRight,
                                             tk::PadButton::DpadUp, tk::PadButton::DpadDown,
                                             tk::PadButton::A};
  std::array<bool, 10> key_down{};
  std::array<std::array<bool, 5>, 7> button_down{};
  RunBattle(
      [&](uint64_t frame) {
        if (frame == kMinute) headless::KeyDown(tk::vbKeyEscape);
        if (frame < 180) return;
        // Each person makes a change about every 15 frames.
        for (int person = 1; person <= 8; ++person) {
          if (random() % 15 != 0) continue;
          if (person <= 2) {
            const size_t k = static_cast<size_t>((person - 1) * 5) + random() % 5;
            key_down[k] = !key_down[k];
            if (key_down[k]) {
              headless::KeyDown(keys[k]);
            } else {
              headless::KeyUp(keys[k]);
            }
          } else {
            const size_t b = random() % 5;
            auto& down = button_down[static_cast<size_t>(person - 2)][b];
            down = !down;
            headless::PadButton(100 + person - 2, buttons[b], down);
          }
        }
      },
      kMinute + 10);
  ASSERT_EQ(frames_run, kMinute);
  const Replay replay = LastReplay();
  const size_t size = EncodeReplay(replay).size();
  RecordProperty("bytes", static_cast<int>(size));
  std::cout << "a minute of eight people: " << size << " bytes\n";
  EXPECT_LE(size, 6U * 1024U);
}

// Each battle's replay is kept in replays/ beside the settings; the folder holds the newest 50
// and leaves alone what is not a replay.
TEST_F(ReplayFileTest, TheFolderKeepsTheNewestFifty) {
  RestartProgram();
  const std::string replays = folder.path() + "replays/";
  EXPECT_EQ(ReplaysFolder(), replays);
  fs::create_directories(replays);
  std::ofstream(replays + "notes.txt") << "mine";
  const Replay replay = EmptyReplay();
  for (int i = 0; i < 53; ++i) KeepReplay(replay);
  const std::vector<std::string> kept = tk::FilesEndingIn(replays, kReplaySuffix);
  EXPECT_EQ(kept.size(), 50U);
  EXPECT_TRUE(fs::exists(replays + "notes.txt"));
  EXPECT_EQ(LatestReplay(), replays + kept.back());
  const std::vector<std::string>& log = headless::EventLog();
  ASSERT_EQ(log.size(), 53U);
  EXPECT_EQ(log.back(), "replay kept: " + LatestReplay()) << "the newest sorts last";
}

// A replay the player renamed to keep has no time in its name: it is never the one taken for
// the latest battle, and never removed as the oldest, whether its name sorts before the kept
// ones or after them.
TEST_F(ReplayFileTest, ReplaysThePlayerNamedAreNeitherLatestNorRemoved) {
  RestartProgram();
  const std::string replays = ReplaysFolder();
  fs::create_directories(replays);
  const std::vector<std::string> named = {"1st-win.vreplay", "best-battle.vreplay",
                                          "20261213-best.vreplay"};
  for (const std::string& name : named) std::ofstream(replays + name) << "mine";
  const Replay replay = EmptyReplay();
  for (int i = 0; i < 51; ++i) KeepReplay(replay);
  for (const std::string& name : named) EXPECT_TRUE(fs::exists(replays + name)) << name;
  EXPECT_EQ(tk::FilesEndingIn(replays, kReplaySuffix).size(), 50U + named.size());
  const std::vector<std::string>& log = headless::EventLog();
  ASSERT_EQ(log.size(), 51U);
  EXPECT_EQ("replay kept: " + LatestReplay(), log.back());
}
TEST_F(ReplayFileTest, AReplayThatCannotBeKeptLeavesTheGameAsItWas) {
  folder.WriteFile("replays", "a file where the folder would be");
  Play(testing_support::GoldenBattle("PeopleDuelEnterWins"));
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), "Player 1 Wins");
  EXPECT_TRUE(headless::Messages().empty()) << "no box for it: the battle is over";
  EXPECT_EQ(LatestReplay(), "");
}

// The replays committed beside the tests come to their recorded results and digests; a change
// of the rules that alters them must raise the rules' version.
struct CommittedCase {
  std::string name;
  std::string file;
  std::string result;
};

class CommittedReplayTest : public ::testing::TestWithParam<CommittedCase> {};

// Writes the committed replays afresh, after a change of the rules' version: run the test
// binary with --gtest_also_run_disabled_tests --gtest_filter='*WriteTheCommittedReplays'.
TEST_F(ReplayFileTest, DISABLED_WriteTheCommittedReplays) {
  const std::vector<std::pair<std::string, ScriptedBattle>> battles{
      {"keyboard-duel.vreplay", testing_support::GoldenBattle("PeopleDuelEnterWins")},
      {"eight-computers.vreplay", testing_support::GoldenBattle("EightComputers")},
      {"people-on-pads.vreplay", testing_support::PadsBattle()}};
  for (const auto& [file, battle] : battles) {
    std::cout << file << ": " << Play(battle) << "\n";
    fs::copy_file(LatestReplay(), testing_support::SourceDir() + "/tests/replays/" + file,
                  fs::copy_options::overwrite_existing);
  }
}

TEST_P(CommittedReplayTest, ComesToItsRecordedResult) {
  const std::string path = testing_support::SourceDir() + "/tests/replays/" + GetParam().file;
  Replay replay;
  std::string why;
  ASSERT_TRUE(LoadReplay(path, replay, why)) << why;
  BattleState final;
  EXPECT_TRUE(CheckReplay(replay, final, why)) << why;
  EXPECT_EQ(final.outcome == Outcome::Decided ? ResultMessage(final) : "menu", GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommittedReplayTest,
    ::testing::Values(CommittedCase{"KeyboardDuel", "keyboard-duel.vreplay", "Player 1 Wins"},
                      CommittedCase{"EightComputers", "eight-computers.vreplay", "Player 3 Wins"},
                      CommittedCase{"PeopleOnPads", "people-on-pads.vreplay", "Player 6 Wins"}),
    testing_support::CaseName());

// The replay window.

class ReplayWindowTest : public testing_support::ScriptedTest {
 protected:
  struct Showing {
    std::vector<uint64_t> frames;  // a digest of each picture shown
    std::vector<std::string> sounds;
    std::string result;
  };

  // Plays a battle, or (with `replay`) the menu's Replay button, and keeps what was shown.
  Showing Watch(const ScriptedBattle* battle, const std::function<void(uint64_t)>& each = {}) {
    Showing s;
    headless::ClearSounds();
    auto look = [&](uint64_t frame) {
      s.frames.push_back(testing_support::FrameDigest());
      if (each) each(frame);
    };
    if (battle != nullptr) {
      watch_frames = look;
      Play(*battle);
    } else {
      headless::SetFrameHook([&](uint64_t) { look(s.frames.size() + 1); });
      headless::Click(dxfrmmenu, "cmdreplay");
      headless::RunUntil([] { return dxfrmreplay.Loaded(); }, 1000);
      headless::RunUntil([] { return !dxfrmreplay.Loaded(); }, 600'000);
      headless::SetFrameHook(nullptr);
    }
    for (const headless::SoundRecord& r : headless::Sounds()) {
      if (!r.stop)
        s.sounds.push_back(std::to_string(static_cast<int>(r.sound)) + "@" + std::to_string(r.pan) +
                           "/" + std::to_string(r.source));
    }
    s.result = dxfrmwin.Visible() ? dxfrmwin.lblwin.Caption() : "menu";
    return s;
  }
};

// The Replay button shows the last battle as it was played: every picture, every sound, the
// result box.
TEST_F(ReplayWindowTest, ShowsTheLastBattleAsItWasPlayed) {
  for (const char* name : {"EightComputers", "PeopleAmongSixComputersLeftWithEscape"}) {
    SCOPED_TRACE(name);
    const Showing played = Watch(&testing_support::GoldenBattle(name));
    if (played.result != "menu") {
      headless::Click(dxfrmwin, "Command1");
      tk::DoEvents();
    }
    ASSERT_TRUE(dxfrmmenu.Visible());
    const uint64_t before = Digest(game);
    const Showing replayed = Watch(nullptr);
    EXPECT_EQ(replayed.result, played.result);
    EXPECT_EQ(replayed.frames.size(), played.frames.size());
    EXPECT_TRUE(replayed.frames == played.frames) << "the pictures differ";
    EXPECT_EQ(replayed.sounds, played.sounds);
    if (replayed.result != "menu") {
      headless::Click(dxfrmwin, "Command1");
      tk::DoEvents();
    }
    EXPECT_TRUE(dxfrmmenu.Visible());
    EXPECT_EQ(Digest(game), before) << "watching a replay leaves this machine's battle as it was";
  }
}

// Space holds the battle where it is (the picture stays on the screen), Right held runs four
// frames for every one shown, and Escape leaves for the menu at once.
TEST_F(ReplayWindowTest, SpacePausesRightRunsFastEscapeLeaves) {
  Play(testing_support::GoldenBattle("EightComputers"));
  headless::Click(dxfrmwin, "Command1");
  tk::DoEvents();
  std::vector<uint32_t> stepped;  // the replay's frame at each picture shown
  const Showing shown = Watch(nullptr, [&](uint64_t picture) {
    stepped.push_back(dxfrmreplay.frame);
    if (picture == 100) headless::KeyDown(tk::vbKeySpace);
    if (picture == 110) {
      headless::KeyUp(tk::vbKeySpace);
      headless::KeyDown(tk::vbKeySpace);
    }
    if (picture == 111) headless::KeyUp(tk::vbKeySpace);
    if (picture == 120) headless::KeyDown(tk::vbKeyRight);
    if (picture == 130) headless::KeyUp(tk::vbKeyRight);
    if (picture == 140) headless::KeyDown(tk::vbKeyEscape);
  });
  ASSERT_GE(stepped.size(), 140U);
  EXPECT_EQ(stepped[99], 100U);
  // Paused from picture 101 to 110: the same frame, shown again.
  for (size_t i = 100; i < 110; ++i) EXPECT_EQ(stepped[i], 100U) << "picture " << i + 1;
  EXPECT_EQ(shown.frames[105], shown.frames[99]);
  EXPECT_EQ(stepped[111], 102U);
  // Fast from picture 121 to 130.
  EXPECT_EQ(stepped[129] - stepped[119], 40U);
  EXPECT_EQ(stepped[139] - stepped[129], 10U);
  EXPECT_EQ(shown.result, "menu");
  EXPECT_EQ(stepped.size(), 140U) << "Escape leaves after the picture it came in";
  EXPECT_TRUE(dxfrmmenu.Visible());
  const std::vector<std::string>& log = headless::EventLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "replay paused at frame 100"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "replay resumed at frame 100"), log.end());
}

// A screen that fails under a replay ends the replay with a box saying why, not the program.
TEST_F(ReplayWindowTest, AScreenThatFailsEndsTheReplayOnly) {
  Play(testing_support::GoldenBattle("EightComputers"));
  headless::Click(dxfrmwin, "Command1");
  tk::DoEvents();
  const size_t boxes_before = headless::Messages().size();
  const Showing shown = Watch(nullptr, [](uint64_t picture) {
    if (picture == 50) headless::FailNextPresent();
  });
  EXPECT_EQ(shown.frames.size(), 50U) << "no picture after the failure";
  ASSERT_EQ(headless::Messages().size(), boxes_before + 1);
  EXPECT_EQ(headless::Messages().back().text.rfind("The replay stopped on an error: ", 0), 0U)
      << headless::Messages().back().text;
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(headless::Ended());
}

// A replay given on the command line has no menu to come back to: the program ends when the
// replay is over, with status 0 when it was watched or left, and 1 when it could not be shown
// through, as for a file that cannot be played.
struct CommandLineReplayCase {
  std::string name;
  bool refuse_screen;  // the screen cannot be taken at all
  uint64_t fail_at;    // the present after this picture fails, when not 0
  uint64_t escape_at;  // Escape after this picture, when not 0
  int status;
};

class CommandLineReplayTest : public ReplayWindowTest,
                              public ::testing::WithParamInterface<CommandLineReplayCase> {};

TEST_P(CommandLineReplayTest, EndsTheProgramWithWhatBecameOfIt) {
  const CommandLineReplayCase& c = GetParam();
  const std::string path = testing_support::SourceDir() + "/tests/replays/keyboard-duel.vreplay";
  // As the program starts with --replay: no menu, and no window to hand the screen back to.
  ASSERT_TRUE(headless::Call([] { dxfrmmenu.Unload(); }));
  SetHomeWindow(nullptr);
  headless::RefuseFullScreen(c.refuse_screen);
  uint64_t pictures = 0;
  headless::SetFrameHook([&](uint64_t) {
    ++pictures;
    if (pictures == c.fail_at) headless::FailNextPresent();
    if (pictures == c.escape_at) headless::KeyDown(tk::vbKeyEscape);
  });
  headless::Call([&] {
    if (!OpenReplayWindow(path)) tk::End(1);
  });
  const bool result_shown = headless::RunUntil([] { return dxfrmwin.Visible(); }, 600'000);
  if (result_shown) headless::Click(dxfrmwin, "Command1");
  headless::RunFor(1000);
  EXPECT_EQ(result_shown, c.status == 0 && c.escape_at == 0);
  EXPECT_TRUE(headless::Ended());
  EXPECT_EQ(headless::ExitCode(), c.status);
  EXPECT_FALSE(headless::FullScreen());
  EXPECT_EQ(headless::Messages().size(), c.status == 0 ? 0U : 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CommandLineReplayTest,
    ::testing::Values(CommandLineReplayCase{"WatchedToItsResult", false, 0, 0, 0},
                      CommandLineReplayCase{"LeftWithEscape", false, 0, 40, 0},
                      CommandLineReplayCase{"ScreenRefused", true, 0, 0, 1},
                      CommandLineReplayCase{"ScreenFailingOnTheWay", false, 40, 0, 1}),
    testing_support::CaseName());

TEST_F(ReplayWindowTest, WithNothingToReplayTheButtonSaysWhereReplaysAreKept) {
  headless::Click(dxfrmmenu, "cmdreplay");
  tk::DoEvents();
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text,
            "There is no battle to replay yet: each battle is kept in " + folder.path() +
                "replays/ when it ends.");
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmreplay.Loaded());
}

TEST_F(ReplayWindowTest, ADamagedLatestReplayIsNamedAndTheMenuStays) {
  fs::create_directories(folder.path() + "replays");
  folder.WriteFile("replays/20990101-000000-000.vreplay", "VLTRRPLY");
  headless::Click(dxfrmmenu, "cmdreplay");
  tk::DoEvents();
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text, "The replay " + folder.path() +
                                              "replays/20990101-000000-000.vreplay cannot be "
                                              "played: it is cut short.");
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmreplay.Loaded());
}

}  // namespace
}  // namespace veltrach
