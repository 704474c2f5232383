// Widening RGB565 to 32-bit xRGB: the channel scales at their ends and in between, and the
// blocked row loop against the one-pixel form for every colour, at every length and alignment;
// a frame scaled into a window of another size; planning the rectangles of a frame that changed,
// and a window's pixels brought up to date by converting only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "support/case_name.h"
#include "toolkit/pixels.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

TEST(WidenRgb565, ScalesEachChannelToTheFullByteRange) {
  struct Case {
    uint16_t in;
    uint32_t out;
  };
  // Red and blue reach 255; green's 63 lands on 254, as SDL's own conversion has it.
  const Case cases[] = {
      {0x0000, 0xFF000000}, {0xF800, 0xFFFF0000}, {0x001F, 0xFF0000FF}, {0x07E0, 0xFF00FE00},
      {0xFFFF, 0xFFFFFEFF}, {0x0801, 0xFF080008}, {0x0020, 0xFF000400}, {0x8410, 0xFF838183},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.in);
    EXPECT_EQ(tk::WidenRgb565(c.in), c.out);
  }
  // Every value of a channel maps to a different byte, rising, so no two colours merge.
  for (uint16_t v = 1; v < 32; ++v) {
    EXPECT_GT(tk::WidenRgb565(static_cast<uint16_t>(v << 11)),
              tk::WidenRgb565(static_cast<uint16_t>((v - 1) << 11)));
  }
  for (uint16_t v = 1; v < 64; ++v) {
    EXPECT_GT(tk::WidenRgb565(static_cast<uint16_t>(v << 5)),
              tk::WidenRgb565(static_cast<uint16_t>((v - 1) << 5)));
  }
}

TEST(WidenRgb565, RowMatchesOnePixelAtATimeForEveryColour) {
  std::vector<uint16_t> all(65536);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
  std::vector<uint32_t> row(all.size());
  tk::WidenRgb565Row(all.data(), row.data(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(row[i], tk::WidenRgb565(all[i])) << "colour " << i;
  }
}

TEST(WidenRgb565, RowStopsAtItsLengthAtAnyAlignment) {
  // Lengths around the block size, starting off any alignment; the pixel after the row's end
  // keeps its guard value.
  constexpr uint32_t kGuard = 0x12345678;
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t count :
         {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{33}, size_t{800}}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << ", count " << count);
      std::vector<uint16_t> in(count + offset);
      for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 2654435761U >> 7);
      std::vector<uint32_t> out(count + offset + 1, kGuard);
      tk::WidenRgb565Row(in.data() + offset, out.data() + offset, count);
      for (size_t i = 0; i < offset; ++i) EXPECT_EQ(out[i], kGuard);
      for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(out[offset + i], tk::WidenRgb565(in[offset + i]));
      EXPECT_EQ(out[offset + count], kGuard);
    }
  }
}

TEST(ScaleRgb565, FitsThePictureKeepingItsShape) {
  struct Case {
    int area_width, area_height;
    tk::PixelRect fit;
  };
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}},        // its own size
      {1600, 1200, {0, 0, 1600, 1200}},    // twice, no bars
      {1280, 1024, {0, 32, 1280, 960}},    // 5:4 screen: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},  // 16:9 screen: bars at the sides
      {640, 480, {0, 0, 640, 480}},        // smaller
      {0, 0, {}},                          // nothing to draw in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area_width << " x " << c.area_height);
    EXPECT_EQ(tk::FitKeepingShape(800, 600, c.area_width, c.area_height), c.fit);
  }
}

// A frame whose every pixel has its own colour, and the way back from widened colour to pixel.
struct Numbered {
  int width, height;
  std::vector<uint16_t> pixels;
  std::map<uint32_t, std::pair<int, int>> where;
  Numbered(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h)) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto c = static_cast<uint16_t>((y * w + x) * 97 + 1);  // never black
        pixels[static_cast<size_t>(y * w + x)] = c;
        where[tk::WidenRgb565(c)] = {x, y};
      }
    }
  }
};

TEST(ScaleRgb565, EachWindowPixelShowsTheFramePixelUnderItsCentre) {
  constexpr uint32_t kBlack = 0xFF000000U;
  constexpr uint32_t kGuard = 0x12345678;
  struct Case {
    int width, height, area_width, area_height;
  };
  // Up by 1.6 with bars above and below, up by 2, down, with bars at the sides, and unscaled.
  const Case cases[] = {
      {10, 6, 16, 13}, {10, 6, 20, 12}, {10, 6, 7, 5}, {8, 6, 23, 12}, {9, 5, 9, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " into " << c.area_width
                                    << " x " << c.area_height);
    const Numbered frame(c.width, c.height);
    // Rows of the area are longer than the area is wide: the rest of each row stays untouched.
    const int pitch = c.area_width + 3;
    std::vector<uint32_t> area(static_cast<size_t>(pitch * c.area_height), kGuard);
    tk::ScaleRgb565(frame.pixels.data(), c.width, c.height, c.width, area.data(), c.area_width,
                    c.area_height, pitch);
    const tk::PixelRect fit = tk::FitKeepingShape(c.width, c.height, c.area_width, c.area_height);
    for (int y = 0; y < c.area_height; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const uint32_t got = area[static_cast<size_t>(y * pitch + x)];
        if (x >= c.area_width) {
          ASSERT_EQ(got, kGuard) << x << ", " << y;
          continue;
        }
        const bool inside =
            x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
        if (!inside) {
          ASSERT_EQ(got, kBlack) << x << ", " << y;
          continue;
        }
        const auto found = frame.where.find(got);
        ASSERT_NE(found, frame.where.end()) << x << ", " << y;
        // The centre of the window pixel, in the frame's coordinates, lies in the pixel shown.
        const double cx = (x - fit.x + 0.5) * c.width / fit.width;
        const double cy = (y - fit.y + 0.5) * c.height / fit.height;
        EXPECT_EQ(found->second.first, static_cast<int>(std::floor(cx))) << x << ", " << y;
        EXPECT_EQ(found->second.second, static_cast<int>(std::floor(cy))) << x << ", " << y;
      }
    }
  }
}

TEST(FirstShowing, IsTheFirstDestinationPixelSamplingThatSourcePixelOrBeyond) {
  // Up, down, the same, and sizes that share no factor; every source pixel and the end.
  const std::pair<int, int> sizes[] = {{800, 1280}, {600, 960}, {800, 1600}, {800, 640},
                                       {600, 337},  {7, 7},     {13, 31},    {31, 13}};
  for (const auto& [size, n] : sizes) {
    SCOPED_TRACE(testing::Message() << size << " -> " << n);
    for (int v = 0; v <= size; ++v) {
      int expected = 0;
      while (expected < n && (2 * int64_t{expected} + 1) * size / (2 * int64_t{n}) < v) ++expected;
      ASSERT_EQ(tk::FirstShowing(v, n, size), expected) << "source pixel " << v;
    }
  }
}

// Every pixel of the frame at (x, y) lies in exactly one of the rectangles, or in none.
int Covering(const std::vector<tk::PixelRect>& rects, int x, int y) {
  int count = 0;
  for (const tk::PixelRect& r : rects) {
    count += x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  }
  return count;
}

struct PlanCase {
  const char* name;
  int width, height;
  std::vector<tk::Rect> changed;
  bool planned;  // false: the whole frame is cheaper
  size_t rects;  // how many rectangles the plan has, when it matters (0: any)
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, CoversEveryChangedPixelOnceWithinTheFrame) {
  const PlanCase& c = GetParam();
  std::vector<tk::PixelRect> plan;
  ASSERT_EQ(tk::PlanChangedRects(c.changed, c.width, c.height, plan), c.planned);
  if (!c.planned) {
    EXPECT_TRUE(plan.empty());
    return;
  }
  if (c.rects != 0) {
    EXPECT_EQ(plan.size(), c.rects);
  }
  for (const tk::PixelRect& r : plan) {
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= c.width && r.y + r.height <= c.height);
    // Whole blocks, except where the frame ends.
    EXPECT_EQ(r.x % tk::kPlanBlock, 0);
    EXPECT_EQ(r.y % tk::kPlanBlock, 0);
    EXPECT_TRUE((r.x + r.width) % tk::kPlanBlock == 0 || r.x + r.width == c.width);
    EXPECT_TRUE((r.y + r.height) % tk::kPlanBlock == 0 || r.y + r.height == c.height);
  }
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const int count = Covering(plan, x, y);
      ASSERT_LE(count, 1) << "(" << x << ", " << y << ") is sent twice";
      bool changed = false;
      for (const tk::Rect& r : c.changed) {
        changed = changed || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      }
      if (changed) {
        ASSERT_EQ(count, 1) << "(" << x << ", " << y << ") changed but is not sent";
      }
    }
  }
}

// A battle's worth of changes: eight tanks and 200 shells, each where it was and where it is.
std::vector<tk::Rect> BattleChanges(int shells) {
  std::mt19937 random(7);
  const auto at = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<tk::Rect> changes;
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 0; t < 8; ++t) {
      const int x = 100 * t + at(0, 40), y = at(0, 540);
      changes.push_back({x, y, x + 56, y + 58});
    }
    for (int s = 0; s < shells; ++s) {
      const int x = at(150, 650), y = at(150, 450);
      changes.push_back({x, y, x + 4, y + 4});
    }
  }
  return changes;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PlanTest,
    ::testing::Values(
        PlanCase{"NothingChanged", 800, 600, {}, true, 0},
        PlanCase{"OneShell", 800, 600, {{10, 10, 14, 14}}, true, 1},
        PlanCase{"ShellAcrossFourBlocks", 800, 600, {{6, 6, 10, 10}}, true, 1},
        // One row of blocks with two runs a short gap apart: one rectangle across both.
        PlanCase{"ShortGapBridged", 800, 600, {{0, 0, 4, 4}, {40, 0, 44, 4}}, true, 1},
        PlanCase{"LongGapNotBridged", 800, 600, {{0, 0, 4, 4}, {200, 0, 204, 4}}, true, 2},
        // Rows of blocks with the same run make one rectangle; a wider row starts another.
        PlanCase{"ColumnOfBlocks", 800, 600, {{0, 0, 8, 40}}, true, 1},
        PlanCase{
            "TankAndShellBelow", 800, 600, {{100, 100, 156, 158}, {300, 200, 304, 204}}, true, 2},
        PlanCase{
            "PartlyOutsideTheFrame", 800, 600, {{-10, -10, 5, 5}, {795, 595, 900, 700}}, true, 2},
        PlanCase{"WhollyOutsideTheFrame", 800, 600, {{900, 0, 904, 4}, {0, -8, 4, 0}}, true, 0},
        PlanCase{
            "FrameNotInWholeBlocks", 803, 597, {{798, 590, 803, 597}, {0, 592, 3, 597}}, true, 2},
        PlanCase{"EightTanksAnd200Shells", 800, 600, BattleChanges(200), true, 0},
        // Most of the frame is still cheaper in one rectangle than the whole; all of it is not.
        PlanCase{"MostOfTheFrame", 800, 600, {{0, 0, 800, 500}}, true, 1},
        PlanCase{"AllOfTheFrame", 800, 600, {{0, 0, 800, 600}}, false, 0},
        PlanCase{"ShellsInEveryBlock", 800, 600,
                 [] {
                   std::vector<tk::Rect> all;
                   for (int y = 0; y < 600; y += 8) {
                     for (int x = 0; x < 800; x += 8) all.push_back({x + 2, y + 2, x + 6, y + 6});
                   }
                   return all;
                 }(),
                 false, 0}),
    testing_support::CaseName());

struct MergeCase {
  const char* name;
  std::vector<tk::PixelRect> rects;
  std::vector<tk::PixelRect> merged;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, OverlapsBecomeOneBoxNoLargerThanThePixelsItReplaces) {
  std::vector<tk::PixelRect> rects = GetParam().rects;
  tk::MergeOverlapping(rects);
  EXPECT_EQ(rects, GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, MergeTest,
    ::testing::Values(
        MergeCase{"TankMovedAPixel", {{100, 100, 56, 58}, {101, 99, 56, 58}}, {{100, 99, 57, 59}}},
        MergeCase{
            "FarApart", {{0, 0, 56, 58}, {300, 0, 56, 58}}, {{0, 0, 56, 58}, {300, 0, 56, 58}}},
        // Touching side by side, the box is exactly the two.
        MergeCase{"SideBySide", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        // Diagonal neighbours: the box would hold twice their pixels.
        MergeCase{"CornerToCorner",
                  {{0, 0, 10, 10}, {10, 10, 10, 10}},
                  {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        MergeCase{"OneInsideAnother", {{5, 5, 4, 4}, {0, 0, 20, 20}}, {{0, 0, 20, 20}}},
        // The third fits only the box the first two make: passed over, then taken in.
        MergeCase{"TakenInOnceTheBoxGrew",
                  {{0, 0, 10, 10}, {15, 0, 10, 10}, {5, 0, 10, 10}},
                  {{0, 0, 25, 10}}},
        MergeCase{"Nothing", {}, {}}),
    testing_support::CaseName());

TEST(MergeOverlapping, RandomRectanglesStayCoveredInNoMorePixels) {
  std::mt19937 random(5);
  const auto at = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<tk::PixelRect> rects;
    for (int n = at(1, 12); n > 0; --n)
      rects.push_back({at(0, 40), at(0, 40), at(1, 20), at(1, 20)});
    const std::vector<tk::PixelRect> before = rects;
    tk::MergeOverlapping(rects);
    int64_t pixels_before = 0, pixels_after = 0;
    for (const auto& r : before) pixels_before += int64_t{r.width} * r.height;
    for (const auto& r : rects) pixels_after += int64_t{r.width} * r.height;
    ASSERT_LE(pixels_after, pixels_before) << "trial " << trial;
    ASSERT_LE(rects.size(), before.size());
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (Covering(before, x, y) > 0) {
          ASSERT_GE(Covering(rects, x, y), 1)
              << "trial " << trial << ": (" << x << ", " << y << ")";
        }
      }
    }
  }
}

// A window's pixels brought from frame to frame: random changes to a frame of distinct colours,
// each shown with where it changed, now and then with nothing known, after the pixels were
// spoiled, or at another size. After every frame the pixels are those of a whole conversion, and
// whatever changed in them lies within the rectangles reported written.
struct WindowCase {
  const char* name;
  int area_width, area_height;
};

class WindowPixelsTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowPixelsTest, HoldTheWholeConversionAfterEveryFrame) {
  constexpr int kW = 96, kH = 72;
  const WindowCase& c = GetParam();
  std::mt19937 random(99);
  const auto at = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<uint16_t> frame(kW * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 40503U);
  const int pitch = c.area_width + 5;
  std::vector<uint32_t> area(static_cast<size_t>(pitch) * c.area_height, 0x12345678);
  std::vector<uint32_t> expected(area.size(), 0x12345678);
  tk::WindowPixels window;
  std::vector<tk::Rect> changed;
  int partial = 0;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(testing::Message() << "frame " << step);
    changed.clear();
    for (int n = at(0, 6); n > 0; --n) {
      const int x = at(-4, kW - 2), y = at(-4, kH - 2);
      // Now and then a sprite's size, drawn close to where one was: merged before converting.
      const int most = n == 1 ? 30 : 12;
      const tk::Rect r{x, y, x + at(1, most), y + at(1, most)};
      changed.push_back(r);
      if (n == 1) changed.push_back({r.left + 1, r.top - 1, r.right + 1, r.bottom - 1});
      const uint16_t colour = static_cast<uint16_t>(at(0, 65535));
      for (int py = std::max(r.top, 0); py < std::min(r.bottom, kH); ++py) {
        for (int px = std::max(r.left, 0); px < std::min(r.right, kW); ++px) {
          frame[static_cast<size_t>(py * kW + px)] = static_cast<uint16_t>(colour + px * py);
        }
      }
    }
    const int event = at(0, 29);
    if (event == 0) {
      // Spoiled, as an exposure leaves a window.
      for (int y = 0; y < c.area_height; ++y) {
        std::fill_n(area.begin() + y * pitch, c.area_width, 0xDEADBEEF);
      }
      window.Forget();
    }
    const std::vector<uint32_t> before = area;
    const auto& written = window.Show(frame.data(), kW, kH, kW, event == 1 ? nullptr : &changed,
                                      area.data(), c.area_width, c.area_height, pitch);
    tk::ScaleRgb565(frame.data(), kW, kH, kW, expected.data(), c.area_width, c.area_height, pitch);
    partial += window.whole() ? 0 : 1;
    if (window.whole()) {
      ASSERT_EQ(written.size(), 1U);
      EXPECT_EQ(written[0], (tk::PixelRect{0, 0, c.area_width, c.area_height}));
    }
    for (int y = 0; y < c.area_height; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const size_t i = static_cast<size_t>(y * pitch + x);
        if (x >= c.area_width) {
          ASSERT_EQ(area[i], 0x12345678U) << "past the end of row " << y;
          continue;
        }
        ASSERT_EQ(area[i], expected[i]) << "(" << x << ", " << y << ")";
        if (area[i] != before[i]) {
          ASSERT_EQ(Covering(written, x, y), 1) << "(" << x << ", " << y << ") changed unsent";
        }
      }
    }
  }
  // Most frames went in part: the whole conversion above is not all there was to it.
  EXPECT_GT(partial, 200);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowPixelsTest,
                         ::testing::Values(WindowCase{"Unscaled", 96, 72},
                                           WindowCase{"UpByOnePointSixWithBars", 154, 123},
                                           WindowCase{"Doubled", 192, 144},
                                           WindowCase{"DownWithBarsAtTheSides", 80, 45},
                                           WindowCase{"UnscaledWithBars", 96, 90}),
                         testing_support::CaseName());

TEST(WindowPixels, ANewAreaOrSizeIsConvertedWhole) {
  constexpr int kW = 32, kH = 24;
  std::vector<uint16_t> frame(kW * kH, 0x1234);
  std::vector<uint32_t> one(kW * kH), other(kW * kH), big(4 * kW * kH);
  const std::vector<tk::Rect> changed{{0, 0, 4, 4}};
  tk::WindowPixels window;
  window.Show(frame.data(), kW, kH, kW, &changed, one.data(), kW, kH, kW);
  EXPECT_TRUE(window.whole()) << "the first frame";
  window.Show(frame.data(), kW, kH, kW, &changed, one.data(), kW, kH, kW);
  EXPECT_FALSE(window.whole());
  window.Show(frame.data(), kW, kH, kW, &changed, other.data(), kW, kH, kW);
  EXPECT_TRUE(window.whole()) << "other pixels";
  window.Show(frame.data(), kW, kH, kW, &changed, big.data(), 2 * kW, 2 * kH, 2 * kW);
  EXPECT_TRUE(window.whole()) << "another size";
  window.Forget();
  window.Show(frame.data(), kW, kH, kW, &changed, big.data(), 2 * kW, 2 * kH, 2 * kW);
  EXPECT_TRUE(window.whole()) << "forgotten";
  window.Show(frame.data(), kW, kH, kW, nullptr, big.data(), 2 * kW, 2 * kH, 2 * kW);
  EXPECT_TRUE(window.whole()) << "nothing known of what changed";
}

}  // namespace
