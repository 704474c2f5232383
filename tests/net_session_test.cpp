// Online games on the simulated network beyond the goals table: joining and being refused, one
// bad link among eight, a battle put right after a machine disagrees, a machine that falls
// silent and comes back, what a machine may not say, and the sealed frames as a battle that
// knew every input in advance.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "battle/online.h"
#include "battle/replay.h"
#include "net/engine.h"
#include "net/protocol.h"
#include "sim/digest.h"
#include "sim/step.h"
#include "sim/wire.h"
#include "support/case_name.h"
#include "support/lan.h"

namespace veltrach::net {
namespace {

using headless::LinkConditions;
using testing_support::Lan;

LinkConditions Quick() {
  LinkConditions l;
  l.delay_ms = 0;
  return l;
}

LinkConditions Trip(uint32_t round_trip_ms, double loss = 0.0) {
  LinkConditions l;
  l.delay_ms = round_trip_ms / 2;
  l.loss = loss;
  return l;
}

bool Logged(const testing_support::LanMachine& m, const std::string& piece) {
  return std::any_of(m.log.begin(), m.log.end(), [&](const std::string& line) {
    return line.find(piece) != std::string::npos;
  });
}

TEST(SessionTest, SealedFramesPlayTheBattleAsIfEveryInputWereKnownInAdvance) {
  Lan lan;
  lan.SetUp(3, {Quick(), Trip(100), Trip(60, 0.05), Trip(150)});
  lan.Play(8);
  ASSERT_EQ(lan.Disagreement(), "");
  for (int i = 0; i < lan.count(); ++i) {
    // Stepped once, in order, from the start: no guess, no rollback.
    const Session& s = lan.session(i);
    BattleState b = StartValue(s.Beginning());
    std::vector<InputItem> items;
    Effects fx;
    const auto& log = s.SealedLog();
    for (size_t f = 1; f < log.size(); ++f) {
      FrameInput(b, log[f - 1], log[f], items);
      StepBattle(b, items, fx);
      ASSERT_EQ(Digest(b), s.SealedDigests()[f]) << "machine " << i << " frame " << f;
    }
  }
}

// A decided battle comes to the same end on every machine, and every machine keeps the same
// replay of it; back in the lobby the host starts the next battle for the same machines, and a
// machine that leaves there gives its slot back to the computer.
TEST(SessionTest, EveryMachineComesToTheSameEndKeepsTheSameReplayAndPlaysAgain) {
  Lan lan;
  lan.SetUp(3, {Quick(), Trip(100), Trip(60, 0.05), Trip(150)}, /*armour=*/1, /*reload=*/100);
  std::vector<std::string> replays;
  for (int battle = 1; battle <= 2; ++battle) {
    SCOPED_TRACE("battle " + std::to_string(battle));
    lan.Play(120);
    const BattleState& end = lan.session(0).Confirmed();
    ASSERT_EQ(end.outcome, Outcome::Decided);
    const std::string replay =
        EncodeReplay(ReplayOfSealed(lan.session(0).Beginning(), lan.session(0).SealedLog(), 1));
    for (int i = 0; i < lan.count(); ++i) {
      const Session& s = lan.session(i);
      ASSERT_EQ(s.state(), Session::State::Over) << "machine " << i;
      EXPECT_EQ(Digest(s.Confirmed()), Digest(end)) << "machine " << i;
      EXPECT_EQ(EncodeReplay(ReplayOfSealed(s.Beginning(), s.SealedLog(), 1)), replay)
          << "machine " << i;
    }
    Replay kept;
    std::string why;
    ASSERT_TRUE(DecodeReplay(replay, kept, why)) << why;
    BattleState final;
    EXPECT_TRUE(CheckReplay(kept, final, why)) << why;
    EXPECT_EQ(Digest(final), Digest(end));
    replays.push_back(replay);
    for (int i = 0; i < lan.count(); ++i) lan.session(i).BackToLobby();
    lan.Run(500);
    ASSERT_TRUE(lan.session(0).CanStart());
  }
  EXPECT_NE(replays[0], replays[1]) << "the next battle is a battle of its own";
  lan.session(3).Leave();
  lan.Run(500);
  EXPECT_EQ(lan.session(0).lobby().drivers[4], kDriverComputer);
  EXPECT_EQ(lan.session(1).lobby().drivers[4], kDriverComputer);
  EXPECT_EQ(lan.session(0).lobby().marks[3], Mark::Absent);
  EXPECT_EQ(lan.session(0).Connections(), 2U);
}

// A host that leaves ends the game for the others, with the reason; a result already reached
// is kept.
TEST(SessionTest, AHostThatLeavesEndsTheGameForTheOthers) {
  Lan lan;
  lan.SetUp(2, {Quick(), Trip(40), Trip(40)});
  lan.Play(2);
  lan.session(0).Leave();
  lan.Run(300);
  for (int i = 1; i < lan.count(); ++i) {
    EXPECT_EQ(lan.session(i).state(), Session::State::Failed);
    EXPECT_TRUE(lan.session(i).host_left());
    EXPECT_EQ(lan.session(i).failure(), "the host left the game");
  }
}

TEST(SessionTest, AJoinNobodyAnswersIsGivenUpNamingTheAddress) {
  headless::SimNetwork net;
  auto transport = net.Machine("10.0.0.2");
  Session s(*transport, {"4.5", kRulesVersion, 1});
  std::string error;
  ASSERT_TRUE(s.Join("10.0.0.77", 6667, 0, error)) << error;
  uint64_t now = 0;
  while (s.state() == Session::State::Joining && now < 11'000'000) {
    now += 10'000;
    net.AdvanceTo(now);
    s.Poll(now);
  }
  EXPECT_EQ(s.state(), Session::State::Failed);
  EXPECT_LE(now, kJoinMicros);
  EXPECT_EQ(s.failure().rfind("no answer from 10.0.0.77:6667", 0), 0U) << s.failure();
}

TEST(SessionTest, AnotherVersionIsRefusedNamingBoth) {
  headless::SimNetwork net;
  auto host_t = net.Machine("10.0.0.1");
  auto joiner_t = net.Machine("10.0.0.2");
  Session host(*host_t, {"4.5", kRulesVersion, 1});
  Session joiner(*joiner_t, {"4.4", kRulesVersion, 2});
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(host.Host(port, error));
  ASSERT_TRUE(joiner.Join("10.0.0.1", port, 0, error));
  for (uint64_t now = 1000; now < 1'000'000; now += 1000) {
    net.AdvanceTo(now);
    host.Poll(now);
    joiner.Poll(now);
  }
  EXPECT_EQ(joiner.state(), Session::State::Failed);
  EXPECT_EQ(joiner.failure(),
            "the host plays Veltrach 4.5 (rules " + std::to_string(kRulesVersion) +
                ") and this is Veltrach 4.4 (rules " + std::to_string(kRulesVersion) + ")");
  EXPECT_EQ(host.stats().connections_refused, 1U);
}

// One machine on a bad link holds back only itself: the other seven never wait.
TEST(SessionTest, OneBadLinkDelaysOnlyItsOwner) {
  Lan lan(3);
  std::vector<LinkConditions> links{Quick()};
  for (int i = 1; i < 7; ++i) links.push_back(Trip(100));
  links.push_back(Trip(400, 0.10));
  lan.SetUp(7, links);
  lan.Play(12);
  EXPECT_EQ(lan.Disagreement(), "");
  EXPECT_GT(lan.CommonFrames(), 500U);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(lan.session(i).stats().stalls, 0U) << "machine " << i;
  }
  EXPECT_GT(lan.session(0).stats().late_inputs, 0U) << "the bad link's input came late";
}

// A flipped bit on one machine is found from the digests, told on every machine within 30 frames
// and put right from a snapshot within a second; the battle goes on.
TEST(SessionTest, ADesyncIsFoundToldAndPutRight) {
  Lan lan(5);
  std::vector<LinkConditions> links{Quick()};
  for (int i = 1; i < 4; ++i) links.push_back(Trip(100));
  lan.SetUp(3, links);
  lan.Play(3);
  ASSERT_EQ(lan.Disagreement(), "");
  const uint32_t spoilt_at = lan.session(2).Confirmed().frame;
  lan.session(2).SpoilForTest([](BattleState& b) { b.tankx[1] += 0.5F; });
  // Within 30 frames every machine has told of it.
  lan.Run(30 * 1000 / 60);
  for (int i = 0; i < lan.count(); ++i) {
    EXPECT_TRUE(Logged(lan.machine(i), "desync at frame")) << "machine " << i << " was not told";
  }
  const std::string& first =
      *std::find_if(lan.machine(0).log.begin(), lan.machine(0).log.end(),
                    [](const std::string& l) { return l.rfind("desync", 0) == 0; });
  EXPECT_NE(first.find("the host's battle then: frame"), std::string::npos) << first;
  const uint32_t told = static_cast<uint32_t>(std::stoul(first.substr(first.find("frame ") + 6)));
  EXPECT_GE(told, spoilt_at);
  EXPECT_LE(told, spoilt_at + 30);
  // Within a second it agrees again, and goes on agreeing.
  lan.Run(1000);
  EXPECT_EQ(lan.session(2).stats().snapshots, 1U);
  const uint32_t end = lan.session(0).Confirmed().frame;
  lan.Run(2000);
  const auto& host = lan.session(0).SealedDigests();
  const auto& put_right = lan.session(2).SealedDigests();
  for (uint32_t f = end; f < std::min(host.size(), put_right.size()); ++f) {
    ASSERT_EQ(put_right[f], host[f]) << "frame " << f;
  }
  EXPECT_EQ(lan.session(0).stats().desyncs, 1U);
}

// A machine silent for 5 s has its slots cleared from a named frame after 3 s, and is back in
// control within 2 s of its link returning.
TEST(SessionTest, ASilentMachineIsClearedAndComesBack) {
  Lan lan(9);
  lan.SetUp(2, {Quick(), Trip(60), Trip(60)});
  lan.Play(2);
  LinkConditions down = Trip(60);
  down.down = true;
  lan.network().SetLink("10.0.0.3", down);
  lan.Run(5000);
  ASSERT_TRUE(Logged(lan.machine(0), "machine 3 is silent: its slots are nobody's from frame"));
  const auto& log = lan.session(0).SealedLog();
  bool cleared = false;
  for (const SealedFrame& f : log) cleared |= (f.cleared >> 2 & 1) != 0;  // slot 3
  EXPECT_TRUE(cleared);
  lan.network().SetLink("10.0.0.3", Trip(60));
  // Its person asks for fire; within 2 s the host seals it.
  lan.SetChanges(0);
  PerSlot<uint8_t> fire{};
  fire[3] = kRequestFire;
  lan.session(2).SetRequests(fire);
  const size_t before = lan.session(0).SealedLog().size();
  bool back = false;
  for (int ms = 0; ms < 2000 && !back; ms += 50) {
    lan.Run(50);
    lan.session(2).SetRequests(fire);
    const auto& sealed = lan.session(0).SealedLog();
    for (size_t f = before; f < sealed.size(); ++f) back |= sealed[f].masks[3] == kRequestFire;
  }
  EXPECT_TRUE(back) << "machine 2 drives again";
  lan.Run(1000);
  EXPECT_EQ(lan.Disagreement(), "");
  EXPECT_TRUE(Logged(lan.machine(0), "machine 3 is back"));
}

// A machine whose own side of the connection ended while the host still held it (ENet may end
// one a while after its link came back) asks again with its token: the host lets the old
// connection go and takes the machine back on the new one.
TEST(SessionTest, AMachineWhoseConnectionEndedComesBackOnANewOne) {
  Lan lan(11);
  // Machine 2 the slower, so that it is also the host's second connection.
  lan.SetUp(2, {Quick(), Trip(40), Trip(80)});
  lan.Play(2);
  ASSERT_EQ(lan.session(2).machine(), 2);
  lan.machine(0).transport->Disconnect(2);  // unknown to the host's session
  lan.SetChanges(0);
  PerSlot<uint8_t> fire{};
  fire[3] = kRequestFire;
  lan.session(2).SetRequests(fire);
  const size_t before = lan.session(0).SealedLog().size();
  lan.Run(1000);
  ASSERT_EQ(lan.session(2).state(), Session::State::Battle) << lan.session(2).failure();
  EXPECT_TRUE(Logged(lan.machine(0), "machine 3 is back"));
  EXPECT_EQ(lan.session(0).Connections(), 2U) << "the old connection let go";
  bool drives = false;
  const auto& sealed = lan.session(0).SealedLog();
  for (size_t f = before; f < sealed.size(); ++f) drives |= sealed[f].masks[3] == kRequestFire;
  EXPECT_TRUE(drives) << "machine 2 drives again";
  lan.Run(1000);
  EXPECT_EQ(lan.Disagreement(), "");
  for (int i = 0; i < lan.count(); ++i) {
    for (const auto& [why, n] : lan.session(i).stats().refused) {
      ADD_FAILURE() << "machine " << i << ": " << n << " messages refused: " << why;
    }
  }
}

// The frame that decides a battle reaches every machine, however many of the messages before it
// were lost, and every machine ends on it with the same sealed frames.
TEST(SessionTest, EveryMachineLearnsTheResult) {
  Lan lan(13);
  lan.SetUp(3, {Quick(), Trip(60, 0.2), Trip(100, 0.2), Trip(30)}, 1, 1);
  lan.Play(0);
  const auto over = [&] {
    for (int i = 0; i < lan.count(); ++i) {
      if (lan.session(i).state() != Session::State::Over) return false;
    }
    return true;
  };
  for (int seconds = 0; seconds < 60 && !over(); ++seconds) lan.Run(1000);
  ASSERT_EQ(lan.session(0).Confirmed().outcome, Outcome::Decided);
  for (int i = 0; i < lan.count(); ++i) {
    SCOPED_TRACE("machine " + std::to_string(i));
    const Session& s = lan.session(i);
    EXPECT_EQ(s.state(), Session::State::Over) << s.failure();
    EXPECT_EQ(s.SealedLog(), lan.session(0).SealedLog());
    EXPECT_EQ(s.SealedDigests(), lan.session(0).SealedDigests());
    // What was sent before its machine learnt of the result is no fault of anyone's.
    for (const auto& [why, n] : s.stats().refused)
      ADD_FAILURE() << n << " messages refused: " << why;
  }
}

}  // namespace
}  // namespace veltrach::net

namespace veltrach::net {
namespace {

// A machine that says what it may not: its messages are dropped and counted, the host holds no
// more connections than a game can use, and the battle goes exactly as it would have.
class HostileTest : public ::testing::Test {
 protected:
  // Plays the battle with a quiet machine of no slots beside two joiners, which with `attack`
  // says all it may not; returns the host's sealed digests.
  std::vector<uint64_t> PlayWith(bool attack, SessionStats* stats = nullptr,
                                 size_t* connections = nullptr) {
    Lan lan(21);
    lan.SetUp(2, {Quick(), Trip(40), Trip(40)});
    headless::SimNetwork& net = lan.network();
    auto rogue = net.Machine("10.0.0.99");
    std::string error;
    const tk::PeerId host = rogue->Connect("10.0.0.1", 6667, error);
    auto say = [&](const std::string& bytes) { rogue->Send(host, bytes, true); };
    auto message = [&](Type type, uint32_t session) {
      Message m;
      m.type = type;
      m.session = session;
      m.battle = 1;
      return m;
    };
    lan.Run(200);
    if (attack) say(Encode(message(Type::Input, 0)));  // before its Hello
    Message hello = message(Type::Hello, 0);
    hello.hello.game_version = "4.5";
    hello.hello.rules = kRulesVersion;
    say(Encode(hello));
    lan.Run(500);
    const uint32_t session = lan.session(0).session_id();
    std::vector<std::unique_ptr<tk::Transport>> flood;
    lan.Play(2);
    if (attack) {
      say("");                                   // nothing
      say(std::string("\x63\x01\x02\x03\x04"));  // of no kind
      Message input = message(Type::Input, session);
      input.input.sealed_ack = 10;
      input.input.first = 11;
      input.input.slots = 0b10;  // slot 2: a joiner's, not its own
      input.input.masks = {{kRequestFire}};
      say(Encode(input));
      const std::string whole = Encode(input);
      say(whole.substr(0, whole.size() - 3));  // cut short
      say(whole + "more");                     // too long
      input.session = session + 1;             // another session
      say(Encode(input));
      input.session = session;
      input.input.slots = 0;
      input.input.masks.clear();
      input.input.first = 0;
      say(Encode(input));  // nothing to say: harmless
      Message welcome = message(Type::Welcome, session);
      say(Encode(welcome));  // what only a host sends
      Message take = message(Type::Take, session);
      take.take = {1, true};
      say(Encode(take));  // a slot, outside the lobby
      // A flood of connections.
      for (int i = 0; i < 40; ++i) {
        flood.push_back(net.Machine("10.0.1." + std::to_string(i)));
        flood.back()->Connect("10.0.0.1", 6667, error);
      }
    }
    lan.Run(3000);
    if (stats != nullptr) *stats = lan.session(0).stats();
    if (connections != nullptr) *connections = lan.session(0).Connections();
    EXPECT_EQ(lan.Disagreement(), "");
    std::vector<uint64_t> digests = lan.session(0).SealedDigests();
    digests.resize(std::min<size_t>(digests.size(), 250));
    return digests;
  }
};

TEST_F(HostileTest, WhatAMachineMayNotSayIsDroppedCountedAndChangesNothing) {
  SessionStats stats;
  size_t connections = 0;
  const std::vector<uint64_t> attacked = PlayWith(true, &stats, &connections);
  const std::vector<uint64_t> quiet = PlayWith(false);
  ASSERT_EQ(attacked.size(), 250U);
  EXPECT_EQ(attacked, quiet) << "the battle went otherwise";
  const std::map<std::string, uint64_t> expected{{"before its Hello", 1},
                                                 {"shorter than any message", 1},
                                                 {"of no known type", 1},
                                                 {"slots not its own", 1},
                                                 {"not well formed", 1},
                                                 {"longer than its content", 1},
                                                 {"of another session", 1},
                                                 {"of a kind the host is not sent", 1},
                                                 {"a slot taken outside the lobby", 1}};
  EXPECT_EQ(stats.refused, expected);
  // The flood's connections never say who they are: the oldest make room for the newest, and
  // the host never holds more than a game can use.
  EXPECT_GT(stats.connections_let_go, 0U);
  EXPECT_LE(connections, static_cast<size_t>(kMaxMachines - 1 + 8)) << "connections held";
}

// A token lets a machine back into its own place only: one that left the lobby cannot use its
// old token to throw out the machine given its number after it, nor to take that one's slots.
TEST_F(HostileTest, AMachineThatLeftCannotTakeThePlaceOfTheOneGivenItsNumber) {
  headless::SimNetwork net;
  auto host_transport = net.Machine("10.0.0.1");
  auto joiner_transport = net.Machine("10.0.0.2");
  auto rogue = net.Machine("10.0.0.99");
  Session host(*host_transport, {"4.5", kRulesVersion, 1});
  Session joiner(*joiner_transport, {"4.5", kRulesVersion, 2});
  host.log = joiner.log = [](const std::string&) {};
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(host.Host(port, error)) << error;
  uint64_t now = 0;
  std::vector<Message> welcomes;  // what the rogue is let in as
  auto run = [&](uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      now += 1000;
      net.AdvanceTo(now);
      host.Poll(now);
      joiner.Poll(now);
      tk::NetEvent e;
      while (rogue->Poll(e)) {
        std::string why;
        const std::optional<Message> m = Decode(e.data, why);
        if (m && m->type == Type::Welcome) welcomes.push_back(*m);
      }
    }
  };
  auto come = [&](uint64_t token) {
    const tk::PeerId to = rogue->Connect("10.0.0.1", port, error);
    run(50);
    Message hello;
    hello.type = Type::Hello;
    hello.hello.game_version = "4.5";
    hello.hello.rules = kRulesVersion;
    hello.hello.token = token;
    rogue->Send(to, Encode(hello), true);
    run(50);
    return to;
  };
  const tk::PeerId first = come(0);
  ASSERT_EQ(welcomes.size(), 1U);
  ASSERT_EQ(welcomes[0].welcome.machine, 1);
  Message bye;
  bye.type = Type::Bye;
  bye.session = welcomes[0].session;
  rogue->Send(first, Encode(bye), true);
  run(100);
  ASSERT_EQ(host.Connections(), 0U);
  ASSERT_TRUE(joiner.Join("10.0.0.1", port, now, error)) << error;
  run(300);
  ASSERT_EQ(joiner.state(), Session::State::Lobby) << joiner.failure();
  ASSERT_EQ(joiner.machine(), 1);
  joiner.TakeSlot(2, true);
  run(300);
  ASSERT_EQ(host.lobby().drivers[2], kPersonOf + 1);

  come(welcomes[0].welcome.token);
  run(300);
  EXPECT_EQ(joiner.state(), Session::State::Lobby) << joiner.failure();
  EXPECT_EQ(host.Connections(), 2U);
  EXPECT_EQ(host.lobby().drivers[2], kPersonOf + 1);
  ASSERT_EQ(welcomes.size(), 2U);
  EXPECT_NE(welcomes[1].welcome.machine, 1) << "let in as the machine that took its number";
}

}  // namespace
}  // namespace veltrach::net

namespace veltrach::net {
namespace {

using testing_support::PrintTo;  // cases print as their names

// A joiner and a host played by the test, byte by byte: what a host's messages may do to a
// joiner when they come in an order the network allows, or say what no host would.
class JoinerTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kGame = 0x5E55;

  JoinerTest()
      : host_(net_.Machine("10.0.0.1")),
        joiner_transport_(net_.Machine("10.0.0.2")),
        joiner_(*joiner_transport_, {"4.5", kRulesVersion, 2}) {
    joiner_.log = [](const std::string&) {};
    BattleState b;
    b.playertype = {kNobody, kPerson, kPerson, kComputer, kNobody,
                    kNobody, kNobody, kNobody, kNobody};
    b.armoursetting = 40;
    b.reloadtime = 200;
    b.maxshells = kMaxShells;
    b.rng.state = 5;
    start_ = StartOf(b, 0.0F);
    // The host's person and the joiner's change what they hold now and then.
    truth_.resize(41);
    for (uint32_t f = 1; f < truth_.size(); ++f) {
      truth_[f] = truth_[f - 1];
      if (f % 7 == 0) truth_[f].masks[1] = static_cast<uint8_t>(f % 32);
      if (f % 5 == 0) truth_[f].masks[2] = static_cast<uint8_t>((f * 3) % 32);
    }
    BattleState value = StartValue(start_);
    value.frame = 0;
    std::vector<InputItem> items;
    Effects fx;
    oracle_.push_back(value);
    for (uint32_t f = 1; f < truth_.size(); ++f) {
      FrameInput(value, truth_[f - 1], truth_[f], items);
      StepBattle(value, items, fx);
      oracle_.push_back(value);
    }
  }

  void SetUp() override {
    uint16_t port = 0;
    std::string error;
    ASSERT_TRUE(host_->Listen(6667, port, error)) << error;
    ASSERT_TRUE(joiner_.Join("10.0.0.1", port, 0, error)) << error;
    Run(50);
    ASSERT_NE(peer_, 0U);
    Message welcome = Of(Type::Welcome);
    welcome.welcome = {1, 77};
    Say(welcome);
    Run(20);
    ASSERT_EQ(joiner_.state(), Session::State::Lobby);
  }

  Message Of(Type type) const {
    Message m;
    m.type = type;
    m.session = kGame;
    m.battle = 1;
    return m;
  }
  void Say(const Message& m) { host_->Send(peer_, Encode(m), true); }
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      now_ += 1000;
      net_.AdvanceTo(now_);
      joiner_.Poll(now_);
      tk::NetEvent e;
      while (host_->Poll(e)) {
        if (e.type == tk::NetEvent::Type::Connected) peer_ = e.peer;
      }
    }
  }
  // The battle of the host's person in slot 1 and the joiner's in slot 2.
  void StartBattle() {
    Message m = Of(Type::Start);
    m.start.start = start_;
    m.start.drivers = {kDriverNobody, kPersonOf,     kPersonOf + 1, kDriverComputer, kDriverNobody,
                       kDriverNobody, kDriverNobody, kDriverNobody, kDriverNobody};
    Say(m);
    Run(5);
    ASSERT_EQ(joiner_.state(), Session::State::Battle);
  }
  void SendFrames(uint32_t first, uint32_t last) {
    Message m = Of(Type::Frames);
    m.frames.first = first;
    for (uint32_t f = first; f <= last; ++f) m.frames.sealed.push_back(truth_[f]);
    m.frames.host_frame = last;
    Say(m);
  }
  // The battle as sealed after `frame`, told as if it were after `as_frame`.
  void SendSnapshot(uint32_t frame, uint32_t as_frame) {
    Message m = Of(Type::Snapshot);
    BattleState value = oracle_[frame];
    value.frame = as_frame;
    m.snapshot.frame = as_frame;
    m.snapshot.last = truth_[frame];
    m.snapshot.value = PackValue(value);
    Say(m);
  }

  headless::SimNetwork net_;
  std::unique_ptr<tk::Transport> host_;
  std::unique_ptr<tk::Transport> joiner_transport_;
  Session joiner_;
  tk::PeerId peer_ = 0;
  uint64_t now_ = 0;
  BattleStart start_;
  std::vector<SealedFrame> truth_;
  std::vector<BattleState> oracle_;
};

// A snapshot goes reliably and the frames sealed after it do not, so they may come first: the
// joiner then has frames past the snapshot's, and steps them again from it rather than waiting
// for them forever.
TEST_F(JoinerTest, FramesThatOvertookASnapshotAreSteppedAgainFromIt) {
  StartBattle();
  SendFrames(1, 10);
  Run(5);
  ASSERT_EQ(joiner_.Confirmed().frame, 10U);
  SendSnapshot(5, 5);
  SendFrames(11, 40);
  Run(5);
  EXPECT_EQ(joiner_.stats().snapshots, 1U);
  EXPECT_EQ(joiner_.Confirmed().frame, 40U);
  EXPECT_EQ(Digest(joiner_.Confirmed()), Digest(oracle_[40]));
  ASSERT_EQ(joiner_.SealedDigests().size(), 41U);
  for (uint32_t f = 1; f <= 40; ++f) {
    EXPECT_EQ(joiner_.SealedDigests()[f], Digest(oracle_[f])) << "frame " << f;
  }
}

struct UntakenSnapshot {
  const char* name;
  bool battle;                   // whether a battle was started first
  std::vector<uint32_t> frames;  // the snapshots sent, the last of which is refused
  const char* why;
  uint32_t sealed_from;  // where the joiner's record begins after them
};

class UntakenSnapshotTest : public JoinerTest,
                            public ::testing::WithParamInterface<UntakenSnapshot> {};

// A snapshot with no battle to put right, or from before the frames this machine keeps, is
// refused: it would have the record reach from its first frame to one far outside it.
TEST_P(UntakenSnapshotTest, IsRefusedAndLeavesTheRecordAsItWas) {
  const UntakenSnapshot& c = GetParam();
  if (c.battle) StartBattle();
  for (uint32_t frame : c.frames) {
    SendSnapshot(5, frame);
    Run(5);
  }
  EXPECT_EQ(joiner_.stats().refused, (std::map<std::string, uint64_t>{{c.why, 1}}));
  EXPECT_EQ(joiner_.SealedFrom(), c.sealed_from);
  EXPECT_EQ(joiner_.SealedDigests().size(), c.battle ? 1U : 0U);
  EXPECT_EQ(joiner_.state(), c.battle ? Session::State::Battle : Session::State::Lobby);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntakenSnapshotTest,
    ::testing::Values(
        UntakenSnapshot{"BeforeAnyBattle", false, {1000}, "a snapshot outside a battle", 0},
        UntakenSnapshot{"OlderThanTheRecord",
                        true,
                        {200, 100},
                        "a snapshot from before the frames this machine keeps",
                        200}),
    testing_support::CaseName());

}  // namespace
}  // namespace veltrach::net
