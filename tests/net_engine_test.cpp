// A machine's run of an online battle against one that knew every input in advance: stepping
// ahead on guesses, rolling back when the truth comes and sealing frames in turn must come to the
// very same battle, frame by frame, however late or out of order the news. And the host's
// sealing: complete frames at once, late input into the next open frame, silent machines cleared.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "net/engine.h"
#include "net/sealer.h"
#include "sim/digest.h"
#include "sim/step.h"
#include "support/case_name.h"

namespace veltrach::net {
namespace {

BattleState StartOfEight() {
  BattleState b;
  b.playertype = {0, 2, 2, 2, 2, 1, 1, 2, 0};
  b.armoursetting = 6;
  b.reloadtime = 150;
  b.maxshells = kMaxShells;
  BattleStart start = StartOf(b, 0.0F);
  start.rng.state = 99;
  return StartValue(start);
}

// Requests that change now and then, as people's do, for every person's slot.
std::vector<SealedFrame> Truth(uint32_t frames, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<SealedFrame> truth(frames + 1);
  for (uint32_t f = 1; f <= frames; ++f) {
    truth[f] = truth[f - 1];
    truth[f].cleared = 0;
    for (size_t s : {1, 2, 3, 4, 7}) {
      if (random() % 12 == 0) truth[f].masks[s] = static_cast<uint8_t>(random() % 32);
    }
  }
  // Slot 7's machine goes away at frame 400, in the runs that get that far.
  if (frames >= 400) {
    truth[400].cleared = 1 << 6;
    for (uint32_t f = 400; f <= frames; ++f) truth[f].masks[7] = 0;
  }
  return truth;
}

std::vector<uint64_t> Oracle(const std::vector<SealedFrame>& truth) {
  BattleState b = StartOfEight();
  std::vector<uint64_t> digests{Digest(b)};
  std::vector<InputItem> items;
  Effects fx;
  for (size_t f = 1; f < truth.size(); ++f) {
    FrameInput(b, truth[f - 1], truth[f], items);
    StepBattle(b, items, fx);
    digests.push_back(Digest(b));
  }
  return digests;
}

using testing_support::PrintTo;  // cases print as their names

struct Lag {
  const char* name;
  uint32_t seal_after;   // frames between a frame and its seal reaching this machine
  uint32_t heard_after;  // frames between a frame's input and this machine hearing it
  double lost;           // chance a relayed input never arrives
};

class EngineTest : public ::testing::TestWithParam<Lag> {};

TEST_P(EngineTest, StepsTheSameBattleAsOneThatKnewEverything) {
  const Lag& lag = GetParam();
  constexpr uint32_t kFrames = 900;
  const std::vector<SealedFrame> truth = Truth(kFrames, 5);
  const std::vector<uint64_t> oracle = Oracle(truth);
  std::mt19937_64 random(17);

  Engine engine;
  engine.Begin(StartOfEight(), 1);
  Effects fx;
  uint32_t next_seal = 1;
  for (uint32_t now = 1; engine.SealedThrough() < kFrames && now < 3 * kFrames; ++now) {
    // Slot 1 is this machine's own: known kInputDelay frames ahead. The others are heard late.
    if (now + kInputDelay <= kFrames)
      engine.Heard(now + kInputDelay, 1, truth[now + kInputDelay].masks[1]);
    if (now > lag.heard_after && now - lag.heard_after <= kFrames) {
      const uint32_t f = now - lag.heard_after;
      for (int s : {2, 3, 4, 7}) {
        if (std::uniform_real_distribution<double>(0, 1)(random) >= lag.lost) {
          engine.Heard(f, s, truth[f].masks[static_cast<size_t>(s)]);
        }
      }
    }
    while (next_seal + lag.seal_after <= now && next_seal <= kFrames) {
      ASSERT_TRUE(engine.Seal(next_seal, truth[next_seal]));
      ASSERT_EQ(Digest(engine.Confirmed()), oracle[next_seal]) << "frame " << next_seal;
      ++next_seal;
    }
    engine.Reconcile();
    // Once everything up to a frame is known, what was stepped ahead is the truth too.
    if (engine.CurrentFrame() == engine.SealedThrough()) {
      ASSERT_EQ(Digest(engine.Current()), oracle[engine.CurrentFrame()]);
    }
    engine.StepAhead(fx);
    ASSERT_LE(engine.CurrentFrame() - engine.SealedThrough(), kMaxPrediction);
  }
  EXPECT_EQ(engine.SealedThrough(), kFrames);
  EXPECT_EQ(Digest(engine.Confirmed()), oracle[kFrames]);
  EXPECT_LE(engine.stats().deepest, kMaxPrediction);
  if (lag.seal_after > 0) {
    EXPECT_GT(engine.stats().rollbacks, 0U) << "the guesses were wrong at times";
  }
}

INSTANTIATE_TEST_SUITE_P(Lags, EngineTest,
                         ::testing::Values(Lag{"Together", 0, 0, 0.0}, Lag{"Near", 4, 2, 0.0},
                                           Lag{"Far", 12, 7, 0.1}, Lag{"TooFar", 20, 9, 0.3},
                                           Lag{"NothingHeard", 10, 0, 1.0}),
                         testing_support::CaseName());

TEST(EngineTest, ASnapshotPutsTheConfirmedBattleRightAndSteppingGoesOn) {
  const std::vector<SealedFrame> truth = Truth(300, 8);
  const std::vector<uint64_t> oracle = Oracle(truth);
  Engine right, wrong;
  right.Begin(StartOfEight(), 1);
  wrong.Begin(StartOfEight(), 1);
  Effects fx;
  for (uint32_t f = 1; f <= 200; ++f) {
    right.Seal(f, truth[f]);
    wrong.Seal(f, truth[f]);
  }
  // A flipped bit: the wrong machine's battle is no longer the truth.
  BattleState spoilt = wrong.Confirmed();
  spoilt.tankx[3] += 1.0F;
  wrong.Resync(spoilt, truth[200]);
  ASSERT_NE(Digest(wrong.Confirmed()), oracle[200]);
  for (int i = 0; i < 10; ++i) wrong.StepAhead(fx);
  wrong.Resync(right.Confirmed(), right.LastSealed());
  EXPECT_EQ(Digest(wrong.Confirmed()), oracle[200]);
  for (uint32_t f = 201; f <= 300; ++f) wrong.Seal(f, truth[f]);
  EXPECT_EQ(Digest(wrong.Confirmed()), oracle[300]);
}

// What is heard of frames far past the sealed ones is nobody's input yet, however much of it
// comes: it is not kept, while what is heard within reach still counts.
TEST(EngineTest, KeepsNothingHeardFarPastTheSealedFrames) {
  Engine engine;
  engine.Begin(StartOfEight(), 1);
  for (uint32_t f = 1; f <= 10; ++f) ASSERT_TRUE(engine.Seal(f, {}));
  const uint32_t reach = engine.SealedThrough() + kInputWindow;
  engine.Heard(reach, 2, kRequestFire);
  for (uint32_t n = 0; n < 5000; ++n) {
    for (uint32_t far : {reach + 1 + n, reach + 1 + n * 40503U, 0xFFFFFFFFU - n}) {
      engine.Heard(far, 3, kRequestFire);
    }
  }
  EXPECT_EQ(engine.HeardKept(), 1U);
  EXPECT_EQ(engine.Predict(reach).masks[2], kRequestFire);
  EXPECT_EQ(engine.Predict(reach + 1).masks[3], 0);
}

// Two people on the top row, a tank length apart, one point of armour each: slot 1 turns to face
// slot 5 once play begins and fires at frame `fire`, and the battle is decided a few frames later.
BattleState StartOfDuel() {
  BattleState b;
  b.playertype = {0, 2, 0, 0, 0, 2, 0, 0, 0};
  b.armoursetting = 1;
  b.reloadtime = 150;
  b.maxshells = kMaxShells;
  return StartValue(StartOf(b, 0.0F));
}

std::vector<SealedFrame> DuelTruth(uint32_t frames, uint32_t fire) {
  BattleState b = StartOfDuel();
  std::vector<SealedFrame> truth(frames + 1);
  std::vector<InputItem> items;
  Effects fx;
  for (uint32_t f = 1; f <= frames; ++f) {
    if (f == fire) {
      truth[f].masks[1] = kRequestFire;
    } else if (b.gamestarted == 1 && b.heading[1] != 10) {
      truth[f].masks[1] = kRequestRight;  // heading 10 faces right, towards slot 5
    }
    FrameInput(b, truth[f - 1], truth[f], items);
    StepBattle(b, items, fx);
  }
  return truth;
}

uint32_t DecidingFrame(const std::vector<SealedFrame>& truth) {
  BattleState b = StartOfDuel();
  std::vector<InputItem> items;
  Effects fx;
  for (uint32_t f = 1; f < truth.size(); ++f) {
    FrameInput(b, truth[f - 1], truth[f], items);
    StepBattle(b, items, fx);
    if (b.outcome != Outcome::Playing) return f;
  }
  return 0;
}

// What a machine draws and sounds at each poll of a battle, as the online window polls it: the
// seals that came, then Reconcile, then a frame stepped ahead.
struct Shown {
  std::vector<uint64_t> digests;
  std::vector<int> effects;
  std::vector<int> late;
};

Shown PlayEight(Engine& engine) {
  const std::vector<SealedFrame> truth = Truth(240, 31);
  engine.Begin(StartOfEight(), 1);
  Shown shown;
  Effects fx;
  for (uint32_t now = 1; now <= 260; ++now) {
    if (now + kInputDelay <= 240)
      engine.Heard(now + kInputDelay, 1, truth[now + kInputDelay].masks[1]);
    if (now > 3 && now - 3 <= 240) engine.Heard(now - 3, 2, truth[now - 3].masks[2]);
    for (uint32_t f = engine.SealedThrough() + 1; f + 6 <= now && f <= 240; ++f) {
      engine.Seal(f, truth[f]);
    }
    engine.Reconcile();
    shown.late.push_back(static_cast<int>(engine.Late().size()));
    engine.Late().clear();
    fx.Clear();
    engine.StepAhead(fx);
    shown.digests.push_back(Digest(engine.Current()));
    shown.effects.push_back(fx.count);
  }
  return shown;
}

// Plays the duel on `engine` to its end as a machine meets it when the frames deciding it come
// together, the first of them foreseen wrongly: the machine stops polling at once, with frames
// stepped ahead of the decision that were never put right.
void DecideByAMispredictedSeal(Engine& engine) {
  constexpr uint32_t kFire = 260;
  const std::vector<SealedFrame> truth = DuelTruth(300, kFire);
  const uint32_t decided = DecidingFrame(truth);
  ASSERT_GT(decided, kFire);
  ASSERT_LT(decided, kFire + kMaxPrediction - 1) << "the shell must land within what is foreseen";
  engine.Begin(StartOfDuel(), 1);
  Effects fx;
  for (uint32_t f = 1; f < kFire; ++f) ASSERT_TRUE(engine.Seal(f, truth[f]));
  // Slot 1 is another machine's: nothing tells this one of the shot, so it foresees none.
  while (engine.StepAhead(fx)) {
  }
  ASSERT_GT(engine.CurrentFrame(), decided);
  for (uint32_t f = kFire; f <= decided; ++f) ASSERT_TRUE(engine.Seal(f, truth[f]));
  ASSERT_EQ(engine.Confirmed().outcome, Outcome::Decided);
  ASSERT_EQ(engine.Confirmed().survivor, 1);
}

// The next battle on the same engine starts from its own start and nothing else.
TEST(EngineTest, TheNextBattleTakesNothingFromOneDecidedByAMispredictedSeal) {
  Engine engine;
  ASSERT_NO_FATAL_FAILURE(DecideByAMispredictedSeal(engine));
  const BattleState second = StartOfEight();
  engine.Begin(second, 1);
  engine.Reconcile();
  EXPECT_EQ(engine.CurrentFrame(), 0U);
  EXPECT_EQ(Digest(engine.Current()), Digest(second)) << "the first battle's state came back";
  EXPECT_TRUE(engine.Late().empty());
  EXPECT_EQ(engine.stats().rollbacks, 0U);
  EXPECT_EQ(engine.stats().deepest, 0U);
  EXPECT_EQ(engine.TakeFault(), "");

  // And the whole second battle shows what it shows on an engine that never played before.
  Engine used, fresh;
  ASSERT_NO_FATAL_FAILURE(DecideByAMispredictedSeal(used));
  const Shown expected = PlayEight(fresh);
  const Shown got = PlayEight(used);
  EXPECT_EQ(got.digests, expected.digests);
  EXPECT_EQ(got.effects, expected.effects);
  EXPECT_EQ(got.late, expected.late);
  EXPECT_EQ(used.stats().rollbacks, fresh.stats().rollbacks);
  EXPECT_EQ(used.stats().frames_again, fresh.stats().frames_again);
  EXPECT_GT(fresh.stats().rollbacks, 0U) << "the second battle rolls back too";
}

// A place of the ring that holds another frame than the one wanted is never taken for it: the
// engine names the fault (the frame it wanted, the frame it found) and steps again from the
// confirmed battle, so what it shows is what a sound engine shows.
struct Misplaced {
  const char* name;
  uint32_t frame;  // the frame whose place holds another
  std::function<void(Engine&, const std::vector<SealedFrame>&)> act;
  const char* fault;
};

class RingTest : public ::testing::TestWithParam<Misplaced> {};

TEST_P(RingTest, AFrameNotHeldIsNamedAndSteppedAgainFromTheConfirmedBattle) {
  const Misplaced& c = GetParam();
  std::vector<SealedFrame> truth = Truth(60, 3);
  truth[11] = truth[10];  // foreseen by a machine that heard nothing new
  const std::vector<uint64_t> oracle = Oracle(truth);
  Engine sound, faulty;
  Effects fx;
  for (Engine* e : {&sound, &faulty}) {
    e->Begin(StartOfEight(), 1);
    for (uint32_t f = 1; f <= 10; ++f) ASSERT_TRUE(e->Seal(f, truth[f]));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(e->StepAhead(fx));
  }
  faulty.MisplaceForTest(c.frame);
  c.act(sound, truth);
  c.act(faulty, truth);
  EXPECT_EQ(faulty.TakeFault(), c.fault);
  EXPECT_EQ(faulty.TakeFault(), "") << "a fault is told once";
  EXPECT_EQ(faulty.stats().faults, 1U);
  EXPECT_EQ(sound.TakeFault(), "");
  EXPECT_EQ(faulty.CurrentFrame(), sound.CurrentFrame());
  EXPECT_EQ(Digest(faulty.Current()), Digest(sound.Current()));
  EXPECT_EQ(Digest(faulty.Confirmed()), Digest(sound.Confirmed()));
  // And the battle goes on to the truth.
  for (uint32_t f = faulty.SealedThrough() + 1; f <= 60; ++f) {
    ASSERT_TRUE(faulty.Seal(f, truth[f]));
    faulty.Reconcile();
    faulty.StepAhead(fx);
  }
  EXPECT_EQ(Digest(faulty.Confirmed()), oracle[60]);
  EXPECT_EQ(faulty.TakeFault(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Places, RingTest,
    ::testing::Values(
        Misplaced{"RollingBack", 16,
                  [](Engine& e, const std::vector<SealedFrame>&) {
                    e.Heard(16, 2, static_cast<uint8_t>(e.Predict(16).masks[2] ^ kRequestFire));
                    e.Reconcile();
                  },
                  "rolling back wanted the battle stepped ahead at frame 16, but its place in the "
                  "ring held frame 32; the frames after the last sealed one, 10, were stepped "
                  "again from it"},
        Misplaced{"SealingAFrameSteppedAhead", 11,
                  [](Engine& e, const std::vector<SealedFrame>& truth) {
                    e.Seal(11, truth[11]);
                    e.Reconcile();
                  },
                  "sealing wanted the battle stepped ahead at frame 11, but its place in the ring "
                  "held frame 27; the frames after the last sealed one, 10, were stepped again "
                  "from it"},
        Misplaced{"SealingTakesTheBattleOfTheFrameAfter", 12,
                  [](Engine& e, const std::vector<SealedFrame>& truth) {
                    e.Seal(11, truth[11]);
                    e.Reconcile();
                  },
                  "sealing wanted the battle stepped ahead at frame 12, but its place in the ring "
                  "held frame 28; the frames after the last sealed one, 10, were stepped again "
                  "from it"},
        Misplaced{"SteppingTheNextFrame", 20,
                  [](Engine& e, const std::vector<SealedFrame>&) {
                    Effects fx;
                    e.StepAhead(fx);
                  },
                  "stepping the next frame wanted the battle stepped ahead at frame 20, but its "
                  "place in the ring held frame 36; the frames after the last sealed one, 10, "
                  "were stepped again from it"}),
    testing_support::CaseName());

// The sealer.

TEST(SealerTest, SealsAFrameOnceEveryMachineHasSpokenForIt) {
  Sealer sealer;
  PerSlot<uint8_t> drivers{0,
                           kPersonOf + 0,
                           kPersonOf + 1,
                           kDriverComputer,
                           kPersonOf + 1,
                           kDriverNobody,
                           kDriverNobody,
                           kDriverNobody,
                           kDriverNobody};
  sealer.Begin(drivers, 1);
  std::vector<std::pair<uint32_t, SealedFrame>> sealed;
  EXPECT_EQ(sealer.Offer(0, 1, 0b1, {kRequestFire}), Sealer::Offered::Taken);
  sealer.SealDue(1, sealed);
  EXPECT_TRUE(sealed.empty()) << "machine 1 has not spoken for frame 1";
  EXPECT_EQ(sealer.Offer(1, 1, 0b1010, {kRequestLeft, kRequestRight}), Sealer::Offered::Taken);
  sealer.SealDue(1, sealed);
  ASSERT_EQ(sealed.size(), 1U);
  EXPECT_EQ(sealed[0].first, 1U);
  EXPECT_EQ(sealed[0].second.masks[1], kRequestFire);
  EXPECT_EQ(sealed[0].second.masks[2], kRequestLeft);
  EXPECT_EQ(sealed[0].second.masks[4], kRequestRight);
  EXPECT_EQ(sealed[0].second.masks[3], 0) << "the computer's slot has no requests";
}

TEST(SealerTest, WaitsAFewFramesThenSealsWithoutTheLateOneWhoseInputCountsFromTheNextFrame) {
  Sealer sealer;
  PerSlot<uint8_t> drivers{0, kPersonOf + 0, kPersonOf + 1, 0, 0, 0, 0, 0, 0};
  sealer.Begin(drivers, 1);
  std::vector<std::pair<uint32_t, SealedFrame>> sealed;
  for (uint32_t f = 1; f <= 10; ++f) sealer.Offer(0, f, 0b1, {0});
  sealer.SealDue(kSealGrace, sealed);
  EXPECT_TRUE(sealed.empty());
  sealer.SealDue(kSealGrace + 2, sealed);
  ASSERT_EQ(sealed.size(), 2U) << "frames 1 and 2 are kSealGrace frames old";
  EXPECT_EQ(sealer.Offer(1, 2, 0b10, {kRequestForward}), Sealer::Offered::Late);
  sealed.clear();
  sealer.SealDue(kSealGrace + 3, sealed);
  ASSERT_EQ(sealed.size(), 1U);
  EXPECT_EQ(sealed[0].first, 3U);
  EXPECT_EQ(sealed[0].second.masks[2], kRequestForward) << "the late input holds from frame 3";
}

TEST(SealerTest, RefusesWhatAMachineMayNotSay) {
  Sealer sealer;
  PerSlot<uint8_t> drivers{0, kPersonOf + 0, kPersonOf + 1, 0, 0, 0, 0, 0, 0};
  sealer.Begin(drivers, 1);
  EXPECT_EQ(sealer.Offer(1, 1, 0b1, {0}), Sealer::Offered::NotItsSlots);
  EXPECT_EQ(sealer.Offer(1, 1, 0b10, {0, 0}), Sealer::Offered::NotItsSlots);
  EXPECT_EQ(sealer.Offer(1, 1 + kInputWindow, 0b10, {0}), Sealer::Offered::OutOfWindow);
  EXPECT_EQ(sealer.Offer(1, 5, 0b10, {kRequestFire}), Sealer::Offered::Taken);
  EXPECT_EQ(sealer.Offer(1, 5, 0b10, {kRequestFire}), Sealer::Offered::Known);
  EXPECT_EQ(sealer.Offer(1, 5, 0b10, {kRequestLeft}), Sealer::Offered::Conflicting);
}

TEST(SealerTest, ASilentMachinesSlotsAreClearedAndItsRequestsIgnoredUntilItReturns) {
  Sealer sealer;
  PerSlot<uint8_t> drivers{0, kPersonOf + 0, kPersonOf + 1, 0, 0, 0, 0, 0, 0};
  sealer.Begin(drivers, 1);
  std::vector<std::pair<uint32_t, SealedFrame>> sealed;
  for (uint32_t f = 1; f <= 3; ++f) {
    sealer.Offer(0, f, 0b1, {0});
    sealer.Offer(1, f, 0b10, {kRequestForward});
  }
  sealer.SealDue(3, sealed);
  EXPECT_EQ(sealer.Drop(1), 4U);
  for (uint32_t f = 4; f <= 6; ++f) sealer.Offer(0, f, 0b1, {0});
  EXPECT_EQ(sealer.Offer(1, 4, 0b10, {kRequestFire}), Sealer::Offered::OutOfWindow);
  sealed.clear();
  sealer.SealDue(6, sealed);
  ASSERT_EQ(sealed.size(), 3U) << "nobody waits for a dropped machine";
  EXPECT_EQ(sealed[0].second.cleared, 0b10);
  EXPECT_EQ(sealed[0].second.masks[2], 0);
  EXPECT_EQ(sealed[1].second.cleared, 0);
  sealer.Return(1);
  sealer.Offer(0, 7, 0b1, {0});
  EXPECT_EQ(sealer.Offer(1, 7, 0b10, {kRequestLeft}), Sealer::Offered::Taken);
  sealed.clear();
  sealer.SealDue(7, sealed);
  ASSERT_EQ(sealed.size(), 1U);
  EXPECT_EQ(sealed[0].second.masks[2], kRequestLeft);
}

}  // namespace
}  // namespace veltrach::net
