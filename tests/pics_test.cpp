// Checks the drawn bitmaps against what the game relies on: sizes, the sprite sheet's cell
// layout and transparency, which way each sprite points, and pictures that tell apart.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "build_paths.h"
#include "support/case_name.h"
#include "toolkit/surface.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

constexpr int kSlots = 8;
constexpr int kHeadings = 36;
constexpr int kPitch = 58;
constexpr int kCellWidth = 56;
constexpr int kCellHeight = 58;
constexpr int kCentre = 29;

tk::Surface Load(const std::string& name) {
  return tk::LoadBitmapFile(testing_support::PicsDir() + "/" + name);
}

struct Colour {
  double r = 0, g = 0, b = 0;
};

Colour Expand(uint16_t v) {
  return {((v >> 11) & 31) * 255.0 / 31, ((v >> 5) & 63) * 255.0 / 63, (v & 31) * 255.0 / 31};
}

double Distance(Colour a, Colour b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                   (a.b - b.b) * (a.b - b.b));
}

double Luma(Colour c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// --- every file -------------------------------------------------------------------------------

struct FileCase {
  const char* name;
  int width;
  int height;
};

class PicsFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(PicsFileTest, LoadsAtTheSizeTheGameExpects) {
  const tk::Surface s = Load(GetParam().name);
  EXPECT_EQ(s.width(), GetParam().width);
  EXPECT_EQ(s.height(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(PicsFiles, PicsFileTest,
                         testing::Values(FileCase{"back.bmp", 800, 600},
                                         FileCase{"tanks.bmp", 2086, 464},
                                         FileCase{"shellm.bmp", 4, 4}, FileCase{"p1h.bmp", 57, 57},
                                         FileCase{"p2h.bmp", 57, 57}, FileCase{"comp.bmp", 57, 57},
                                         FileCase{"none.bmp", 57, 57},
                                         FileCase{"icon.bmp", 32, 32}),
                         [](const testing::TestParamInfo<FileCase>& param_info) {
                           std::string name = param_info.param.name;
                           return name.substr(0, name.find('.'));
                         });

// --- the sprite sheet -------------------------------------------------------------------------

// The drawn (non-black) pixels of one cell, as offsets from the tank's centre pixel.
struct Cell {
  std::vector<int> dx, dy;
  std::vector<Colour> colour;
  bool border_clear = true;   // nothing on the outermost ring of the cell
  int holes_near_centre = 0;  // transparent pixels within 10 of the centre
};

class PicsSheet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (sheet_ == nullptr) sheet_ = new tk::Surface(Load("tanks.bmp"));
  }
  static const tk::Surface& sheet() { return *sheet_; }

  static Cell ReadCell(int slot, int heading) {
    Cell cell;
    const int left = (heading - 1) * kPitch;
    const int top = (slot - 1) * kCellHeight;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const uint16_t v = sheet().At(left + x, top + y);
        const int dx = x - kCentre;
        const int dy = y - kCentre;
        if (v == 0) {
          if (dx * dx + dy * dy <= 100) ++cell.holes_near_centre;
          continue;
        }
        if (x == 0 || y == 0 || x == kCellWidth - 1 || y == kCellHeight - 1) {
          cell.border_clear = false;
        }
        cell.dx.push_back(dx);
        cell.dy.push_back(dy);
        cell.colour.push_back(Expand(v));
      }
    }
    return cell;
  }

  static Colour MeanColour(const Cell& cell) {
    Colour sum;
    for (const Colour& c : cell.colour) {
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
    }
    const double n = static_cast<double>(cell.colour.size());
    return {sum.r / n, sum.g / n, sum.b / n};
  }

 private:
  static inline tk::Surface* sheet_ = nullptr;
};

// The gap after every cell of the sheet, down its whole height.
TEST_F(PicsSheet, GapColumnsAreTransparent) {
  auto check = [](int heading) {
    const int left = (heading - 1) * kPitch;
    if (heading == kHeadings) {
      // The last cell has no gap after it: the sheet ends there.
      EXPECT_EQ(sheet().width(), left + kCellWidth);
      return;
    }
    for (int gap : {kCellWidth, kCellWidth + 1}) {
      for (int y = 0; y < sheet().height(); ++y) {
        ASSERT_EQ(sheet().At(left + gap, y), 0) << "x " << left + gap << " y " << y;
      }
    }
  };
  for (int heading = 1; heading <= kHeadings; ++heading) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    check(heading);
  }
}

// One test per row of the sheet (a slot), each cell of the row (a heading) in turn.
class PicsSlotTest : public PicsSheet, public testing::WithParamInterface<int> {
 protected:
  static void ExpectArtFitsItsCell(int slot, int heading) {
    const Cell cell = ReadCell(slot, heading);
    ASSERT_GT(cell.dx.size(), 800u);
    EXPECT_TRUE(cell.border_clear);
    double farthest = 0;
    double sx = 0, sy = 0;
    for (size_t i = 0; i < cell.dx.size(); ++i) {
      farthest = std::max(farthest, std::hypot(cell.dx[i], cell.dy[i]));
      sx += cell.dx[i];
      sy += cell.dy[i];
    }
    EXPECT_LE(farthest, 26.0);
    const double n = static_cast<double>(cell.dx.size());
    EXPECT_LE(std::hypot(sx / n, sy / n), 1.5) << "centroid " << sx / n << ", " << sy / n;
    // A tank is left-right symmetric, so across its heading the centroid sits on the centre;
    // only the gun may pull it forward a little.
    const double radians = (heading - 1) * 10.0 * std::numbers::pi / 180.0;
    const double across = sx / n * std::cos(radians) + sy / n * std::sin(radians);
    EXPECT_LE(std::fabs(across), 0.5) << "centroid " << sx / n << ", " << sy / n;
    // The body is solid: no transparent pixel in the middle of the tank.
    EXPECT_EQ(cell.holes_near_centre, 0);
  }

  static void ExpectGunAlongTheHeading(int slot, int heading) {
    const double radians = (heading - 1) * 10.0 * std::numbers::pi / 180.0;
    // Heading 1 is straight up the screen (y grows downwards) and headings turn clockwise.
    const double want_x = std::sin(radians);
    const double want_y = -std::cos(radians);
    const Cell cell = ReadCell(slot, heading);
    double farthest = 0;
    for (size_t i = 0; i < cell.dx.size(); ++i) {
      farthest = std::max(farthest, std::hypot(cell.dx[i], cell.dy[i]));
    }
    // The gun's tip: the pixels within a pixel of the farthest one.
    double sx = 0, sy = 0;
    for (size_t i = 0; i < cell.dx.size(); ++i) {
      if (std::hypot(cell.dx[i], cell.dy[i]) >= farthest - 1.0) {
        sx += cell.dx[i];
        sy += cell.dy[i];
      }
    }
    const double cosine = (sx * want_x + sy * want_y) / std::hypot(sx, sy);
    const double error = std::acos(std::min(1.0, cosine)) * 180.0 / std::numbers::pi;
    EXPECT_LE(error, 5.0) << "tip direction " << sx << ", " << sy;
  }

  static void ExpectSameTankAsUpright(int slot, int heading) {
    // Turning must not grow or shrink the tank: its area stays that of the upright sprite.
    const double upright = static_cast<double>(ReadCell(slot, 1).dx.size());
    const double turned = static_cast<double>(ReadCell(slot, heading).dx.size());
    EXPECT_NEAR(turned / upright, 1.0, 0.04);
    EXPECT_LT(Distance(MeanColour(ReadCell(slot, heading)), MeanColour(ReadCell(slot, 1))), 12.0);
  }
};

TEST_P(PicsSlotTest, ArtFitsItsCellAroundTheCentre) {
  for (int heading = 1; heading <= kHeadings; ++heading) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    ExpectArtFitsItsCell(GetParam(), heading);
  }
}

TEST_P(PicsSlotTest, GunPointsAlongTheHeading) {
  for (int heading = 1; heading <= kHeadings; ++heading) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    ExpectGunAlongTheHeading(GetParam(), heading);
  }
}

TEST_P(PicsSlotTest, SameTankAtEveryHeading) {
  for (int heading = 1; heading <= kHeadings; ++heading) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    ExpectSameTankAsUpright(GetParam(), heading);
  }
}

INSTANTIATE_TEST_SUITE_P(PicsSlots, PicsSlotTest, testing::Range(1, kSlots + 1),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return "Slot" + std::to_string(param_info.param);
                         });

TEST_F(PicsSheet, SlotsDifferInColour) {
  // Tracks, gun and outlines may be alike; the paint, a good part of each tank, must not be.
  for (int heading : {1, 5, 14}) {
    for (int a = 1; a <= kSlots; ++a) {
      for (int b = a + 1; b <= kSlots; ++b) {
        int both = 0;
        int unlike = 0;
        for (int y = 0; y < kCellHeight; ++y) {
          for (int x = 0; x < kCellWidth; ++x) {
            const uint16_t va = sheet().At((heading - 1) * kPitch + x, (a - 1) * kCellHeight + y);
            const uint16_t vb = sheet().At((heading - 1) * kPitch + x, (b - 1) * kCellHeight + y);
            if (va == 0 || vb == 0) continue;
            ++both;
            if (Distance(Expand(va), Expand(vb)) > 40) ++unlike;
          }
        }
        EXPECT_GT(unlike, both * 4 / 10)
            << "slots " << a << " and " << b << ", heading " << heading;
      }
    }
  }
}

TEST_F(PicsSheet, SlotNumberSitsUprightOnEveryTank) {
  // The digit is not turned with the tank, so the middle of the sprite is the same picture at
  // every heading, and it differs from slot to slot.
  auto middle = [](int slot, int heading) {
    std::vector<uint16_t> pixels;
    for (int y = kCentre - 3; y <= kCentre + 3; ++y) {
      for (int x = kCentre - 2; x <= kCentre + 2; ++x) {
        pixels.push_back(sheet().At((heading - 1) * kPitch + x, (slot - 1) * kCellHeight + y));
      }
    }
    return pixels;
  };
  std::set<std::vector<uint16_t>> marks;
  for (int slot = 1; slot <= kSlots; ++slot) {
    for (int heading = 2; heading <= kHeadings; ++heading) {
      ASSERT_EQ(middle(slot, heading), middle(slot, 1))
          << "slot " << slot << " heading " << heading;
    }
    marks.insert(middle(slot, 1));
  }
  EXPECT_EQ(marks.size(), static_cast<size_t>(kSlots));
}

// --- the battlefield and the shell ------------------------------------------------------------

TEST(PicsField, IsMutedTexturedGroundTanksStandOutOn) {
  const tk::Surface field = Load("back.bmp");
  double sum = 0, sum2 = 0;
  Colour mean;
  int black = 0;
  for (int y = 0; y < field.height(); ++y) {
    for (int x = 0; x < field.width(); ++x) {
      const Colour c = Expand(field.At(x, y));
      const double l = Luma(c);
      sum += l;
      sum2 += l * l;
      mean.r += c.r;
      mean.g += c.g;
      mean.b += c.b;
      if (field.At(x, y) == 0) ++black;
    }
  }
  const double n = field.width() * field.height();
  const double luma = sum / n;
  const double spread = std::sqrt(sum2 / n - luma * luma);
  mean = {mean.r / n, mean.g / n, mean.b / n};
  EXPECT_EQ(black, 0);
  EXPECT_GT(luma, 60.0);
  EXPECT_LT(luma, 150.0);
  EXPECT_GT(spread, 3.0) << "a flat colour";
  EXPECT_LT(spread, 25.0) << "too busy for the tanks to read";

  // Most of every tank must be far from the ground's colour.
  const tk::Surface sheet = Load("tanks.bmp");
  for (int slot = 1; slot <= kSlots; ++slot) {
    int drawn = 0;
    int distinct = 0;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const uint16_t v = sheet.At(x, (slot - 1) * kCellHeight + y);
        if (v == 0) continue;
        ++drawn;
        if (Distance(Expand(v), mean) > 50) ++distinct;
      }
    }
    EXPECT_GT(distinct, drawn * 6 / 10) << "slot " << slot;
  }
}

TEST(PicsShell, HasABrightOpaqueCore) {
  const tk::Surface shell = Load("shellm.bmp");
  for (int y = 1; y <= 2; ++y) {
    for (int x = 1; x <= 2; ++x) {
      ASSERT_NE(shell.At(x, y), 0);
      EXPECT_GT(Luma(Expand(shell.At(x, y))), 180.0);
    }
  }
}

// --- the menu pictures and the icon -----------------------------------------------------------

const char* const kMenuPictures[] = {"p1h.bmp", "p2h.bmp", "comp.bmp", "none.bmp"};

class PicsMenuPictureTest : public testing::TestWithParam<const char*> {};

TEST_P(PicsMenuPictureTest, IsADrawingWithABackgroundOfItsOwn) {
  const tk::Surface pic = Load(GetParam());
  std::set<uint16_t> colours;
  const uint16_t dialog_grey = tk::Rgb565(0xC0, 0xC0, 0xC0);
  int dialog_coloured = 0;
  for (int y = 0; y < pic.height(); ++y) {
    for (int x = 0; x < pic.width(); ++x) {
      colours.insert(pic.At(x, y));
      if (pic.At(x, y) == dialog_grey) ++dialog_coloured;
    }
  }
  EXPECT_GE(colours.size(), 8u) << "a flat picture";
  EXPECT_LT(dialog_coloured, pic.width() * pic.height() / 10) << "melts into the dialog";
}

TEST(PicsMenuPictures, TellApartFromEachOther) {
  std::vector<tk::Surface> pics;
  for (const char* name : kMenuPictures) pics.push_back(Load(name));
  for (size_t a = 0; a < pics.size(); ++a) {
    for (size_t b = a + 1; b < pics.size(); ++b) {
      int differing = 0;
      for (int y = 0; y < 57; ++y) {
        for (int x = 0; x < 57; ++x) {
          if (Distance(Expand(pics[a].At(x, y)), Expand(pics[b].At(x, y))) > 30) ++differing;
        }
      }
      EXPECT_GT(differing, 57 * 57 / 10) << kMenuPictures[a] << " and " << kMenuPictures[b];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PicsMenu, PicsMenuPictureTest, testing::ValuesIn(kMenuPictures),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           std::string name = param_info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(PicsIcon, IsATankOnATransparentGround) {
  const tk::Surface icon = Load("icon.bmp");
  int drawn = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) drawn += icon.At(x, y) != 0 ? 1 : 0;
  }
  EXPECT_EQ(icon.At(0, 0), 0);
  EXPECT_EQ(icon.At(31, 31), 0);
  EXPECT_NE(icon.At(16, 16), 0);
  EXPECT_GT(drawn, 32 * 32 / 4);
}

// --- the pad pictures -------------------------------------------------------------------------

// The digits 1 to 8 as the art font draws them, 5 × 7, drawn three times that size with their
// top-left corner at (21, 4) of each pad picture.
constexpr std::array<std::array<const char*, 7>, 9> kDigits{{
    {},
    {"  #  ", " ##  ", "# #  ", "  #  ", "  #  ", "  #  ", "#####"},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
}};

class PicsPadTest : public testing::TestWithParam<int> {};

TEST_P(PicsPadTest, ShowsItsNumberLargeAndBrightAboveAPad) {
  const int number = GetParam();
  const tk::Surface pic = Load("pad" + std::to_string(number) + ".bmp");
  ASSERT_EQ(pic.width(), 57);
  ASSERT_EQ(pic.height(), 57);
  // Inside the number's box, the bright pixels are exactly the digit's.
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 15; ++x) {
      const bool ink = kDigits[static_cast<size_t>(number)][y / 3][x / 3] == '#';
      const bool bright = Luma(Expand(pic.At(21 + x, 4 + y))) > 200.0;
      EXPECT_EQ(bright, ink) << "pixel (" << 21 + x << ", " << 4 + y << ")";
    }
  }
  // Beside and below the number, the tile and the pad: nothing as bright as the digit's yellow.
  // The digit's colour, from one of its inked pixels.
  Colour digit;
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 15; ++x) {
      if (kDigits[static_cast<size_t>(number)][y / 3][x / 3] == '#') {
        digit = Expand(pic.At(21 + x, 4 + y));
      }
    }
  }
  for (int y = 0; y < 57; ++y) {
    for (int x = 0; x < 57; ++x) {
      if (x >= 21 && x < 36 && y >= 4 && y < 25) continue;
      EXPECT_GT(Distance(Expand(pic.At(x, y)), digit), 40.0) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(PicsPads, DifferOnlyInTheirNumberAndFromTheOtherPictures) {
  const tk::Surface one = Load("pad1.bmp");
  for (int number = 2; number <= 8; ++number) {
    const tk::Surface other = Load("pad" + std::to_string(number) + ".bmp");
    for (int y = 0; y < 57; ++y) {
      for (int x = 0; x < 57; ++x) {
        if (x >= 21 && x < 36 && y >= 4 && y < 25) continue;
        ASSERT_EQ(other.At(x, y), one.At(x, y)) << "pad" << number << " (" << x << ", " << y << ")";
      }
    }
  }
  for (const char* name : kMenuPictures) {
    const tk::Surface pic = Load(name);
    int differing = 0;
    for (int y = 0; y < 57; ++y) {
      for (int x = 0; x < 57; ++x) {
        if (Distance(Expand(pic.At(x, y)), Expand(one.At(x, y))) > 30) ++differing;
      }
    }
    EXPECT_GT(differing, 57 * 57 / 10) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(PicsPad, PicsPadTest, testing::Range(1, 9),
                         [](const testing::TestParamInfo<int>& param_info) {
                           return "pad" + std::to_string(param_info.param);
                         });

}  // namespace
