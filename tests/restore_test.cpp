// A whole copy of an unchanged surface puts back only what was drawn over since the last one:
// the result is a full copy's, whatever happened to either surface in between, and whole
// battles show the same frames with it as with plain full copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "battle/game.h"
#include "sim/random.h"
#include "support/battle.h"
#include "support/case_name.h"
#include "toolkit/headless/headless.h"
#include "toolkit/surface.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using tk::Rect;
using tk::Surface;

constexpr uint32_t kPlain = tk::DDBLTFAST_WAIT;
constexpr uint32_t kKeyed = tk::DDBLTFAST_WAIT | tk::DDBLTFAST_SRCCOLORKEY;
constexpr int kW = 40;
constexpr int kH = 30;

// Pixel (x, y) is (x*31 + y*977) xor salt, truncated to 16 bits, so different salts give surfaces
// that differ almost everywhere; for example, (2, 1) is 1039 xor salt.
Surface Pattern(int w, int h, uint16_t salt) {
  Surface s(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s.Set(x, y, static_cast<uint16_t>((x * 31 + y * 977) ^ salt));
  }
  return s;
}

bool SamePixels(const Surface& a, const Surface& b) {
  // The sizes are compared first so that memcmp, which takes its byte count from a alone, only
  // runs when both buffers hold width*height values.
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.pixels(), b.pixels(), sizeof(uint16_t) * a.width() * a.height()) == 0;
}

void WholeCopy(Surface& to, const Surface& from) {
  // A failed ASSERT here returns only from this helper, as gtest requires a void function for it;
  // the calling test keeps running with the failure recorded.
  ASSERT_TRUE(to.BltFast(0, 0, from, Rect{0, 0, from.width(), from.height()}, kPlain));
}

// What happens between one whole copy of the field onto the back buffer and the next.
struct Between {
  const char* name;
  // Gets the test's own surfaces by reference, so a case can change, swap or reassign any of them
  // before the next whole copy.
  std::function<void(Surface& field, Surface& back, Surface& other, const Surface& sprite)> run;
};

class RestoreTest : public ::testing::TestWithParam<Between> {};

TEST_P(RestoreTest, NextWholeCopyLeavesExactlyTheSource) {
  Surface field = Pattern(kW, kH, 0x1234);
  Surface back = Pattern(kW, kH, 0x0F0F);
  Surface other = Pattern(kW, kH, 0x7777);
  Surface sprite = Pattern(6, 5, 0x00FF);
  // Together with the next line, value 0 becomes the colour key, so keyed blits skip the sprite's
  // pixel at (2, 2) and plain ones copy it.
  sprite.Set(2, 2, 0);
  sprite.SetColourKey(0, 0);
  // Three rounds, so whatever state one round's final whole copy leaves behind is the start of the
  // next round, not a fresh surface.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    WholeCopy(back, field);
    // Confirms the baseline before the change; the check after the second copy then tests only
    // what the change did.
    ASSERT_TRUE(SamePixels(back, field));
    GetParam().run(field, back, other, sprite);
    WholeCopy(back, field);
    EXPECT_TRUE(SamePixels(back, field));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RestoreTest,
    ::testing::Values(
        Between{"Nothing", [](Surface&, Surface&, Surface&, const Surface&) {}},
        Between{"KeyedSprites",
                [](Surface&, Surface& back, Surface&, const Surface& sprite) {
                  // Positions (3, 4) and (34, 25) both hold the 6x5 sprite; the second ends
                  // exactly at the 40x30 edge, since 34+6 = 40 and 25+5 = 30.
                  ASSERT_TRUE(back.BltFast(3, 4, sprite, {0, 0, 6, 5}, kKeyed));
                  ASSERT_TRUE(back.BltFast(34, 25, sprite, {0, 0, 6, 5}, kKeyed));
                  // The source rectangle is left, top, right, bottom, so {1, 1, 4, 3} is 3 wide
                  // and 2 tall, and as a plain blit it copies the key pixel at (2, 2) too.
                  ASSERT_TRUE(back.BltFast(5, 5, sprite, {1, 1, 4, 3}, kPlain));
                }},
        Between{"OverlappingSprites",
                [](Surface&, Surface& back, Surface&, const Surface& sprite) {
                  for (int i = 0; i < 10; ++i) {
                    // Consecutive positions step one column and half a row, so the ten keyed
                    // sprites overlap each other.
                    ASSERT_TRUE(back.BltFast(10 + i, 10 + i / 2, sprite, {0, 0, 6, 5}, kKeyed));
                  }
                }},
        Between{"MoreSpritesThanAreKeptTrackOf",
                [](Surface&, Surface& back, Surface&, const Surface& sprite) {
                  for (int i = 0; i < 2000; ++i) {
                    // x runs 0..33 and y 0..24, so the 6x5 sprite stays inside the 40x30 surface,
                    // reaching x 39 and y 29 at most.
                    ASSERT_TRUE(back.BltFast(i % 34, i % 25, sprite, {0, 0, 6, 5}, kKeyed));
                  }
                }},
        Between{"PixelSetOnTheBackBuffer",
                [](Surface&, Surface& back, Surface&, const Surface&) { back.Set(7, 8, 0xABCD); }},
        Between{"BackBufferFilled",
                [](Surface&, Surface& back, Surface&, const Surface&) { back.Fill(0x5555); }},
        Between{"BackBufferWrittenThroughItsPixels",
                [](Surface&, Surface& back, Surface&, const Surface&) {
                  // Writes through the raw pointer, not through Set, so the surface's own drawing
                  // calls never see this change.
                  back.pixels()[kW * 3 + 9] ^= 0xFFFF;
                }},
        Between{"FieldChanged", [](Surface& field, Surface&, Surface&,
                                   const Surface&) { field.Set(1, 1, 0x4242); }},
        Between{"FieldReplacedBySameSizedPicture", [](Surface& field, Surface&, Surface& other,
                                                      const Surface&) { std::swap(field, other); }},
        Between{"BackBufferSwappedWithAnother",
                [](Surface&, Surface& back, Surface& other, const Surface& sprite) {
                  // As a flip does: the other buffer comes back with its own history.
                  ASSERT_TRUE(back.BltFast(0, 0, sprite, {0, 0, 6, 5}, kKeyed));
                  // The sprite stays drawn on what is now other, and back becomes the surface that
                  // had never been copied to.
                  std::swap(back, other);
                }},
        Between{"BackBufferCopiedOverByAnother",
                [](Surface&, Surface& back, Surface& other, const Surface&) { back = other; }},
        Between{"WholeCopyOfAnotherSource", [](Surface&, Surface& back, Surface& other,
                                               const Surface&) { WholeCopy(back, other); }},
        Between{"KeyedWholeCopyOfTheSprite",
                [](Surface&, Surface& back, Surface&, const Surface& sprite) {
                  Surface big = Pattern(kW, kH, 0x3C3C);
                  big.Set(0, 0, 0);
                  big.SetColourKey(0, 0);
                  // A keyed copy covering the whole surface, whose (0, 0) is the key value,
                  // followed by a sprite, so a whole-sized keyed blit is mixed with an ordinary
                  // one.
                  ASSERT_TRUE(back.BltFast(0, 0, big, {0, 0, kW, kH}, kKeyed));
                  ASSERT_TRUE(back.BltFast(1, 1, sprite, {0, 0, 6, 5}, kKeyed));
                }}),
    testing_support::CaseName());

// Two back buffers each given the field whole, then sprites: where the later may differ from
// the earlier is what was drawn on either, and anything else that touches them, or a field that
// changed between their copies, leaves it unknown.
struct TwoFrames {
  const char* name;
  std::function<void(Surface& field, Surface& earlier, Surface& later, Surface& other,
                     const Surface& sprite)>
      run;
  // What Differences must return for this case: true when the regions where the frames may differ
  // can be named, false otherwise.
  bool known;
};

class DifferencesTest : public ::testing::TestWithParam<TwoFrames> {};

TEST_P(DifferencesTest, NameWhereTheLaterFrameMayDiffer) {
  Surface field = Pattern(kW, kH, 0x1234);
  Surface earlier = Pattern(kW, kH, 0x0F0F);
  Surface later = Pattern(kW, kH, 0x3333);
  Surface other = Pattern(kW, kH, 0x7777);
  Surface sprite = Pattern(6, 5, 0x00FF);
  sprite.Set(2, 2, 0);
  sprite.SetColourKey(0, 0);
  GetParam().run(field, earlier, later, other, sprite);
  // Pre-filled with a stale entry; the unknown cases expect it to be gone, which shows Differences
  // clears the vector rather than appending to it.
  std::vector<Rect> rects{{1, 2, 3, 4}};
  ASSERT_EQ(Surface::Differences(earlier, later, rects), GetParam().known);
  if (!GetParam().known) {
    EXPECT_TRUE(rects.empty());
    return;
  }
  // Every pixel outside all returned rectangles must match between the two frames; pixels inside
  // may or may not differ.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      bool inside = false;
      for (const Rect& r : rects) {
        inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      }
      if (!inside) {
        ASSERT_EQ(earlier.At(x, y), later.At(x, y)) << x << ", " << y;
      }
    }
  }
}

// The field whole onto both, sprites at different places on each.
void TwoFramesOfPlay(Surface& field, Surface& earlier, Surface& later, const Surface& sprite) {
  // Each frame gets the same field whole, then different sprites, so the differences lie only
  // under sprites on either frame.
  WholeCopy(earlier, field);
  ASSERT_TRUE(earlier.BltFast(3, 4, sprite, {0, 0, 6, 5}, kKeyed));
  ASSERT_TRUE(earlier.BltFast(30, 20, sprite, {0, 0, 6, 5}, kKeyed));
  WholeCopy(later, field);
  ASSERT_TRUE(later.BltFast(5, 5, sprite, {0, 0, 6, 5}, kKeyed));
  // A plain 3x2 part of the sprite at (12, 7), so both plain and keyed drawing show up in the
  // later frame.
  ASSERT_TRUE(later.BltFast(12, 7, sprite, {1, 1, 4, 3}, kPlain));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DifferencesTest,
    ::testing::Values(TwoFrames{"SpritesOnBoth",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  TwoFramesOfPlay(f, e, l, s);
                                },
                                true},
                      TwoFrames{"NothingDrawn",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface&) {
                                  WholeCopy(e, f);
                                  WholeCopy(l, f);
                                },
                                true},
                      TwoFrames{"PartialRestoreOff",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  // This switch is shared by every surface, so it is turned back
                                  // on at the end of the case; otherwise later cases and tests
                                  // would run without it.
                                  Surface::SetPartialRestore(false);
                                  TwoFramesOfPlay(f, e, l, s);
                                  TwoFramesOfPlay(f, e, l, s);
                                  Surface::SetPartialRestore(true);
                                },
                                true},
                      TwoFrames{"LaterCopiedFromTheEarlier",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  TwoFramesOfPlay(f, e, l, s);
                                  // Assigns the earlier frame to the later one, and the regions
                                  // are still expected to be known.
                                  l = e;
                                },
                                true},
                      TwoFrames{"NeitherHadTheField",
                                [](Surface&, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  // No whole copy of the field onto either frame, so there is no
                                  // common base to compare against, and the result must be false.
                                  ASSERT_TRUE(e.BltFast(3, 4, s, {0, 0, 6, 5}, kKeyed));
                                  ASSERT_TRUE(l.BltFast(3, 4, s, {0, 0, 6, 5}, kKeyed));
                                },
                                false},
                      TwoFrames{"EarlierPixelSet",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  TwoFramesOfPlay(f, e, l, s);
                                  e.Set(20, 20, 0xABCD);
                                },
                                false},
                      TwoFrames{"LaterWrittenThroughItsPixels",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  TwoFramesOfPlay(f, e, l, s);
                                  l.pixels()[kW * 3 + 9] ^= 0xFFFF;
                                },
                                false},
                      TwoFrames{"FieldChangedBetweenTheCopies",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  WholeCopy(e, f);
                                  // Changes the field between the two whole copies, so the frames
                                  // differ at (1, 1), where neither had a sprite drawn.
                                  f.Set(1, 1, 0x4242);
                                  WholeCopy(l, f);
                                  ASSERT_TRUE(l.BltFast(5, 5, s, {0, 0, 6, 5}, kKeyed));
                                },
                                false},
                      TwoFrames{"FieldsDiffer",
                                [](Surface& f, Surface& e, Surface& l, Surface& o, const Surface&) {
                                  WholeCopy(e, f);
                                  WholeCopy(l, o);
                                },
                                false},
                      TwoFrames{"MoreSpritesThanAreKeptTrackOf",
                                [](Surface& f, Surface& e, Surface& l, Surface&, const Surface& s) {
                                  TwoFramesOfPlay(f, e, l, s);
                                  // On top of the usual two frames, 2000 keyed sprites on the
                                  // later frame; the expected false shows this many are not all
                                  // tracked.
                                  for (int i = 0; i < 2000; ++i) {
                                    ASSERT_TRUE(l.BltFast(i % 34, i % 25, s, {0, 0, 6, 5}, kKeyed));
                                  }
                                },
                                false}),
    testing_support::CaseName());

TEST(RestoreTest, PutsBackOnlyWhatWasDrawnOver) {
  // A write through a pointer taken before the whole copy goes unseen on purpose here: it shows
  // that the second whole copy touches only the sprite's rectangle.
  Surface field = Pattern(kW, kH, 0x1234);
  Surface back(kW, kH);
  // Taken before the whole copy and written afterwards, so the code relies on pixels() staying at
  // the same address across BltFast.
  uint16_t* stale = back.pixels();
  WholeCopy(back, field);
  // Index 20*40 + 30 = 830 is pixel (30, 20), well outside the sprite drawn next at (2, 2) to (7,
  // 6).
  stale[kW * 20 + 30] = 0xBEEF;
  const Surface sprite = Pattern(6, 5, 0x00FF);
  ASSERT_TRUE(back.BltFast(2, 2, sprite, {0, 0, 6, 5}, kPlain));
  WholeCopy(back, field);
  // The value survives only because the second whole copy rewrote just the sprite's 6x5 rectangle
  // and not the rest of the surface.
  EXPECT_EQ(back.At(30, 20), 0xBEEF) << "outside what was drawn: not copied again";
  EXPECT_EQ(back.At(3, 3), field.At(3, 3)) << "the sprite is gone";

  // With the partial restore off, every whole copy is a full one.
  Surface::SetPartialRestore(false);
  ASSERT_TRUE(back.BltFast(2, 2, sprite, {0, 0, 6, 5}, kPlain));
  WholeCopy(back, field);
  Surface::SetPartialRestore(true);
  // With the partial restore off, the whole copy rewrites every pixel, including the stale write
  // at (30, 20).
  EXPECT_EQ(back.At(30, 20), field.At(30, 20));
}

// Random computer battles of eight tanks, each played twice from the same start: every frame
// presented with the partial restore is the frame of plain full copies.
class RestoreBattleTest : public testing_support::BattleTest {
 protected:
  // A digest of every presented frame, 64 bits at a time (a frame is 960,000 bytes).
  std::vector<uint64_t> Play(uint64_t seed, int reload, int armour) {
    // One seed in three passes 1 as the first setting, the rest 0.
    WriteSettingsFile(seed % 3 == 0 ? 1 : 0, reload, armour);
    RestartProgram();
    // Slots are numbered from 1 through kSlots inclusive, and each gets player type 1.
    for (int s = 1; s <= veltrach::kSlots; ++s)
      veltrach::game.playertype[static_cast<size_t>(s)] = 1;
    // The game's generator is seeded after the restart, so both plays of the same seed start from
    // the same state.
    veltrach::SeedRnd(veltrach::game.rng, seed);
    std::vector<uint64_t> digests;
    RunBattle([&](uint64_t) {
      const std::vector<uint16_t>& frame = headless::LastFrame();
      // Four lanes side by side, 64 bits each: a single chain of multiplications waits on
      // itself, and this digest was most of the test's time.
      constexpr size_t kLanes = 4;
      constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(uint16_t);
      uint64_t lane[kLanes] = {14695981039346656037ULL, 1, 2, 3};
      size_t i = 0;
      // Each step takes 16 values, 4 per lane; a 480,000-value frame takes 30,000 steps, and the
      // tail loop below then has nothing left to do.
      for (; i + kLanes * kPerWord <= frame.size(); i += kLanes * kPerWord) {
        for (size_t k = 0; k < kLanes; ++k) {
          uint64_t word = 0;
          // memcpy reads four 16-bit values as one 64-bit word without depending on the frame
          // buffer's alignment.
          std::memcpy(&word, frame.data() + i + k * kPerWord, sizeof(word));
          lane[k] = (lane[k] ^ word) * 1099511628211ULL;
        }
      }
      uint64_t h = lane[0];
      // The lanes are folded into one value with the same xor-and-multiply step, so the order of
      // the lanes changes the digest.
      for (size_t k = 1; k < kLanes; ++k) h = (h ^ lane[k]) * 1099511628211ULL;
      // Any values left over after the last full group of 16 are mixed in one at a time.
      for (; i < frame.size(); ++i) h = (h ^ frame[i]) * 1099511628211ULL;
      digests.push_back(h);
    });
    return digests;
  }
};

TEST_F(RestoreBattleTest, FramesMatchFullCopiesOverRandomBattles) {
  // A fixed seed keeps the 24 battles' parameters the same on every run, so a failure can be
  // reproduced.
  std::mt19937_64 random(20261213);
  size_t frames = 0;
  std::vector<uint64_t> last_frames;
  for (int battle = 0; battle < 24; ++battle) {
    const uint64_t seed = random();
    // Reload falls in 1..300 and armour in 1..6.
    const int reload = static_cast<int>(random() % 300) + 1;
    const int armour = static_cast<int>(random() % 6) + 1;
    SCOPED_TRACE(testing::Message() << "battle " << battle << ", seed " << seed << ", reload "
                                    << reload << ", armour " << armour);
    // Each Play restarts the program, so the full-copy and partial-restore runs of a battle start
    // from the same state.
    tk::Surface::SetPartialRestore(false);
    const std::vector<uint64_t> full = Play(seed, reload, armour);
    tk::Surface::SetPartialRestore(true);
    const std::vector<uint64_t> partial = Play(seed, reload, armour);
    // The battle must present more than ten frames, or the comparison would cover too little play.
    ASSERT_GT(full.size(), 10U);
    ASSERT_EQ(partial.size(), full.size());
    for (size_t f = 0; f < full.size(); ++f) {
      // Frames are reported counting from 1, and the test stops at the first mismatch.
      ASSERT_EQ(partial[f], full[f]) << "frame " << f + 1;
    }
    frames += full.size();
    last_frames.push_back(full.back());
  }
  // The battles really differ, or the comparison above would prove little.
  std::sort(last_frames.begin(), last_frames.end());
  // At least 21 of the 24 final-frame digests must be distinct after sorting and removing
  // duplicates.
  EXPECT_GT(std::unique(last_frames.begin(), last_frames.end()) - last_frames.begin(), 20);
  // The total number of frames compared is recorded in the test's output properties.
  RecordProperty("frames", std::to_string(frames));
}

}  // namespace
