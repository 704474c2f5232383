/*
 * Runs whole battles through the headless backend and condenses state or screen into 64-bit
 * hashes. RunBattle installs a frame hook, clicks Start Game, and waits for the battle window to
 * open and then close. The hook is process-wide and its lambda captures RunBattle's locals by
 * reference, so every path that ends a run, including TearDown and RestartProgram, clears it. Both
 * digests start from the same seed and chain the FNV-1a step, so the order of the fields fed in is
 * part of the result.
 */
#include "support/battle.h"

#include <cstring>

#include "battle/dxfrmmain.h"
#include "battle/frame.h"
#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "toolkit/headless/headless.h"

namespace testing_support {
namespace {

// Xors each byte in and then multiplies (FNV-1a); passing the returned h into the next call hashes
// the concatenation of all inputs.
uint64_t Fnv(uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

template <typename Array>
uint64_t FnvArray(uint64_t h, const Array& a) {
  // Hashes the elements' storage as raw bytes, so float arrays hash by bit pattern, and 0.0 and
  // -0.0 give different digests.
  return Fnv(h, a.data(), sizeof(a[0]) * a.size());
}

}  // namespace

void BattleTest::SetUp() {
  GameTest::SetUp();
  // A fatal failure here makes gtest skip the test body.
  ASSERT_TRUE(StartProgram());
}

void BattleTest::TearDown() {
  headless::SetFrameHook(nullptr);
  GameTest::TearDown();
}

void BattleTest::RestartProgram() {
  headless::SetFrameHook(nullptr);
  ResetProgram();
  headless::SetProgramFolder(folder.path());
  ASSERT_TRUE(StartProgram());
}

void BattleTest::PeopleAnd(std::initializer_list<int> computer_slots) {
  auto& g = veltrach::game;
  // Index 0 is unused; for example PeopleAnd({3, 5}) leaves {0, 2, 2, 1, 0, 1, 0, 0, 0}.
  g.playertype = {0, 2, 2, 0, 0, 0, 0, 0, 0};
  for (int s : computer_slots) g.playertype[static_cast<size_t>(s)] = 1;
}

void BattleTest::RunBattle(const std::function<void(uint64_t frame)>& each_frame,
                           uint64_t max_frames) {
  // Frames are counted from the count at the start, so the first frame presented in this battle
  // arrives as 1.
  const uint64_t first = headless::FrameCount();
  frames_run = 0;
  headless::SetFrameHook([&](uint64_t count) {
    frames_run = count - first;
    if (each_frame) each_frame(frames_run);
    // The failure is reported once, at max_frames exactly; setting quitflag lets the loop end
    // instead of hanging the test.
    if (frames_run == max_frames) {
      ADD_FAILURE() << "the battle was still running after " << max_frames << " frames";
      veltrach::dxfrmmain.quitflag = 1;
    }
  });
  headless::Click(veltrach::dxfrmmenu, "cmdstart");
  // The click starts the battle; the first refresh tick then runs all of it.
  headless::RunUntil([] { return veltrach::dxfrmmain.Loaded(); }, 1000);
  // Clearing the hook right after the window closes keeps it from outliving the locals it refers
  // to.
  headless::RunUntil([] { return !veltrach::dxfrmmain.Loaded(); }, 1000);
  headless::SetFrameHook(nullptr);
}

tk::Surface BattleTest::Bitmap(const std::string& name) const {
  return tk::LoadBitmapFile(folder.path() + "pics/" + name);
}

bool BattleTest::ScreenIs(const tk::Surface& picture) {
  const auto& frame = headless::LastFrame();
  // The sizes are compared first, so memcmp only runs over buffers of equal length.
  return headless::LastFrameWidth() == picture.width() &&
         headless::LastFrameHeight() == picture.height() &&
         std::memcmp(frame.data(), picture.pixels(), frame.size() * sizeof(uint16_t)) == 0;
}

uint64_t StateDigest() {
  const auto& g = veltrach::game;
  uint64_t h = 14695981039346656037ULL;
  h = Fnv(h, &g.armoursetting, sizeof g.armoursetting);
  h = Fnv(h, &g.reloadtime, sizeof g.reloadtime);
  h = Fnv(h, &g.gamestarted, sizeof g.gamestarted);
  h = Fnv(h, &veltrach::idlecount, sizeof veltrach::idlecount);
  // Each braced list of pointers must share one type for auto to deduce, which is why the fields
  // are grouped by element type.
  for (const auto* a : {&g.heading, &g.armour, &g.target, &g.playertype}) h = FnvArray(h, *a);
  for (const auto* a : {&g.tankx, &g.tanky, &g.lastx, &g.lasty, &g.speed, &g.knockback}) {
    h = FnvArray(h, *a);
  }
  for (const auto* a :
       {&g.loaded, &g.keyleft, &g.keyright, &g.keyforward, &g.keyreverse, &g.keyfire}) {
    h = FnvArray(h, *a);
  }
  for (const auto* a : {&g.shellheading, &g.shellspeed, &g.shellowner}) h = FnvArray(h, *a);
  h = FnvArray(h, g.shellx);
  h = FnvArray(h, g.shelly);
  return h;
}

uint64_t FrameDigest() {
  const auto& frame = headless::LastFrame();
  return Fnv(14695981039346656037ULL, frame.data(), frame.size() * sizeof(uint16_t));
}

}  // namespace testing_support
