// Widening RGB565 to 32-bit xRGB: the channel scales at their ends and in between, and the
// blocked row loop against the one-pixel form for every colour, at every length and alignment.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
