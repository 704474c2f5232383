// RGB565 surfaces: the unclipped copy, the source colour key, and BMP files of every common depth.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "toolkit/surface.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

using tk::Rect;
using tk::Rgb565;
using tk::Surface;

// The keyed flag set also carries the wait flag that plain copies pass.
constexpr uint32_t kKeyed = tk::DDBLTFAST_SRCCOLORKEY | tk::DDBLTFAST_WAIT;

Surface Filled(int w, int h, uint16_t v) {
  Surface s(w, h);
  s.Fill(v);
  return s;
}

// A copy of `source` to (x, y) on a 20 x 10 surface, and whether BltFast should accept it.
struct CopyCase {
  const char* name;
  int x, y;
  Rect source;
  bool drawn;
};

class CopyBoundsTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyBoundsTest, CopiesOnlyWhenWhollyInside) {
  // Destination pixels are 1 and source pixels 7, so counting 7s afterwards counts exactly the
  // pixels the copy wrote.
  Surface dest = Filled(20, 10, 1);
  const Surface src = Filled(8, 6, 7);
  const CopyCase& c = GetParam();
  EXPECT_EQ(dest.BltFast(c.x, c.y, src, c.source, tk::DDBLTFAST_WAIT), c.drawn);
  int changed = 0;
  for (int y = 0; y < dest.height(); ++y) {
    for (int x = 0; x < dest.width(); ++x) changed += dest.At(x, y) == 7;
  }
  // Inside draws 8 x 6 = 48 pixels; TouchingBottomRight fits exactly, since 12 + 8 = 20 and 4 + 6
  // = 10 with right and bottom exclusive, while 13 + 8 = 21 is one too many.
  const int area = (c.source.right - c.source.left) * (c.source.bottom - c.source.top);
  EXPECT_EQ(changed, c.drawn ? area : 0) << "a refused copy draws nothing at all";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CopyBoundsTest,
    ::testing::Values(CopyCase{"Inside", 2, 2, {0, 0, 8, 6}, true},
                      CopyCase{"TouchingBottomRight", 12, 4, {0, 0, 8, 6}, true},
                      CopyCase{"OnePastRight", 13, 4, {0, 0, 8, 6}, false},
                      CopyCase{"OnePastBottom", 12, 5, {0, 0, 8, 6}, false},
                      CopyCase{"LeftOfOrigin", -1, 0, {0, 0, 8, 6}, false},
                      CopyCase{"AboveOrigin", 0, -1, {0, 0, 8, 6}, false},
                      CopyCase{"SourceRectPastSource", 0, 0, {4, 0, 9, 6}, false},
                      CopyCase{"SourceRectNegative", 0, 0, {-1, 0, 3, 3}, false},
                      CopyCase{"EmptySourceRect", 0, 0, {3, 3, 3, 5}, false},
                      CopyCase{"PartOfSource", 0, 0, {2, 1, 5, 4}, true}),
    testing_support::CaseName());

// Each source pixel is 10 * y + x + 1, so (1, 1) holds 12 and (2, 2) holds 23.
TEST(SurfaceTest, CopyPlacesSourceRectangleUnscaled) {
  Surface src(4, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) src.Set(x, y, static_cast<uint16_t>(10 * y + x + 1));
  }
  Surface dest = Filled(10, 10, 0);
  ASSERT_TRUE(dest.BltFast(5, 6, src, {1, 1, 3, 3}, tk::DDBLTFAST_WAIT));
  EXPECT_EQ(dest.At(5, 6), 12);
  EXPECT_EQ(dest.At(6, 6), 13);
  EXPECT_EQ(dest.At(5, 7), 22);
  EXPECT_EQ(dest.At(6, 7), 23);
  // The 2 x 2 rectangle covers (5..6, 6..7) only: the pixels just right of it and just below it
  // keep their 0, so nothing is scaled or overrun.
  EXPECT_EQ(dest.At(7, 6), 0);
  EXPECT_EQ(dest.At(5, 8), 0);
}

TEST(SurfaceTest, ColourKeyLeavesOnlyTheKeyColourOut) {
  Surface src(4, 1);
  src.Set(0, 0, 0);  // pure black: transparent
  src.Set(1, 0, 1);  // the darkest blue: drawn
  src.Set(2, 0, Rgb565(8, 0, 0));
  src.Set(3, 0, 0xFFFF);
  // A key range of 0 to 0 makes only the value 0 transparent.
  src.SetColourKey(0, 0);
  Surface dest = Filled(4, 1, 0x1234);
  ASSERT_TRUE(dest.BltFast(0, 0, src, {0, 0, 4, 1}, kKeyed));
  EXPECT_EQ(dest.At(0, 0), 0x1234);
  EXPECT_EQ(dest.At(1, 0), 1);
  EXPECT_EQ(dest.At(2, 0), Rgb565(8, 0, 0));
  EXPECT_EQ(dest.At(3, 0), 0xFFFF);

  Surface plain = Filled(4, 1, 0x1234);
  ASSERT_TRUE(plain.BltFast(0, 0, src, {0, 0, 4, 1}, tk::DDBLTFAST_WAIT));
  // Without the keyed flag the key is ignored, so even the key colour is written.
  EXPECT_EQ(plain.At(0, 0), 0) << "an unkeyed copy draws black too";
}

// Values 10 to 14 with a key of 11 to 13: both ends of the range are skipped, 10 and 14 just
// outside are drawn.
TEST(SurfaceTest, ColourKeyRangeIsInclusive) {
  Surface src(5, 1);
  for (int x = 0; x < 5; ++x) src.Set(x, 0, static_cast<uint16_t>(10 + x));
  src.SetColourKey(11, 13);
  Surface dest = Filled(5, 1, 99);
  ASSERT_TRUE(dest.BltFast(0, 0, src, {0, 0, 5, 1}, kKeyed));
  EXPECT_EQ(dest.At(0, 0), 10);
  EXPECT_EQ(dest.At(1, 0), 99);
  EXPECT_EQ(dest.At(3, 0), 99);
  EXPECT_EQ(dest.At(4, 0), 14);
}

// Keyed copies of every width from 1 to 70 (shells are 4 wide, tanks 56), at offsets that start
// rows anywhere in memory, with one key and with a range, between two surfaces and within one:
// each destination pixel is the source's unless the source's is a key, one pixel at a time.
TEST(SurfaceTest, KeyedCopiesOfAnyWidthMatchOnePixelAtATime) {
  // A fixed seed makes the noise, widths' offsets and rows the same on every run.
  std::mt19937 random(565);
  const auto noise = [&](int w, int h) {
    Surface s(w, h);
    // Every third pixel transparent, so that both kinds sit side by side in every block.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        s.Set(x, y,
              random() % 3 == 0 ? static_cast<uint16_t>(7 + random() % 3)
                                : static_cast<uint16_t>(random()));
      }
    }
    return s;
  };
  // Four combinations of one key or a range and two surfaces or one, each over 70 widths.
  for (const bool range : {false, true}) {
    for (const bool within : {false, true}) {
      for (int w = 1; w <= 70; ++w) {
        SCOPED_TRACE(testing::Message() << "width " << w << (range ? ", a range" : ", one key")
                                        << (within ? ", within one surface" : ""));
        Surface dest = noise(90, 9);
        Surface other = noise(90, 9);
        Surface& src = within ? dest : other;
        src.SetColourKey(7, range ? 9 : 7);
        // Heights cycle 1 to 4 with the width: w = 3 gives h = 4, reading rows 0..3 and writing
        // rows 4..7 of the 9.
        const int h = 1 + w % 4;
        // Offsets from 0 to 90 - w keep the rectangle inside both 90-pixel rows.
        const int sx = static_cast<int>(random() % static_cast<unsigned>(90 - w + 1));
        const int dx = static_cast<int>(random() % static_cast<unsigned>(90 - w + 1));
        // Within one surface the rows must not overlap: the copy reads rows 0.., writes 4...
        const Rect from{sx, 0, sx + w, h};
        const int dy = 4;
        // Built from src before the copy; within one surface this equals what the copy reads,
        // because the rows read and written never overlap.
        Surface expected = dest;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const uint16_t v = src.At(sx + x, y);
            if (v < 7 || v > (range ? 9 : 7)) expected.Set(dx + x, dy + y, v);
          }
        }
        ASSERT_TRUE(dest.BltFast(dx, dy, src, from, kKeyed));
        // The whole surface is compared, so a write outside the rectangle fails as well as a wrong
        // one inside it.
        for (int y = 0; y < 9; ++y) {
          for (int x = 0; x < 90; ++x) {
            ASSERT_EQ(dest.At(x, y), expected.At(x, y)) << "at (" << x << ", " << y << ")";
          }
        }
      }
    }
  }
}

// Copies between two surfaces, rows 2.. of the source to rows 3.. of the destination, for widths 1
// to 150.
TEST(SurfaceTest, PlainCopiesOfAnyWidthMatchOnePixelAtATime) {
  std::mt19937 random(16);
  Surface src(160, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 160; ++x) src.Set(x, y, static_cast<uint16_t>(random()));
  }
  for (int w = 1; w <= 150; ++w) {
    SCOPED_TRACE(testing::Message() << "width " << w);
    Surface dest = Filled(160, 8, 0x1234);
    const int h = 1 + w % 4;
    const int sx = static_cast<int>(random() % static_cast<unsigned>(160 - w + 1));
    const int dx = static_cast<int>(random() % static_cast<unsigned>(160 - w + 1));
    Surface expected = dest;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) expected.Set(dx + x, 3 + y, src.At(sx + x, 2 + y));
    }
    ASSERT_TRUE(dest.BltFast(dx, 3, src, Rect{sx, 2, sx + w, 2 + h}, tk::DDBLTFAST_WAIT));
    // Compares the two buffers as 160 * 8 contiguous 16-bit values.
    ASSERT_EQ(0, std::memcmp(dest.pixels(), expected.pixels(), 160 * 8 * sizeof(uint16_t)));
  }
}

// A sprite rectangle copied to many places, the key running from 7 to key_high, with these flags.
struct EachCase {
  const char* name;
  Rect source;
  uint16_t key_high;  // the key is 7 up to this
  uint32_t flags;
};

class CopyEachTest : public ::testing::TestWithParam<EachCase> {};

// Copying to many places at once draws what copying to each in turn draws, off-surface places
// left out, and remembers every one, so that the next whole copy of the field puts it all back.
TEST_P(CopyEachTest, DrawsAndRemembersAsOneAtATime) {
  const EachCase& c = GetParam();
  std::mt19937 random(4);
  Surface field(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) field.Set(x, y, static_cast<uint16_t>(random()));
  }
  Surface sprite(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      sprite.Set(x, y, random() % 3 == 0 ? 7 : static_cast<uint16_t>(random()));
    }
  }
  sprite.SetColourKey(7, c.key_high);
  std::vector<tk::Point> at;
  // Places run from -4 to 67 across and -4 to 51 down, so a sprite near an edge can hang off the
  // 64 x 48 field and be refused.
  for (int i = 0; i < 300; ++i) {
    at.push_back(
        {static_cast<int32_t>(random() % 72) - 4, static_cast<int32_t>(random() % 56) - 4});
  }
  const Rect whole{0, 0, 64, 48};
  Surface one(64, 48);
  Surface each(64, 48);
  // Flags of 0: both start as a plain copy of the whole field.
  ASSERT_TRUE(one.BltFast(0, 0, field, whole, 0));
  ASSERT_TRUE(each.BltFast(0, 0, field, whole, 0));
  size_t drawn_one = 0;
  // Each accepted copy adds 1, giving the count BltFastEach must report.
  for (const tk::Point& p : at) drawn_one += one.BltFast(p.x, p.y, sprite, c.source, c.flags);
  EXPECT_EQ(each.BltFastEach(at, sprite, c.source, c.flags), drawn_one);
  EXPECT_GT(drawn_one, 150U);  // some places are off the surface, most are on it
  EXPECT_LT(drawn_one, 300U);
  ASSERT_EQ(0, std::memcmp(one.pixels(), each.pixels(), 64 * 48 * sizeof(uint16_t)));
  // After a whole copy of the field, each must equal the field again, so nothing BltFastEach drew
  // may survive it.
  ASSERT_TRUE(each.BltFast(0, 0, field, whole, 0));
  EXPECT_EQ(0, std::memcmp(each.pixels(), field.pixels(), 64 * 48 * sizeof(uint16_t)));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyEachTest,
                         ::testing::Values(EachCase{"ShellOneKey", Rect{2, 1, 6, 5}, 7, kKeyed},
                                           EachCase{"ShellKeyRange", Rect{0, 0, 4, 4}, 9, kKeyed},
                                           EachCase{"FiveWide", Rect{1, 1, 6, 6}, 7, kKeyed},
                                           EachCase{"Unkeyed", Rect{0, 0, 4, 4}, 7,
                                                    tk::DDBLTFAST_WAIT}));

// ---- BMP files ------------------------------------------------------------------------------

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Rgb {
  uint8_t r, g, b;
};

// A bottom-up BMP of width 3 and height 2 holding `pixels` (row 0 is the top row) at `bits` per
// pixel; palettes hold the pixels' colours in order.
std::vector<uint8_t> MakeBmp(int bits, const std::vector<Rgb>& pixels) {
  // Row bytes are padded to 4: width 3 gives 12 bytes at 24 bits and 4 bytes at 1 or 4 bits; an
  // 8-bit file's header is 54 + 256 * 4 = 1078 bytes.
  const int w = 3, h = 2;
  const int palette = bits <= 8 ? (1 << bits) : 0;
  const int row_bytes = ((w * bits + 31) / 32) * 4;
  const size_t header = 14 + 40 + static_cast<size_t>(palette) * 4;
  std::vector<uint8_t> b(header + static_cast<size_t>(row_bytes) * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The standard layout: file size at 2, pixel offset at 10, a 40-byte info header at 14, width at
  // 18, a positive height at 22 for bottom-up rows, one plane, the depth, and the colours used at
  // 46; compression stays 0.
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(header));
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bits));
  Put32(b, 46, static_cast<uint32_t>(palette));
  // Palette entry i is pixel i's colour in blue, green, red order, so a pixel's index is its own
  // position; at 1 bit only pixels 0 and 1 fit.
  for (int i = 0; i < palette && i < static_cast<int>(pixels.size()); ++i) {
    b[54 + 4 * i] = pixels[i].b;
    b[54 + 4 * i + 1] = pixels[i].g;
    b[54 + 4 * i + 2] = pixels[i].r;
  }
  for (int y = 0; y < h; ++y) {
    // Bottom-up: the top row, y = 0, is stored last.
    const size_t row = header + static_cast<size_t>(h - 1 - y) * row_bytes;
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      const Rgb& p = pixels[i];
      switch (bits) {
        case 1:
          // The most significant bit is the leftmost pixel; the index is the pixel's parity,
          // matching the two-entry palette.
          b[row + x / 8] |= static_cast<uint8_t>((i & 1) << (7 - x % 8));
          break;
        case 4:
          // The high nibble holds the left pixel; indexes 0 to 5 fit in four bits.
          b[row + x / 2] |= static_cast<uint8_t>(i << (x % 2 ? 0 : 4));
          break;
        case 8:
          b[row + x] = static_cast<uint8_t>(i);
          break;
        case 16:  // X1R5G5B5
          // Each channel keeps its top five bits and the highest bit stays 0.
          Put16(b, row + 2 * x,
                static_cast<uint32_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3)));
          break;
        case 24:
          b[row + 3 * x] = p.b;
          b[row + 3 * x + 1] = p.g;
          b[row + 3 * x + 2] = p.r;
          break;
        case 32:
          // The highest byte stays 0.
          Put32(b, row + 4 * x, (uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b);
          break;
      }
    }
  }
  return b;
}

struct DepthCase {
  const char* name;
  int bits;
};

class BmpDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BmpDepthTest, DecodesToRgb565TopRowFirst) {
  const int bits = GetParam().bits;
  // For 1 bit only two colours exist: pixels alternate between them by index parity.
  std::vector<Rgb> pixels = {{248, 0, 0},     {0, 248, 0}, {0, 0, 248},
                             {248, 248, 248}, {0, 0, 0},   {136, 64, 8}};
  if (bits == 1)
    pixels = {{248, 0, 0}, {0, 0, 248}, {248, 0, 0}, {0, 0, 248}, {248, 0, 0}, {0, 0, 248}};
  const auto bytes = MakeBmp(bits, pixels);
  const Surface s = tk::LoadBitmapMemory(bytes.data(), bytes.size(), GetParam().name);
  ASSERT_EQ(s.width(), 3);
  ASSERT_EQ(s.height(), 2);
  for (int i = 0; i < 6; ++i) {
    // At 1 bit a pixel's colour is the palette entry its parity chose.
    const Rgb& p = bits == 1 ? pixels[i % 2] : pixels[i];
    uint16_t expected = Rgb565(p.r, p.g, p.b);
    if (bits == 16) {
      // Five bits of green widen to six: the lowest bit follows the highest.
      expected =
          static_cast<uint16_t>((expected & ~0x7E0) | ((((p.g >> 3) << 1) | (p.g >> 7)) << 5));
    }
    // Pixel i sits at column i % 3 of row i / 3, the top row first.
    EXPECT_EQ(s.At(i % 3, i / 3), expected) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpDepthTest,
                         ::testing::Values(DepthCase{"Bits1", 1}, DepthCase{"Bits4", 4},
                                           DepthCase{"Bits8", 8}, DepthCase{"Bits16", 16},
                                           DepthCase{"Bits24", 24}, DepthCase{"Bits32", 32}),
                         testing_support::CaseName());

// A corrupt header can claim any size; such a file is refused before anything is allocated for
// it, and the message says what it claimed.
struct ClaimCase {
  const char* name;
  uint32_t header_size;
  uint32_t width;
  uint32_t height;
  const char* claim;  // empty: within bounds, so the reader goes on (and fails on the short data)
  size_t cut_to = 0;  // when not 0, the file ends after this many bytes
};

class BmpClaimTest : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(BmpClaimTest, OversizedClaimsAreRefused) {
  const ClaimCase& c = GetParam();
  // Starts from a valid 3 x 2 file of 24 bits and rewrites only the header size and dimensions.
  auto bytes = MakeBmp(24, std::vector<Rgb>(6, Rgb{1, 2, 3}));
  Put32(bytes, 14, c.header_size);
  // A 12-byte core header keeps 16-bit width and height at 18 and 20.
  if (c.header_size == 12) {
    Put16(bytes, 18, c.width);
    Put16(bytes, 20, c.height);
  } else {
    Put32(bytes, 18, c.width);
    Put32(bytes, 22, c.height);
  }
  // CoreHeaderCutShort ends at byte 25, inside the header.
  if (c.cut_to != 0) bytes.resize(c.cut_to);
  try {
    tk::LoadBitmapMemory(bytes.data(), bytes.size(), "claim.bmp");
    // Any return counts as a failure: every case must throw.
    FAIL() << "a 3 x 2 file decoded as larger";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("claim.bmp"), std::string::npos) << what;
    // An empty claim means the size is within bounds, so the error must come from the short data
    // and say nothing of a claim.
    if (*c.claim != 0) {
      EXPECT_NE(what.find(std::string("claims to be ") + c.claim + " pixels"), std::string::npos)
          << what;
    } else {
      EXPECT_EQ(what.find("claims"), std::string::npos) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, BmpClaimTest,
    ::testing::Values(ClaimCase{"HugeBoth", 40, 2621440, 327680, "2621440 x 327680"},
                      ClaimCase{"WideOnly", 40, 16385, 1, "16385 x 1"},
                      ClaimCase{"TallTopDown", 40, 1, static_cast<uint32_t>(-20000), "1 x 20000"},
                      ClaimCase{"AreaTooLarge", 40, 5000, 5000, "5000 x 5000"},
                      ClaimCase{"CoreHeader", 12, 65535, 65535, "65535 x 65535"},
                      ClaimCase{"CoreHeaderCutShort", 12, 63232, 65279, "63232 x 65279", 25},
                      ClaimCase{"SpriteSheetSizeGoesOn", 40, 2086, 464, ""}),
    testing_support::CaseName());

// Both the memory reader and the file reader must name their source in the message.
TEST(BmpTest, BadBytesAndMissingFilesNameTheSource) {
  const std::string junk = "BM this is not a bitmap";
  try {
    tk::LoadBitmapMemory(junk.data(), junk.size(), "junk.bmp");
    FAIL() << "junk decoded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("junk.bmp"), std::string::npos) << e.what();
  }
  try {
    tk::LoadBitmapFile("/nonexistent/pics/back.bmp");
    FAIL() << "a missing file decoded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/pics/back.bmp"), std::string::npos);
  }
}

// What stands at a bitmap's path, and what the message says about it.
struct BmpFileCase {
  const char* name;
  const char* says;
};

class BmpFileTest : public ::testing::TestWithParam<BmpFileCase> {
 protected:
  // mkdtemp replaces the XXXXXX in place, giving each test a directory of its own that TearDown
  // removes with everything in it.
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veltrach-bmp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_P(BmpFileTest, SaysWhatIsWrongWithTheFile) {
  const std::string name = GetParam().name;
  const std::string path = dir_ + "/back.bmp";
  auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  // Each case puts a different thing at the path; Missing leaves it absent.
  if (name == "Directory") std::filesystem::create_directory(path);
  if (name == "Fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  }
  if (name == "Empty") write("");
  // The explicit length keeps the zero bytes that would end a plain string literal's copy.
  if (name == "PngRenamed") write(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  if (name == "Text") write("hello, this is text\n");
  // A symbolic link to a character device, which the reader must refuse as not a regular file.
  if (name == "Device") std::filesystem::create_symlink("/dev/zero", path);
  try {
    tk::LoadBitmapFile(path);
    FAIL() << "decoded";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    // The message names the path and the case's own phrase, but never a size claim or the generic
    // "Couldn't".
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
    EXPECT_EQ(what.find("claims"), std::string::npos) << what;
    EXPECT_EQ(what.find("Couldn't"), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpFileTest,
                         ::testing::Values(BmpFileCase{"Missing", "does not exist"},
                                           BmpFileCase{"Directory", "is a directory"},
                                           BmpFileCase{"Fifo", "is not a regular file"},
                                           BmpFileCase{"Device", "is not a regular file"},
                                           BmpFileCase{"Empty", "it is empty"},
                                           BmpFileCase{"PngRenamed",
                                                       "it is a PNG picture, not a BMP file"},
                                           BmpFileCase{"Text", "it is not a BMP file"}),
                         testing_support::CaseName());

}  // namespace
