// The battle's display: the full-screen object, bitmaps of the right size, the drawing of the
// field, tanks and shells, and the pacing of the flip.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "battle/game.h"
#include "display/drawing.h"
#include "display/moddx7.h"
#include "support/bmp_file.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/headless/headless.h"
#include "toolkit/pixels.h"

namespace veltrach {
namespace {

// The tanks of `b` as a frame's picture shows them.
Effects TanksOf(const BattleState& b) {
  // Copies each slot's heading and position, slots 1 to kSlots, into the picture's tank list and
  // marks the tanks as shown so that DrawTanks draws them.
  Effects fx;
  fx.tanks_shown = true;
  for (size_t s = 1; s <= kSlots; ++s) fx.tanks[s] = {b.heading[s], b.tankx[s], b.tanky[s]};
  return fx;
}

using testing_support::PrintTo;  // cases print as their names

// Every sheet cell has its own colour; its top-left pixel is black (transparent) and the one
// beside it near-black (drawn). The two gap columns after each cell are white and never shown.
uint16_t CellColour(int slot, int heading) {
  // The high bit keeps every cell colour apart from the transparent 0, the near-black 1 and the
  // field's colours; slot fills the upper byte and heading the lower, so slot 3 heading 10 gives
  // 0x830A.
  return static_cast<uint16_t>(0x8000 | (slot << 8) | heading);
}
constexpr uint16_t kNearBlack = 1;
constexpr uint16_t kGap = 0xFFFF;

// Bit 14 set and bit 15 clear keep every field colour within 0x4000 to 0x7FFF, away from the
// cells, the gap and the shell's 0xF800; mixing x and y makes neighbouring pixels differ, so a
// shifted copy shows.
uint16_t FieldColour(int x, int y) {
  return static_cast<uint16_t>(0x4000 | ((x * 7 + y * 13) & 0x3FFF));
}

class Drawing : public ::testing::Test {
 protected:
  // Each test starts from an 800 by 600 back buffer already covered by the field, a tank sheet
  // whose cells are tagged by slot and heading, and a 4 by 4 shell.
  void SetUp() override {
    game = BattleState{};
    backbuffer = std::make_unique<tk::Surface>(800, 600);
    fieldsurface = std::make_unique<tk::Surface>(800, 600);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) fieldsurface->Set(x, y, FieldColour(x, y));
    }
    tanksurface = std::make_unique<tk::Surface>(kSheetWidth, kSheetHeight);
    for (int y = 0; y < kSheetHeight; ++y) {
      for (int x = 0; x < kSheetWidth; ++x) {
        // Rows go by slot and columns by heading, one kCellPitch each; within a cell, the columns
        // from 56 on are the gap.
        const int slot = y / kCellPitch + 1;
        const int heading = x / kCellPitch + 1;
        const int cx = x % kCellPitch;
        const int cy = y % kCellPitch;
        uint16_t v = cx >= 56 ? kGap : CellColour(slot, heading);
        if (cx == 0 && cy == 0) v = 0;
        if (cx == 1 && cy == 0) v = kNearBlack;
        tanksurface->Set(x, y, v);
      }
    }
    // Black becomes the sheet's colour key, so each cell's black corner pixel lets the field
    // through.
    tanksurface->SetColourKey(0, 0);
    shellsurface = std::make_unique<tk::Surface>(4, 4);
    shellsurface->Fill(0xF800);
    // The keyed corner leaves 15 of the shell's 16 pixels to be drawn.
    shellsurface->Set(0, 0, 0);
    shellsurface->SetColourKey(0, 0);
    DrawField();
  }
  // The surfaces are shared globals, so they are released to keep one test's surfaces from
  // reaching the next.
  void TearDown() override {
    backbuffer.reset();
    fieldsurface.reset();
    tanksurface.reset();
    shellsurface.reset();
  }

  // Whether the whole sprite cell of (slot, heading) sits with its top-left corner at (x, y),
  // with the field showing around it and through its transparent pixel.
  static void ExpectCellAt(int slot, int heading, int x, int y) {
    // The probes test the cell's corner pixels and the pixels just past each edge, so a cell one
    // pixel out of place or of the wrong size fails.
    const uint16_t colour = CellColour(slot, heading);
    EXPECT_EQ(backbuffer->At(x, y), FieldColour(x, y)) << "black is transparent";
    EXPECT_EQ(backbuffer->At(x + 1, y), kNearBlack) << "near-black is drawn";
    EXPECT_EQ(backbuffer->At(x + 2, y), colour);
    EXPECT_EQ(backbuffer->At(x + 55, y + 57), colour);
    EXPECT_EQ(backbuffer->At(x + 56, y + 10), FieldColour(x + 56, y + 10)) << "56 wide";
    EXPECT_EQ(backbuffer->At(x - 1, y + 10), FieldColour(x - 1, y + 10));
    EXPECT_EQ(backbuffer->At(x + 10, y + 58), FieldColour(x + 10, y + 58)) << "58 tall";
    EXPECT_EQ(backbuffer->At(x + 10, y - 1), FieldColour(x + 10, y - 1));
  }
  // Counts the pixels of one value over the whole back buffer, to prove that a colour was never
  // drawn or was drawn an exact number of times.
  static int Count(uint16_t value) {
    int n = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) n += backbuffer->At(x, y) == value;
    }
    return n;
  }
};

// The grid steps by 7 rows and 3 columns and never reaches row 599, so the bottom-right pixel is
// checked on its own.
TEST_F(Drawing, TheFieldCoversTheWholeBackBuffer) {
  backbuffer->Fill(0);
  DrawField();
  for (int y = 0; y < 600; y += 7) {
    for (int x = 0; x < 800; x += 3) ASSERT_EQ(backbuffer->At(x, y), FieldColour(x, y));
  }
  EXPECT_EQ(backbuffer->At(799, 599), FieldColour(799, 599));
}

struct CellCase {
  std::string name;
  int slot;
  int16_t heading;
  tk::Rect cell;
};

class TankCellTest : public ::testing::TestWithParam<CellCase> {};

// Cells are 56 wide and 58 tall on a 58-pixel pitch: slot 3 heading 10 is row 2, column 9, so left
// 9 * 58 = 522, top 116 and right 578.
TEST_P(TankCellTest, RowBySlotColumnByHeading) {
  const CellCase& c = GetParam();
  const tk::Rect r = TankCell(c.slot, c.heading);
  EXPECT_EQ(r.left, c.cell.left);
  EXPECT_EQ(r.top, c.cell.top);
  EXPECT_EQ(r.right, c.cell.right);
  EXPECT_EQ(r.bottom, c.cell.bottom);
}

INSTANTIATE_TEST_SUITE_P(Sheet, TankCellTest,
                         ::testing::Values(CellCase{"SlotOneUp", 1, 1, {0, 0, 56, 58}},
                                           CellCase{"SlotEightLast", 8, 36, {2030, 406, 2086, 464}},
                                           CellCase{"SlotThreeRight", 3, 10, {522, 116, 578, 174}}),
                         testing_support::CaseName());

struct PlaceCase {
  std::string name;
  int slot;
  int16_t heading;
  float x, y;
  int left, top;
};

class DrawTanksTest : public Drawing, public ::testing::WithParamInterface<PlaceCase> {};

// The corner is the centre less 29 on each axis, rounded half to even: centre 200, 100 gives 171,
// 71, and 32, 568 gives 3, 539.
TEST_P(DrawTanksTest, CellCornerIsTwentyNineUpAndLeftOfTheCentre) {
  const PlaceCase& c = GetParam();
  game.heading[c.slot] = c.heading;
  game.tankx[c.slot] = c.x;
  game.tanky[c.slot] = c.y;
  DrawTanks(TanksOf(game));
  ExpectCellAt(c.slot, c.heading, c.left, c.top);
  // Any 0xFFFF pixel means that the blit took the sheet's gap columns, a source rectangle wider
  // than 56.
  EXPECT_EQ(Count(kGap), 0) << "the gap columns are never drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Places, DrawTanksTest,
    ::testing::Values(PlaceCase{"SlotOneAtItsStart", 1, 1, 200, 100, 171, 71},
                      PlaceCase{"SlotEightHeadingThirtySix", 8, 36, 501, 501, 472, 472},
                      // 200.5 and 201.5 go to the even neighbours 200 and 202.
                      PlaceCase{"HalfRoundsDownToEven", 2, 5, 229.5F, 300, 200, 271},
                      PlaceCase{"HalfRoundsUpToEven", 2, 5, 230.5F, 300, 202, 271},
                      PlaceCase{"FieldCorner", 4, 19, 32, 568, 3, 539},
                      PlaceCase{"OtherFieldCorner", 6, 28, 768, 32, 739, 3}),
    testing_support::CaseName());

// Slot 2's cell spans x 271 to 326 and slot 7's spans 291 to 346: at x 300 both cover the pixel
// and slot 7, drawn later, must win, while x 285 lies in slot 2 only.
TEST_F(Drawing, HigherSlotsAreInFrontAndEmptySlotsAreNotDrawn) {
  game.heading[2] = 3;
  game.tankx[2] = 300;
  game.tanky[2] = 300;
  game.heading[7] = 3;
  game.tankx[7] = 320;
  game.tanky[7] = 300;
  game.tankx[5] = 600;  // heading 0: no tank
  game.tanky[5] = 300;
  DrawTanks(TanksOf(game));
  EXPECT_EQ(backbuffer->At(300, 300), CellColour(7, 3));
  EXPECT_EQ(backbuffer->At(285, 300), CellColour(2, 3));
  EXPECT_EQ(backbuffer->At(600, 300), FieldColour(600, 300));
  // Slot 5 has a position but heading 0, so no pixel of its heading-1 cell may appear.
  EXPECT_EQ(Count(CellColour(5, 1)), 0);
}

struct ShellPlace {
  std::string name;
  int left, top;
  bool drawn;
};

class DrawShellTest : public Drawing, public ::testing::WithParamInterface<ShellPlace> {};

// A shell is drawn only when all of it lies on the 800 by 600 screen, never clipped: left 796 ends
// at column 799, while 797 would reach 800.
TEST_P(DrawShellTest, OnlyWhollyOnTheScreen) {
  const ShellPlace& c = GetParam();
  DrawShell(c.left, c.top);
  EXPECT_EQ(Count(0xF800), c.drawn ? 15 : 0);  // 16 less the transparent corner
}

INSTANTIATE_TEST_SUITE_P(Shells, DrawShellTest,
                         ::testing::Values(ShellPlace{"TopLeft", 0, 0, true},
                                           ShellPlace{"BottomRight", 796, 596, true},
                                           ShellPlace{"OnePastRight", 797, 300, false},
                                           ShellPlace{"OnePastBottom", 300, 597, false},
                                           ShellPlace{"LeftOfTheScreen", -1, 300, false},
                                           ShellPlace{"AboveTheScreen", 300, -1, false}),
                         testing_support::CaseName());

// With the back buffer gone, drawing throws logic_error instead of writing through an empty
// pointer.
TEST_F(Drawing, DrawingWithoutSurfacesIsAnError) {
  backbuffer.reset();
  EXPECT_THROW(DrawField(), std::logic_error);
  EXPECT_THROW(DrawShell(0, 0), std::logic_error);
}

struct PaceCase {
  std::string name;
  uint64_t first, second, third;       // clock readings before three flips
  uint64_t sleep_second, sleep_third;  // what the pacer asks for
};

class FramePacerTest : public ::testing::TestWithParam<PaceCase> {};

// Slots fall 16667 microseconds apart from the first frame: after 1000 the next slot is 17667, so
// a call at 5000 sleeps 12667, and the next slot is 34334, so 23000 sleeps 11334.
TEST_P(FramePacerTest, KeepsASteadySixtyFramesASecond) {
  const PaceCase& c = GetParam();
  FramePacer pacer;
  EXPECT_EQ(pacer.SleepBefore(c.first), 0U) << "the first frame goes at once";
  EXPECT_EQ(pacer.SleepBefore(c.second), c.sleep_second);
  EXPECT_EQ(pacer.SleepBefore(c.third), c.sleep_third);
}

// In SlightlyLate the second frame comes at 20000, past its slot of 16667, yet the third still
// aims at 33334 and sleeps 12334; in FarBehind, 200000 starts the schedule afresh, so 201000
// sleeps to 216667.
INSTANTIATE_TEST_SUITE_P(
    Schedule, FramePacerTest,
    ::testing::Values(
        // A fast screen or no vsync: each frame waits for its slot.
        PaceCase{"EarlyFramesWait", 1000, 5000, 23000, 12667, 11334},
        PaceCase{"OnTime", 0, 16667, 33334, 0, 0},
        // A little late: no wait, and the next frame keeps the old schedule.
        PaceCase{"SlightlyLateKeepsTheSchedule", 0, 20000, 21000, 0, 12334},
        // Far behind: start afresh from now rather than rushing the frames after.
        PaceCase{"FarBehindResyncs", 0, 200000, 201000, 0, 15667}),
    testing_support::CaseName());

// Restart forgets the schedule: 2000 is treated as a first frame, and 3000 waits until 2000 +
// 16667.
TEST(FramePacerRestart, ARestartedPacerLetsTheNextFrameGoAtOnce) {
  FramePacer pacer;
  pacer.SleepBefore(1000);
  pacer.Restart();
  EXPECT_EQ(pacer.SleepBefore(2000), 0U);
  EXPECT_EQ(pacer.SleepBefore(3000), 15667U);
}

// The full-screen object, on the headless display.
class DisplayObject : public ::testing::Test {
 protected:
  // Each test builds its own display object from ddready 0, and TearDown ends the full screen only
  // if a test left it started.
  void SetUp() override {
    headless::Reset();
    dd.reset();
    ddready = 0;
  }
  void TearDown() override {
    if (ddready != 0) EndDirectDraw(window);
    dd.reset();
    headless::Reset();
  }
  // Writes a w by h bitmap into the test's folder and returns its full path.
  std::string Bitmap(const std::string& name, int w, int h) {
    const std::string path = folder.path() + name;
    testing_support::WriteBmpFile(path, w, h);
    return path;
  }

  // The window that the full screen is taken for; tests show it before starting the display.
  tk::Form window{"testscreen", "", 800, 600};
  // A folder of this test's own, made for it and removed after it.
  testing_support::ProgramFolder folder;
};

// ddready -1 marks a started display; a second start while ready keeps the same DirectDraw7, and
// once EndDirectDraw has set ddready back to 0 a new start takes the screen again.
TEST_F(DisplayObject, TakesTheScreenOnceAndGivesItBack) {
  window.Show();
  StartDirectDraw(window);
  EXPECT_EQ(ddready, -1);
  EXPECT_TRUE(headless::FullScreen());
  EXPECT_EQ(headless::FullScreenWindow(), window.hWnd());
  DirectDraw7* first = dd.get();
  StartDirectDraw(window);
  EXPECT_EQ(dd.get(), first) << "a second start while ready changes nothing";
  EndDirectDraw(window);
  EXPECT_EQ(ddready, 0);
  EXPECT_FALSE(headless::FullScreen());
  StartDirectDraw(window);
  EXPECT_EQ(ddready, -1);
  EXPECT_TRUE(headless::FullScreen());
}

// A refused full screen leaves ddready at 0 without throwing; the refusal surfaces only when
// SetVideoMode needs the screen.
TEST_F(DisplayObject, ARefusedScreenIsQuietUntilTheModeIsSet) {
  window.Show();
  headless::RefuseFullScreen(true);
  EXPECT_NO_THROW(StartDirectDraw(window));
  EXPECT_EQ(ddready, 0);
  try {
    SetVideoMode(800, 600, 16);
    FAIL() << "the mode needs the screen";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("full screen refused"), std::string::npos) << e.what();
  }
}

TEST_F(DisplayObject, ARefusedModeIsAnErrorNamingTheMode) {
  window.Show();
  StartDirectDraw(window);
  headless::RefuseDisplayMode(true);
  try {
    SetVideoMode(800, 600, 16);
    FAIL() << "the refusal must surface";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("800 x 600 x 16"), std::string::npos) << e.what();
  }
}

// SetVideoMode needs a display object, while ending a display that was never started does nothing.
TEST_F(DisplayObject, NoDisplayObjectIsAnError) {
  EXPECT_THROW(SetVideoMode(800, 600, 16), std::runtime_error);
  EXPECT_NO_THROW(EndDirectDraw(window));
}

// The display object is made directly, with no window shown; a loaded bitmap must have exactly the
// expected size, and the error names both the path and the size that the file actually has.
TEST_F(DisplayObject, BitmapsMustHaveExactlyTheirSize) {
  dd = std::make_unique<DirectDraw7>();
  SurfacePtr surface;
  DDSURFACEDESC2 desc;
  LoadSurfaceFromFile(surface, desc, Bitmap("right.bmp", 4, 4), 4, 4);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->width(), 4);
  EXPECT_EQ(desc.flags, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH);
  EXPECT_EQ(desc.caps, DDSCAPS_OFFSCREENPLAIN);
  const std::string wrong = Bitmap("wrong.bmp", 5, 4);
  try {
    LoadSurfaceFromFile(surface, desc, wrong, 4, 4);
    FAIL() << "a wrong size must be refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(wrong), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("5 x 4"), std::string::npos) << e.what();
  }
  const std::string missing = folder.path() + "missing.bmp";
  try {
    LoadSurfaceFromFile(surface, desc, missing, 4, 4);
    FAIL() << "a missing file must be refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

// After a flip the primary holds the back buffer's pixels and the back buffer holds the primary's
// old ones, 0 here; LastFrame is row-major and 800 wide, so 799 + 599 * 800 is the bottom-right
// pixel.
TEST_F(DisplayObject, FlipShowsTheBackBufferAndSwapsItWithThePrimary) {
  window.Show();
  StartDirectDraw(window);
  SetVideoMode(800, 600, 16);
  DDSURFACEDESC2 desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.backbuffercount = 1;
  SurfacePtr primary = dd->CreateSurface(desc);
  SurfacePtr back = dd->GetAttachedSurface(*primary, DDSCAPS2{DDSCAPS_BACKBUFFER});
  back->Fill(0x1234);
  dd->Flip(*primary, *back, true);
  EXPECT_EQ(headless::FrameCount(), 1U);
  EXPECT_EQ(headless::LastFrame().at(799 + 599 * 800), 0x1234);
  EXPECT_EQ(primary->At(0, 0), 0x1234);
  EXPECT_EQ(back->At(0, 0), 0);
  // A failed present, and a flip after the screen is given back, both throw runtime_error.
  headless::FailNextPresent();
  EXPECT_THROW(dd->Flip(*primary, *back, true), std::runtime_error);
  EndDirectDraw(window);
  EXPECT_THROW(dd->Flip(*primary, *back, false), std::runtime_error) << "the screen is gone";
}

// KeepWindowPixels makes the headless window keep what it is sent, so each frame can be compared
// with the whole picture at 1:1 and the sent rectangles summed.
TEST_F(DisplayObject, FlipHandsOverOnlyWhatChangedSinceTheFrameOnTheScreen) {
  window.Show();
  StartDirectDraw(window);
  SetVideoMode(800, 600, 16);
  headless::KeepWindowPixels(800, 600);
  DDSURFACEDESC2 desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.backbuffercount = 1;
  SurfacePtr primary = dd->CreateSurface(desc);
  SurfacePtr back = dd->GetAttachedSurface(*primary, DDSCAPS2{DDSCAPS_BACKBUFFER});
  tk::Surface field(800, 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) field.Set(x, y, static_cast<uint16_t>(x * 7 + y * 3001));
  }
  tk::Surface sprite(4, 4);
  sprite.Fill(0xFFFF);
  // Each frame redraws the whole field and then the sprite, so only the sprite's old and new
  // places differ from the frame on the screen.
  const auto frame = [&](int x, int y) {
    ASSERT_TRUE(back->BltFast(0, 0, field, tk::Rect{0, 0, 800, 600}, tk::DDBLTFAST_WAIT));
    ASSERT_TRUE(back->BltFast(x, y, sprite, tk::Rect{0, 0, 4, 4}, tk::DDBLTFAST_WAIT));
    dd->Flip(*primary, *back, false);
    std::vector<uint32_t> whole(800 * 600);
    tk::ScaleRgb565(headless::LastFrame().data(), 800, 600, 800, whole.data(), 800, 600, 800);
    ASSERT_EQ(headless::WindowPixels(), whole);
  };
  const auto sent = [] {
    uint64_t pixels = 0;
    for (const tk::PixelRect& r : headless::WindowPixelsSent()) {
      pixels += static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
    }
    return pixels;
  };
  frame(100, 100);
  EXPECT_EQ(sent(), 800U * 600) << "the first frame";
  // Each later frame: the block where the sprite was on the screen and the one where it is now.
  for (int x = 200; x <= 400; x += 100) {
    frame(x, 100);
    // Two blocks of 64 pixels: the one the sprite left and the one it moved into.
    EXPECT_EQ(sent(), 2U * 64) << "the sprite at " << x;
  }
  // Writing into the primary, the frame on the screen, makes the next flip send the whole picture.
  primary->Set(0, 0, 0x5555);
  frame(500, 100);
  EXPECT_EQ(sent(), 800U * 600) << "the frame on the screen was drawn on since";
  frame(600, 100);
  // The primary surface made a copy of the older frame: it no longer holds what the screen shows.
  *primary = *back;
  frame(700, 100);
  EXPECT_EQ(sent(), 800U * 600) << "the primary surface was replaced";
}

// "Moderate Game Speed" holds frames 1/60 s apart on a 144 Hz screen whenever the options
// window shows "ON", which is every value but 1.
struct PacingCase {
  std::string name;
  uint8_t moderatespeed;
  uint64_t gap_micros;  // between the starts of two later frames
};

class PacingTest : public DisplayObject, public ::testing::WithParamInterface<PacingCase> {
 protected:
  // Releases the shared surfaces and sets moderatespeed back to 0 before the base TearDown ends
  // the display.
  void TearDown() override {
    primarysurface.reset();
    backbuffer.reset();
    options.moderatespeed = 0;
    DisplayObject::TearDown();
  }
};

// The refresh is 6944 microseconds (144 Hz); the gap between the starts of the second and third
// frames is kFrameMicros when paced, with no vsync wait, and the refresh's own pace with vsync
// when unpaced.
TEST_P(PacingTest, OnHoldsSixtyFramesASecondOnAFastScreen) {
  constexpr uint64_t kRefresh144Hz = 6944;
  window.Show();
  StartDirectDraw(window);
  SetVideoMode(800, 600, 16);
  DDSURFACEDESC2 desc;
  desc.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.backbuffercount = 1;
  primarysurface = dd->CreateSurface(desc);
  backbuffer = dd->GetAttachedSurface(*primarysurface, DDSCAPS2{DDSCAPS_BACKBUFFER});
  headless::SetRefreshMicros(kRefresh144Hz);
  options.moderatespeed = GetParam().moderatespeed;
  PresentFrame(PacedBattles());
  PresentFrame(PacedBattles());
  const uint64_t second = headless::NowMicros();
  PresentFrame(PacedBattles());
  EXPECT_EQ(headless::NowMicros() - second, GetParam().gap_micros);
  // Paced frames do not also wait for the refresh; unpaced ones go at the refresh's pace.
  EXPECT_EQ(headless::VSync(), GetParam().gap_micros != FramePacer::kFrameMicros);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PacingTest,
    ::testing::Values(PacingCase{"On", 0, FramePacer::kFrameMicros}, PacingCase{"Off", 1, 6944},
                      PacingCase{"OtherValueShownAsOn", 2, FramePacer::kFrameMicros}),
    testing_support::CaseName());

TEST_F(DisplayObject, ColourKeysAreSixteenBitRanges) {
  tk::Surface s(4, 4);
  DDCOLORKEY key;
  SetSourceColourKey(s, key, 0, 0);
  EXPECT_EQ(key.low, 0);
  EXPECT_EQ(key.high, 0);
  EXPECT_TRUE(s.has_colour_key());
  // 0x10000 does not fit a 16-bit pixel, so the range is refused.
  EXPECT_THROW(SetSourceColourKey(s, key, 0, 0x10000), std::invalid_argument);
}

}  // namespace
}  // namespace veltrach
