// The window's own pixels, brought from frame to frame by converting only what changed: after
// every frame of random battles they equal the whole frame converted, unscaled and scaled, through
// exposures and mode switches; and an ordinary battle frame sends a small part of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "battle/game.h"
#include "sim/random.h"
#include "support/battle.h"
#include "toolkit/headless/headless.h"
#include "toolkit/pixels.h"

namespace {

struct WindowSize {
  int width, height;
};

// What the window must hold after the last frame: all of it converted afresh, into the same
// vector every frame (a new one of up to 7.7 MB a frame cost the sanitizers' allocator a third
// of the test's time).
void WholeConversion(int width, int height, std::vector<uint32_t>& expected) {
  expected.assign(static_cast<size_t>(width) * height, 0);
  tk::ScaleRgb565(headless::LastFrame().data(), headless::LastFrameWidth(),
                  headless::LastFrameHeight(), headless::LastFrameWidth(), expected.data(), width,
                  height, width);
}

// Where the window's pixels first differ from `expected`, and how many differ, as a message.
std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected,
                            int width) {
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (count++ == 0) first = i;
  }
  return std::to_string(count) + " pixels differ, the first at (" +
         std::to_string(first % static_cast<size_t>(width)) + ", " +
         std::to_string(first / static_cast<size_t>(width)) + ")";
}

class WindowPixelsBattleTest : public testing_support::BattleTest {};

TEST_F(WindowPixelsBattleTest, EqualWholeConversionAfterEveryFrameOfRandomBattles) {
  // The frame's own size, scaled by 1.6 between bars, by 2, and down with bars at the sides.
  const WindowSize sizes[] = {{800, 600}, {1280, 1024}, {1600, 1200}, {640, 360}};
  std::mt19937_64 random(20261214);
  size_t frames = 0;
  std::vector<uint32_t> expected;
  size_t partial = 0;
  uint64_t partial_pixels = 0;
  for (int battle = 0; battle < 8; ++battle) {
    const uint64_t seed = random();
    const int reload = static_cast<int>(random() % 100) + 1;
    const int armour = static_cast<int>(random() % 2) + 1;
    WindowSize size = sizes[battle % 4];
    SCOPED_TRACE(testing::Message() << "battle " << battle << ", seed " << seed << ", reload "
                                    << reload << ", armour " << armour);
    WriteSettingsFile(0, reload, armour);
    RestartProgram();
    for (int s = 1; s <= veltrach::kSlots; ++s) {
      veltrach::game.playertype[static_cast<size_t>(s)] = 1;
    }
    veltrach::SeedRnd(veltrach::game.rng, seed);
    headless::KeepWindowPixels(size.width, size.height);
    bool failed = false;
    RunBattle([&](uint64_t frame) {
      if (failed) return;
      WholeConversion(size.width, size.height, expected);
      if (headless::WindowPixels() != expected) {
        failed = true;
        ADD_FAILURE() << "frame " << frame << " in a " << size.width << " x " << size.height
                      << " window: "
                      << FirstDifference(headless::WindowPixels(), expected, size.width);
        return;
      }
      ++frames;
      const auto& sent = headless::WindowPixelsSent();
      if (!(sent.size() == 1 && sent[0].width == size.width && sent[0].height == size.height)) {
        ++partial;
        for (const tk::PixelRect& r : sent) {
          partial_pixels += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height) * 800 *
                            600 / (static_cast<uint64_t>(size.width) * size.height);
        }
      }
      // Now and then an exposure, or a switch to another size, as a player's Alt+Enter makes.
      const uint64_t event = random() % 200;
      if (event == 0) headless::ExposeWindowPixels();
      if (event == 1) {
        size = sizes[random() % 4];
        headless::KeepWindowPixels(size.width, size.height);
      }
    });
  }
  ASSERT_GT(frames, 1000U);
  // Nearly every frame went in part, and a part is a small share of the window.
  EXPECT_GT(partial, frames * 9 / 10);
  EXPECT_LT(partial_pixels / std::max<size_t>(partial, 1), 800U * 600 / 8);
  RecordProperty("frames", std::to_string(frames));
}

}  // namespace
