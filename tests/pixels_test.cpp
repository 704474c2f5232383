// Widening RGB565 to 32-bit xRGB: the channel scales at their ends and in between, and the
// blocked row loop against the one-pixel form for every colour, at every length and alignment;
// a frame scaled into a window of another size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "toolkit/pixels.h"

namespace {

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

}  // namespace
