// A machine's run of an online battle against one that knew every input in advance: stepping
// ahead on guesses, rolling back when the truth comes and sealing frames in turn must come to the
// very same battle, frame by frame, however late or out of order the news. And the host's
// sealing: complete frames at once, late input into the next open frame, silent machines cleared.
#include <gtest/gtest.h>

#include <random>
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
