// The online windows on the simulated network: the menu's Online button, hosting and joining
// (with what the player types), the lobby, a battle against another machine run to its result in
// the online battle window, the replay every machine keeps, and the ways a game ends early. The
// other machine is a session the test drives, on the same network and clock as the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "battle/dxfrmnet.h"
#include "battle/dxfrmwin.h"
#include "battle/lifecycle.h"
#include "battle/online.h"
#include "battle/replay.h"
#include "frontend/dxfrmlobby.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmonline.h"
#include "net/session.h"
#include "sim/digest.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/headless/fake_router.h"
#include "toolkit/headless/sim_network.h"
#include "toolkit/keys.h"

namespace {

namespace fs = std::filesystem;
namespace net = veltrach::net;
using testing_support::PrintTo;  // cases print as their names
using veltrach::dxfrmlobby;
using veltrach::dxfrmmenu;
using veltrach::dxfrmnet;
using veltrach::dxfrmonline;
using veltrach::dxfrmwin;

// The program's machine is the first on the network since the reset.
constexpr const char* kProgramAddress = "10.0.0.1";

// Another machine of the game, driven by the test.
struct Remote {
  explicit Remote(const std::string& address, const std::string& version = VELTRACH_VERSION) {
    transport = headless::ClockedMachine(address);
    net::Session::Options options;
    options.game_version = version;
    options.seed = 11;
    session = std::make_unique<net::Session>(*transport, options);
    session->log = [](const std::string&) {};
  }
  void Poll() {
    // Its people drive forwards and fire all battle long.
    veltrach::PerSlot<uint8_t> held{};
    for (int slot = 1; slot <= veltrach::kSlots; ++slot) {
      if ((session->MySlots() >> (slot - 1) & 1) != 0) {
        held[static_cast<size_t>(slot)] = veltrach::kRequestForward | veltrach::kRequestFire;
      }
    }
    session->SetRequests(held);
    session->Poll(headless::NowMicros());
  }
  std::unique_ptr<tk::Transport> transport;
  std::unique_ptr<net::Session> session;
};

class OnlineWindowTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // One hit ends a tank: battles are short.
    WriteSettingsFile(0, 100, 1);
  }
  void TearDown() override {
    headless::SetFrameHook(nullptr);
    remote.reset();
    GameTest::TearDown();
  }
  // Runs the program, the other machine heard all along, until `done` or `limit_ms` pass.
  bool RunUntil(const std::function<bool()>& done, uint64_t limit_ms) {
    headless::SetFrameHook([this](uint64_t) {
      if (remote) remote->Poll();
    });
    return headless::RunUntil(
        [&] {
          if (remote) remote->Poll();
          return done();
        },
        limit_ms);
  }
  void OpenOnlineWindow() {
    ASSERT_TRUE(StartProgram());
    headless::Click(dxfrmmenu, "cmdonline");
    tk::DoEvents();
    ASSERT_TRUE(dxfrmonline.Visible());
    ASSERT_FALSE(dxfrmmenu.Visible());
  }
  // Types an address into the online window and asks to join it.
  void Join(const std::string& address) {
    headless::Type(address);
    headless::KeyDown(tk::vbKeyReturn);
    headless::KeyUp(tk::vbKeyReturn);
    tk::DoEvents();
  }
  // Joins the game `remote` hosts at `address` through the online window, takes slot 2 there
  // and has the host start the battle.
  void JoinAndStart(const std::string& address) {
    OpenOnlineWindow();
    Join(address);
    ASSERT_TRUE(RunUntil([] { return dxfrmlobby.Visible(); }, 3000));
    headless::Click(dxfrmlobby, "cmdtake(2)");
    ASSERT_TRUE(RunUntil(
        [&] {
          return remote->session->CanStart() &&
                 remote->session->lobby().drivers[2] == net::kPersonOf + 1;
        },
        2000));
    remote->session->StartBattle(headless::NowMicros());
  }
  // A long battle hosted by the other machine at `address`, this machine's person in slot 2;
  // returns once its window is open, `each` called on every frame.
  void JoinABattle(const std::string& address, const std::function<void(uint64_t)>& each) {
    WriteSettingsFile(0, 100, 200);
    remote = std::make_unique<Remote>(address);
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(remote->session->Host(port, error)) << error;
    ASSERT_NO_FATAL_FAILURE(JoinAndStart(address));
    headless::SetFrameHook([this, each](uint64_t frame) {
      remote->Poll();
      each(frame);
    });
    ASSERT_TRUE(headless::RunUntil([] { return dxfrmnet.Loaded(); }, 2000));
  }
  static std::vector<std::string> KeptReplays(const std::string& folder) {
    std::vector<std::string> kept;
    if (!fs::exists(folder + "replays")) return kept;
    for (const auto& entry : fs::directory_iterator(folder + "replays")) {
      kept.push_back(entry.path().string());
    }
    return kept;
  }

  std::unique_ptr<Remote> remote;
};

TEST_F(OnlineWindowTest, TheMenusOnlineButtonOpensItAndBackReturns) {
  OpenOnlineWindow();
  EXPECT_EQ(dxfrmonline.Caption(), "Online");
  headless::Click(dxfrmonline, "cmdback");
  tk::DoEvents();
  EXPECT_TRUE(dxfrmmenu.Visible());
  EXPECT_FALSE(dxfrmonline.Visible());
}

// The host's whole evening: its lobby shows the port and its addresses, another machine joins and
// takes a slot, the battle runs on both machines to the same result, both keep the same replay,
// and Continue leads back to the lobby for another battle.
TEST_F(OnlineWindowTest, AHostedBattleEndsAlikeOnBothMachinesAndBothKeepItsReplay) {
  OpenOnlineWindow();
  headless::Click(dxfrmonline, "cmdhost");
  tk::DoEvents();
  ASSERT_TRUE(dxfrmlobby.Visible());
  EXPECT_NE(dxfrmlobby.lblgame.Caption().find("Hosting on port 6667"), std::string::npos)
      << dxfrmlobby.lblgame.Caption();
  EXPECT_NE(dxfrmlobby.lblgame.Caption().find(veltrach::MachineAddresses()), std::string::npos);
  EXPECT_EQ(dxfrmlobby.lbldriver(1).Caption(), "A person here");
  EXPECT_EQ(dxfrmlobby.lbldriver(2).Caption(), "Computer");

  remote = std::make_unique<Remote>("10.0.0.50");
  std::string error;
  ASSERT_TRUE(remote->session->Join(kProgramAddress, 6667, headless::NowMicros(), error)) << error;
  ASSERT_TRUE(
      RunUntil([&] { return remote->session->state() == net::Session::State::Lobby; }, 2000));
  remote->session->TakeSlot(2, true);
  ASSERT_TRUE(RunUntil([&] { return dxfrmlobby.lbldriver(2).Caption() != "Computer"; }, 2000));
  EXPECT_EQ(dxfrmlobby.lbldriver(2).Caption(), "A person at machine 2, Good");
  EXPECT_FALSE(dxfrmlobby.cmdtake(2).enabled) << "a slot another machine's person took";
  EXPECT_NE(dxfrmlobby.lblmachines.Caption().find("machine 2 Good"), std::string::npos)
      << dxfrmlobby.lblmachines.Caption();
  EXPECT_EQ(dxfrmlobby.lblsettings.Caption(), "Reload Time 100, Armour 1");

  // The host's person gives slot 1 to the computer: two people who never touch a key could
  // outlast every computer tank and sit there for ever.
  headless::Click(dxfrmlobby, "cmdtake(1)");
  ASSERT_TRUE(RunUntil([] { return dxfrmlobby.lbldriver(1).Caption() == "Computer"; }, 1000));

  headless::ClearSounds();
  const uint64_t frames_before = headless::FrameCount();
  headless::Click(dxfrmlobby, "cmdstart");
  ASSERT_TRUE(RunUntil([] { return dxfrmnet.Loaded(); }, 2000));
  ASSERT_TRUE(RunUntil([] { return dxfrmwin.Visible(); }, 300'000)) << "no result";
  // The other machine hears the last sealed frames a moment later.
  ASSERT_TRUE(
      RunUntil([&] { return remote->session->state() == net::Session::State::Over; }, 2000));
  const veltrach::BattleState& theirs = remote->session->Confirmed();
  EXPECT_EQ(dxfrmwin.lblwin.Caption(), veltrach::ResultMessage(theirs));
  EXPECT_FALSE(dxfrmnet.Loaded());
  // Shown frame by frame, and heard once each, however often a guess was put right.
  EXPECT_GT(headless::FrameCount() - frames_before, 180U) << "the start delay alone is 180";
  int starts = 0;
  int shots = 0;
  for (const headless::SoundRecord& r : headless::Sounds()) {
    starts += !r.stop && r.sound == tk::Sound::Start;
    shots += !r.stop && r.sound == tk::Sound::Shot;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_GT(shots, 0);

  // The same replay here and there, and it plays to the same end.
  const std::vector<std::string> kept = KeptReplays(folder.path());
  ASSERT_EQ(kept.size(), 1U);
  veltrach::Replay mine;
  ASSERT_TRUE(veltrach::LoadReplay(kept[0], mine, error)) << error;
  const veltrach::Replay other =
      veltrach::ReplayOfSealed(remote->session->Beginning(), remote->session->SealedLog(), 1);
  EXPECT_EQ(veltrach::EncodeReplay(mine), veltrach::EncodeReplay(other));
  veltrach::BattleState final;
  EXPECT_TRUE(veltrach::CheckReplay(mine, final, error)) << error;
  EXPECT_EQ(veltrach::Digest(final), veltrach::Digest(theirs));

  headless::Click(dxfrmwin, "Command1");
  ASSERT_TRUE(RunUntil([] { return dxfrmlobby.Visible(); }, 1000));
  ASSERT_TRUE(
      RunUntil([] { return veltrach::Online()->state() == net::Session::State::Lobby; }, 1000));
  EXPECT_TRUE(dxfrmlobby.cmdstart.enabled);
  EXPECT_EQ(dxfrmlobby.lbldriver(2).Caption(), "A person at machine 2, Good");
}

// A joiner may still be looking at a battle's result when the host starts the next one; that
// battle runs here meanwhile. What this machine's person held as the last battle ended, and let
// go of while the result showed, drives nothing in it, and when its window opens it sounds only
// what it shows from then on, not the frames that ran unseen.
TEST_F(OnlineWindowTest, ABattleStartedWhileTheResultShowsTakesNothingFromTheLastOne) {
  remote = std::make_unique<Remote>("10.0.0.85");
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(remote->session->Host(port, error)) << error;
  // One hit ends a tank; the host's person leaves slot 1 to the computer.
  remote->session->SetSettings(1, 100);
  remote->session->TakeSlot(1, false);
  ASSERT_NO_FATAL_FAILURE(JoinAndStart("10.0.0.85"));
  // The whole battle runs inside one tick of its window, where time goes on only as pictures
  // are paced: the host is heard after each picture, and once the battle is decided here, both
  // machines are given the time to agree on it.
  headless::SetFrameHook([this](uint64_t) {
    remote->Poll();
    for (int ms = 0; ms < 2000 && veltrach::Online()->state() == net::Session::State::Battle &&
                     veltrach::Online()->Battle().outcome != veltrach::Outcome::Playing;
         ++ms) {
      headless::AdvanceMs(1);
      remote->Poll();
      veltrach::PollOnline();
    }
  });
  ASSERT_TRUE(headless::RunUntil([] { return dxfrmnet.Loaded(); }, 2000));
  // Slot 2 drives forwards to the end of the battle; the key is let go while the result shows.
  headless::KeyDown(tk::vbKeyUp);
  ASSERT_TRUE(headless::RunUntil([] { return dxfrmwin.Visible(); }, 300'000)) << "no result";
  headless::KeyUp(tk::vbKeyUp);
  ASSERT_TRUE(
      RunUntil([&] { return remote->session->state() == net::Session::State::Over; }, 2000));

  // The host goes on to the next battle at once, and it runs well past its start delay.
  remote->session->BackToLobby();
  remote->session->StartBattle(headless::NowMicros());
  ASSERT_TRUE(RunUntil([&] { return remote->session->Battle().frame > 300; }, 20'000));
  ASSERT_TRUE(dxfrmwin.Visible());
  const std::vector<net::SealedFrame>& sealed = remote->session->SealedLog();
  ASSERT_GT(sealed.size(), 240U);
  EXPECT_TRUE(std::none_of(sealed.begin(), sealed.end(), [](const net::SealedFrame& f) {
    return f.masks[2] != 0;
  })) << "slot 2 was driven with what was held as the last battle ended";

  // Continue opens its window; a few pictures in, this machine's person leaves.
  headless::ClearSounds();
  uint64_t opened_at = 0;
  int pictures = 0;
  headless::SetFrameHook([&](uint64_t) {
    remote->Poll();
    if (++pictures == 1) opened_at = headless::NowMicros();
    if (pictures == 30) dxfrmnet.leaving = true;
  });
  headless::Click(dxfrmwin, "Command1");
  ASSERT_TRUE(headless::RunUntil([] { return dxfrmnet.Loaded(); }, 1000));
  ASSERT_TRUE(headless::RunUntil([] { return !dxfrmnet.Loaded(); }, 10'000));
  ASSERT_EQ(pictures, 30);
  int starts = 0;
  int at_opening = 0;
  for (const headless::SoundRecord& r : headless::Sounds()) {
    if (r.stop) continue;
    starts += r.sound == tk::Sound::Start;
    at_opening += r.at_micros <= opened_at + 20'000;
  }
  EXPECT_EQ(starts, 0) << "the battle's start was heard long after it";
  EXPECT_LE(at_opening, 4) << "frames run unseen were heard as the window opened";
}

// Joining by typing the host's address: the lobby names the host and this machine, and a slot
// taken here is the host's news at once.
TEST_F(OnlineWindowTest, AJoinTypedInReachesTheHostsLobby) {
  remote = std::make_unique<Remote>("10.0.0.60");
  uint16_t port = 7000;
  std::string error;
  ASSERT_TRUE(remote->session->Host(port, error)) << error;
  OpenOnlineWindow();
  // A character typed wrong is taken back.
  headless::Type("10.0.0.6");
  headless::KeyDown(tk::vbKeyBack);
  tk::DoEvents();
  EXPECT_EQ(dxfrmonline.address, "10.0.0.");
  EXPECT_EQ(dxfrmonline.lbladdress.Caption(), " 10.0.0._");
  Join("60:7000");
  ASSERT_TRUE(RunUntil([] { return dxfrmlobby.Visible(); }, 3000));
  EXPECT_EQ(dxfrmlobby.lblgame.Caption(), "In the game at 10.0.0.60:7000 as machine 2.");
  EXPECT_EQ(dxfrmlobby.lbldriver(1).Caption(), "A person at the host, Good");
  EXPECT_FALSE(dxfrmlobby.cmdchange(3).enabled) << "only the host changes the computer's slots";
  EXPECT_EQ(dxfrmlobby.lblrouter.Caption(), "") << "a joiner asks its router for nothing";
  EXPECT_EQ(headless::RouterRequests(), 0);
  EXPECT_EQ(dxfrmlobby.cmdstart.Caption(), "Waiting");
  EXPECT_EQ(dxfrmlobby.lblkeys.Caption(), "Take a slot to play from this machine.");

  // The lobby says which keys drive a slot taken here: this machine's first person is on the
  // arrows and Enter whichever slot it takes, the second on W, A, S, D and Space.
  headless::Click(dxfrmlobby, "cmdtake(3)");
  ASSERT_TRUE(RunUntil([&] { return dxfrmlobby.lbldriver(3).Caption() == "A person here"; }, 2000));
  EXPECT_EQ(remote->session->lobby().drivers[3], net::kPersonOf + 1);
  EXPECT_EQ(dxfrmlobby.cmdtake(3).Caption(), "Give");
  EXPECT_EQ(dxfrmlobby.lblkeys.Caption(), "Player 3 on the arrow keys and Enter or pad 1");
  headless::Click(dxfrmlobby, "cmdtake(5)");
  ASSERT_TRUE(RunUntil([&] { return dxfrmlobby.lbldriver(5).Caption() == "A person here"; }, 2000));
  EXPECT_EQ(dxfrmlobby.lblkeys.Caption(),
            "Player 3 on the arrow keys and Enter or pad 1; Player 5 on W, A, S, D and Space or "
            "pad 2");

  // Leaving tells the host, whose lobby gives the slot back to the computer.
  headless::Click(dxfrmlobby, "cmdleave");
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.Visible(); }, 1000));
  ASSERT_TRUE(
      RunUntil([&] { return remote->session->lobby().drivers[3] == net::kDriverComputer; }, 3000));
  EXPECT_EQ(veltrach::Online(), nullptr);
}

struct RouterCase {
  const char* name;
  headless::FakeRouter router;
  const char* says;
  bool mapped;  // whether the router holds the port open while the host is in its lobby
};

class RouterTest : public OnlineWindowTest, public ::testing::WithParamInterface<RouterCase> {};

// Hosting asks the router for the port. The lobby says it asks, then where others join from the
// internet or plainly why they cannot; everything else shows as ever. Leaving closes the port.
TEST_P(RouterTest, TheHostsLobbySaysWhatTheRouterDidAndLeavingClosesThePort) {
  const RouterCase& c = GetParam();
  headless::SetRouter(c.router);
  OpenOnlineWindow();
  headless::Click(dxfrmonline, "cmdhost");
  tk::DoEvents();
  ASSERT_TRUE(dxfrmlobby.Visible());
  EXPECT_EQ(dxfrmlobby.lblrouter.Caption(),
            "Asking the router to open port 6667 to the internet...");
  ASSERT_TRUE(RunUntil([] { return dxfrmlobby.lblrouter.Caption().rfind("Asking", 0) != 0; },
                       c.router.answer_ms + 100));
  EXPECT_EQ(dxfrmlobby.lblrouter.Caption(), c.says);
  EXPECT_NE(dxfrmlobby.lblgame.Caption().find("Hosting on port 6667"), std::string::npos);
  EXPECT_EQ(dxfrmlobby.lbldriver(1).Caption(), "A person here");
  const auto& log = headless::EventLog();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string("lobby router: ") + c.says), log.end());
  ASSERT_EQ(headless::RouterMappings().size(), c.mapped ? 1U : 0U);
  if (c.mapped) {
    EXPECT_EQ(headless::RouterMappings()[0].port, 6667);
  }

  headless::Click(dxfrmlobby, "cmdleave");
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.Visible(); }, 1000));
  EXPECT_TRUE(headless::RouterMappings().empty()) << "the port is still open after leaving";
  EXPECT_EQ(headless::RouterRequests(), 1);
  EXPECT_TRUE(headless::Messages().empty()) << "a router's answer is no reason for a box";
}

headless::FakeRouter Router(headless::FakeRouter::Kind kind, const char* address = "203.0.113.7",
                            uint16_t outside_port = 0) {
  headless::FakeRouter r;
  r.kind = kind;
  r.address = address;
  r.outside_port = outside_port;
  r.answer_ms = 2500;
  return r;
}

using Kind = headless::FakeRouter::Kind;
INSTANTIATE_TEST_SUITE_P(
    Routers, RouterTest,
    ::testing::Values(
        RouterCase{"OpensThePort", Router(Kind::Opens),
                   "Others join at 203.0.113.7:6667 from the internet.", true},
        RouterCase{"OpensAnotherPortOutside", Router(Kind::Opens, "198.51.100.20", 40001),
                   "Others join at 198.51.100.20:40001 from the internet.", true},
        RouterCase{"Refuses", Router(Kind::Refuses),
                   "The router would not open port 6667 (the router refused: "
                   "ConflictInMappingEntry). Forward UDP port 6667 to this machine to be joined "
                   "from the internet.",
                   false},
        RouterCase{"StandsBehindTheProvidersRouter", Router(Kind::Opens, "100.64.12.34"),
                   "The router would not open port 6667 (the router's own address 100.64.12.34 "
                   "is not on the internet: another router stands in front of it). Forward UDP "
                   "port 6667 to this machine to be joined from the internet.",
                   false},
        RouterCase{"NoRouterAtAll", Router(Kind::None),
                   "No router answered: from the internet, others join only if UDP port 6667 "
                   "reaches this machine.",
                   false}),
    testing_support::CaseName());

struct JoinFailure {
  const char* name;
  const char* typed;
  const char* host_version;  // of a host at 10.0.0.70; nullptr for no host
  const char* says;
};

class JoinFailureTest : public OnlineWindowTest,
                        public ::testing::WithParamInterface<JoinFailure> {};

// A join that cannot go through says why in the window and on standard error, within 10 s, and
// the player can try again.
TEST_P(JoinFailureTest, SaysWhyAndLetsThePlayerTryAgain) {
  const JoinFailure& c = GetParam();
  if (c.host_version != nullptr) {
    remote = std::make_unique<Remote>("10.0.0.70", c.host_version);
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(remote->session->Host(port, error)) << error;
  }
  OpenOnlineWindow();
  testing::internal::CaptureStderr();
  Join(c.typed);
  const uint64_t asked = headless::NowMs();
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.cmdjoin.enabled; }, 12'000));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_LE(headless::NowMs() - asked, 10'100U);
  EXPECT_NE(dxfrmonline.lblstatus.Caption().find(c.says), std::string::npos)
      << dxfrmonline.lblstatus.Caption();
  EXPECT_TRUE(dxfrmonline.Visible());
  EXPECT_FALSE(dxfrmlobby.Visible());
  EXPECT_EQ(veltrach::Online(), nullptr);
  EXPECT_NE(err.find(c.says), std::string::npos) << err;
  EXPECT_EQ(dxfrmonline.lblstatus.Caption().rfind("Cannot join: ", 0), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, JoinFailureTest,
    ::testing::Values(
        JoinFailure{"NobodyAnswers", "10.0.0.99", nullptr, "no answer from 10.0.0.99:6667"},
        JoinFailure{"AnotherVersion", "10.0.0.70", "0.1", "the host plays Veltrach 0.1"},
        JoinFailure{"NotAnAddress", "box_1", nullptr, "\"box_1\" is not an address"},
        JoinFailure{"NothingTyped", "", nullptr, "type the host's address"},
        JoinFailure{"NoPort", "10.0.0.70:", nullptr, "the port must be a number"}),
    testing_support::CaseName());

// A host who leaves in the middle of a battle ends it for the others, who are told why and find
// the online window again.
TEST_F(OnlineWindowTest, AHostLeavingMidBattleIsToldToTheJoiner) {
  ASSERT_NO_FATAL_FAILURE(JoinABattle("10.0.0.80", [this](uint64_t frame) {
    if (frame == 120) remote->session->Leave();
  }));
  ASSERT_TRUE(headless::RunUntil([] { return !dxfrmnet.Loaded(); }, 60'000));
  ASSERT_FALSE(headless::Messages().empty());
  EXPECT_EQ(headless::Messages().back().text, "The online game ended: the host left the game.");
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.Visible(); }, 1000));
  EXPECT_EQ(veltrach::Online(), nullptr);
}

// Escape in an online battle leaves the game: the host's lobby gives the slot back to the
// computer, and this machine is back in the online window. What it played is kept as a replay,
// as a local battle left with Escape is: the host's sealed frames up to where it left.
TEST_F(OnlineWindowTest, EscapeInABattleLeavesTheGame) {
  ASSERT_NO_FATAL_FAILURE(JoinABattle("10.0.0.90", [](uint64_t frame) {
    if (frame == 240) headless::KeyDown(tk::vbKeyEscape);
  }));
  ASSERT_TRUE(headless::RunUntil([] { return !dxfrmnet.Loaded(); }, 60'000));
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.Visible(); }, 1000));
  EXPECT_EQ(veltrach::Online(), nullptr);
  const std::vector<std::string> kept = KeptReplays(folder.path());
  ASSERT_EQ(kept.size(), 1U) << "no replay of the battle left";
  veltrach::Replay left;
  std::string error;
  ASSERT_TRUE(veltrach::LoadReplay(kept[0], left, error)) << error;
  EXPECT_EQ(left.end, veltrach::ReplayEnd::Left);
  EXPECT_GT(left.frames, 180U);
  veltrach::BattleState final;
  EXPECT_TRUE(veltrach::CheckReplay(left, final, error)) << error;
  // The frames it kept are the host's.
  const std::vector<net::SealedFrame> host = remote->session->SealedLog();
  const std::vector<net::SealedFrame> prefix(host.begin(), host.begin() + left.frames + 1);
  EXPECT_EQ(veltrach::EncodeReplay(left), veltrach::EncodeReplay(veltrach::ReplayOfSealed(
                                              remote->session->Beginning(), prefix, 1)));
  // The host has the slot driven by nobody from a frame on.
  EXPECT_TRUE(RunUntil(
      [&] {
        const auto& sealed = remote->session->SealedLog();
        return std::any_of(sealed.begin(), sealed.end(),
                           [](const net::SealedFrame& f) { return (f.cleared & 0b10) != 0; });
      },
      5000));
}

// A screen that fails in an online battle ends this machine's part in the game with a box saying
// why, and the program goes on in the online window; the others play on without it.
TEST_F(OnlineWindowTest, AScreenThatFailsEndsThisMachinesPartOnly) {
  ASSERT_NO_FATAL_FAILURE(JoinABattle("10.0.0.95", [](uint64_t frame) {
    if (frame == 90) headless::FailNextPresent();
  }));
  ASSERT_TRUE(headless::RunUntil([] { return !dxfrmnet.Loaded(); }, 60'000));
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text.rfind("The online battle stopped on an error: ", 0), 0U)
      << headless::Messages()[0].text;
  EXPECT_EQ(veltrach::Online(), nullptr);
  ASSERT_TRUE(RunUntil([] { return dxfrmonline.Visible(); }, 1000));
  EXPECT_FALSE(headless::Ended()) << "the program goes on";
  EXPECT_EQ(remote->session->state(), net::Session::State::Battle);
}

}  // namespace
