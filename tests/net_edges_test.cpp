// Online games at the edges of a battle's life, on the simulated network: a long wait in the
// lobby before Start, a machine silent as the battle is decided, a joiner whose own battle went
// astray and decided itself, a late message of the last battle, and the Hello of a newer game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/session.h"
#include "sim/digest.h"
#include "support/case_name.h"
#include "support/lan.h"

namespace veltrach::net {
namespace {

using headless::LinkConditions;
using testing_support::Lan;
using testing_support::PrintTo;  // cases print as their names

LinkConditions Trip(uint32_t round_trip_ms) {
  LinkConditions l;
  l.delay_ms = round_trip_ms / 2;
  return l;
}

LinkConditions Down(uint32_t round_trip_ms) {
  LinkConditions l = Trip(round_trip_ms);
  l.down = true;
  return l;
}

bool Logged(const testing_support::LanMachine& m, const std::string& piece) {
  return std::any_of(m.log.begin(), m.log.end(), [&](const std::string& line) {
    return line.find(piece) != std::string::npos;
  });
}

// Whether any sealed frame clears a slot: a driver went away at it.
bool AnySlotCleared(const Session& s) {
  const auto& log = s.SealedLog();
  return std::any_of(log.begin(), log.end(), [](const SealedFrame& f) { return f.cleared != 0; });
}

struct LobbyWait {
  const char* name;
  uint64_t seconds;
};

class LobbyWaitTest : public ::testing::TestWithParam<LobbyWait> {};

// However long the lobby waits for Start, nobody is called silent once the battle begins and
// every person's requests are sealed from the first frames they can reach.
TEST_P(LobbyWaitTest, CallsNobodySilentAndSealsEveryonesInput) {
  Lan lan(31);
  lan.SetUp(2, {Trip(0), Trip(20), Trip(60)});
  lan.Run(GetParam().seconds * 1000);
  lan.SetChanges(0);
  PerSlot<uint8_t> forward{};
  forward[2] = forward[3] = kRequestForward;
  lan.session(1).SetRequests(forward);
  lan.session(2).SetRequests(forward);
  lan.Play(3, 0);
  for (int i = 0; i < lan.count(); ++i) {
    EXPECT_FALSE(Logged(lan.machine(i), "is silent")) << "machine " << i;
  }
  EXPECT_EQ(lan.session(0).stats().drops, 0U);
  EXPECT_FALSE(AnySlotCleared(lan.session(0)));
  // The joiners' first frames are the ones stepped before they could ask for anything; from a
  // few frames in, what they hold is sealed.
  const auto& sealed = lan.session(0).SealedLog();
  ASSERT_GT(sealed.size(), 60U);
  for (size_t f = 10; f < sealed.size(); ++f) {
    ASSERT_EQ(sealed[f].masks[2], kRequestForward) << "frame " << f;
    ASSERT_EQ(sealed[f].masks[3], kRequestForward) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, LobbyWaitTest,
                         ::testing::Values(LobbyWait{"NoWait", 0}, LobbyWait{"FiveSeconds", 5},
                                           LobbyWait{"HalfAMinute", 30},
                                           LobbyWait{"TwoMinutes", 120}),
                         testing_support::CaseName());

// A battle of a host and three joiners, quick to decide (one hit ends a tank), its people
// holding the same requests all along.
class DecisionTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kSeed = 41;

  static void SetUpLan(Lan& lan) {
    lan.SetUp(3, {Trip(0), Trip(40), Trip(40), Trip(40)}, /*armour=*/1, /*reload=*/100);
    PerSlot<uint8_t> held{};
    for (size_t s = 2; s <= 4; ++s) held[s] = kRequestFire | kRequestLeft;
    for (int i = 1; i < lan.count(); ++i) lan.session(i).SetRequests(held);
  }

  // When, after Start, the battle is decided when nothing goes wrong, in ms.
  static uint64_t DecidedAfter() {
    Lan lan(kSeed);
    SetUpLan(lan);
    lan.Play(0, 0);
    uint64_t ms = 0;
    while (lan.session(0).state() == Session::State::Battle && ms < 120'000) {
      lan.Run(10);
      ms += 10;
    }
    EXPECT_EQ(lan.session(0).state(), Session::State::Over);
    return ms;
  }

  static bool AllOver(Lan& lan, int except = -1) {
    for (int i = 0; i < lan.count(); ++i) {
      if (i != except && lan.session(i).state() != Session::State::Over) return false;
    }
    return true;
  }
};

// One machine silent as the last tank dies holds back nobody's result: the others are told at
// once, long before the host would give up on it; it learns the result when it is heard again.
TEST_F(DecisionTest, AMachineSilentAtTheDecisionHoldsBackNobodysResult) {
  const uint64_t decided = DecidedAfter();
  ASSERT_GT(decided, 1000U);
  Lan lan(kSeed);
  SetUpLan(lan);
  lan.Play(0, 0);
  lan.Run(decided - 500);
  lan.network().SetLink("10.0.0.4", Down(40));
  uint64_t ms = 0;
  while (!AllOver(lan, 3) && ms < 10'000) {
    lan.Run(10);
    ms += 10;
  }
  EXPECT_LE(ms, 1000U) << "the others learnt the result only after the silent machine was dropped";
  EXPECT_EQ(lan.session(3).state(), Session::State::Battle);
  lan.Run(4000);
  lan.network().SetLink("10.0.0.4", Trip(40));
  lan.Run(3000);
  ASSERT_TRUE(AllOver(lan)) << lan.session(3).failure();
  for (int i = 1; i < lan.count(); ++i) {
    EXPECT_EQ(lan.session(i).SealedLog(), lan.session(0).SealedLog()) << "machine " << i;
    EXPECT_EQ(Digest(lan.session(i).Confirmed()), Digest(lan.session(0).Confirmed()));
  }
}

// A joiner whose own battle went astray (a bit flipped by bad memory, here) and decided itself
// is not shown that result: it is put right from the host's battle and plays on to the real end.
TEST_F(DecisionTest, AJoinerWhoseBattleWentAstrayAndDecidedIsBroughtBack) {
  const uint64_t decided = DecidedAfter();
  Lan lan(kSeed);
  SetUpLan(lan);
  lan.Play(0, 0);
  lan.Run(decided / 2);
  ASSERT_EQ(lan.session(0).state(), Session::State::Battle);
  // Every tank but slot 1's gone: the joiner's battle decides at its next sealed frame.
  lan.session(2).SpoilForTest([](BattleState& b) {
    for (size_t s = 2; s <= kSlots; ++s) b.heading[s] = 0;
  });
  bool over_alone = false;
  for (int ms = 0; ms < 60'000 && lan.session(0).state() == Session::State::Battle; ms += 10) {
    lan.Run(10);
    over_alone |= lan.session(2).state() == Session::State::Over &&
                  lan.session(0).state() == Session::State::Battle;
  }
  EXPECT_FALSE(over_alone) << "the joiner showed a result of its own";
  EXPECT_GE(lan.session(2).stats().snapshots, 1U);
  lan.Run(2000);
  ASSERT_TRUE(AllOver(lan));
  EXPECT_EQ(Digest(lan.session(2).Confirmed()), Digest(lan.session(0).Confirmed()));
  EXPECT_EQ(lan.session(2).Confirmed().survivor, lan.session(0).Confirmed().survivor);
}

// A message of the last battle that arrives late, in the next one, is dropped and counted, and
// the next battle goes exactly as it would have without it.
TEST(LastBattleTest, ALateMessageOfTheLastBattleIsDroppedAndCounted) {
  auto play = [](bool late) {
    Lan lan(43);
    lan.SetUp(1, {Trip(0), Trip(20)}, /*armour=*/1, /*reload=*/100);
    lan.Play(0, 0);
    for (int s = 0; s < 120 && lan.session(0).state() == Session::State::Battle; ++s) lan.Run(500);
    EXPECT_EQ(lan.session(0).state(), Session::State::Over);
    lan.Run(500);
    for (int i = 0; i < lan.count(); ++i) lan.session(i).BackToLobby();
    lan.Run(500);
    lan.SetChanges(0);
    lan.session(0).StartBattle(lan.machine(0).Now(lan.network().NowMicros()));
    lan.Run(50);
    if (late) {
      // The joiner's input for frames of the first battle, held up on the way.
      Message m;
      m.type = Type::Input;
      m.session = lan.session(0).session_id();
      m.battle = BattleTag(1);
      m.input.sealed_ack = 4;
      m.input.first = 5;
      m.input.slots = 0b10;
      m.input.masks.assign(20, {kRequestFire});
      lan.machine(1).transport->Send(1, Encode(m), false);
    }
    lan.Run(3000);
    std::map<std::string, uint64_t> refused;
    if (late) refused["of another battle"] = 1;
    EXPECT_EQ(lan.session(0).stats().refused, refused);
    std::vector<uint64_t> digests = lan.session(0).SealedDigests();
    digests.resize(std::min<size_t>(digests.size(), 150));
    return digests;
  };
  const std::vector<uint64_t> quiet = play(false);
  ASSERT_EQ(quiet.size(), 150U);
  EXPECT_EQ(play(true), quiet);
}

// A game of a newer version, whose Hello says more than this one's, is told which version the
// host plays, not ignored as a stranger.
TEST(NewerVersionTest, IsToldBothVersions) {
  headless::SimNetwork net;
  auto host_transport = net.Machine("10.0.0.1");
  auto newer = net.Machine("10.0.0.2");
  Session host(*host_transport, {"4.5", kRulesVersion, 1});
  host.log = [](const std::string&) {};
  uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(host.Host(port, error)) << error;
  const tk::PeerId to = newer->Connect("10.0.0.1", port, error);
  std::optional<Message> answer;
  auto run = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      net.AdvanceTo(net.NowMicros() + 1000);
      host.Poll(net.NowMicros());
      tk::NetEvent e;
      while (newer->Poll(e)) {
        std::string why;
        if (e.type == tk::NetEvent::Type::Received) answer = Decode(e.data, why);
      }
    }
  };
  run(50);
  Message hello;
  hello.type = Type::Hello;
  hello.hello.protocol = kProtocolVersion + 1;
  hello.hello.game_version = "9.1";
  hello.hello.rules = kRulesVersion + 1;
  // What a newer Hello may carry beyond the older one's: a field this version does not know.
  newer->Send(to, Encode(hello) + std::string("\x01\x02\x03\x04", 4), true);
  run(100);
  ASSERT_TRUE(answer.has_value()) << "no answer";
  ASSERT_EQ(answer->type, Type::Refuse);
  EXPECT_EQ(answer->refuse.reason,
            "the host plays Veltrach 4.5 (rules " + std::to_string(kRulesVersion) + ", protocol " +
                std::to_string(kProtocolVersion) + ") and this is Veltrach 9.1 (rules " +
                std::to_string(kRulesVersion + 1) + ", protocol " +
                std::to_string(kProtocolVersion + 1) + ")");
}

}  // namespace
}  // namespace veltrach::net
