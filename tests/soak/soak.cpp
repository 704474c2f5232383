// Runs many battles of computer tanks on the headless backend with random set-ups and checks the
// battle state's invariants after every frame. Usage: soak [battles] [seed] [minutes]
// A battle still undecided after `minutes` of play (30 unless given; at 60 frames a second) is
// left with Escape and counted as undecided: two computer tanks can circle each other for ever.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "battle/dxfrmmain.h"
#include "battle/dxfrmwin.h"
#include "battle/game.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/settings.h"
#include "support/harness.h"
#include "support/invariants.h"
#include "toolkit/headless/headless.h"
#include "toolkit/keys.h"

namespace {

using veltrach::game;

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmRSS:" && status >> value) return value;
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

struct Soak {
  uint64_t battles = 0;
  uint64_t frames = 0;
  uint64_t violations = 0;
  uint64_t undecided = 0;
  uint64_t battle_frames = 0;
  uint64_t frame_limit = 30 * 60 * 60;
  long rss_at_100 = -1;  // kB; memory must stay flat from here on
  testing_support::BattleInvariants invariants;

  void Violation(const std::string& what) {
    if (++violations <= 20) {
      std::fprintf(stderr, "battle %llu, frame %llu: %s\n",
                   static_cast<unsigned long long>(battles + 1),
                   static_cast<unsigned long long>(headless::FrameCount()), what.c_str());
    }
  }

  void Finished() {
    if (++battles == 100) rss_at_100 = RssKb();
  }

  void Expect(bool holds, const std::string& what) {
    if (!holds) Violation(what);
  }

  // Everything that must hold once a frame has been presented.
  void CheckFrame() {
    ++frames;
    if (++battle_frames == 1) invariants.StartBattle();
    if (battle_frames == frame_limit) {
      headless::KeyDown(tk::vbKeyEscape);
      headless::KeyUp(tk::vbKeyEscape);
    }
    for (const std::string& breach : invariants.Check()) Violation(breach);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const uint64_t minutes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 30;
  std::mt19937_64 random(seed);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };

  testing_support::ProgramFolder folder;
  Soak soak;
  soak.frame_limit = minutes * 60 * 60;
  bool stopped = false;  // the program ended or a battle never did: nothing after it would count
  while (soak.battles < count && !stopped) {
    // A fresh program with random settings, then a few battles in a row through Continue.
    testing_support::ResetProgram();
    headless::SetProgramFolder(folder.path());
    folder.WriteFile("dxinfo.dat",
                     veltrach::FormatSettings(between(0, 1), between(1, 500), between(1, 5)));
    // Target choice draws from the clock, so a random start time gives each run its own draws.
    headless::AdvanceMs(static_cast<uint64_t>(between(0, 86'399'999)));
    headless::SetFrameHook([&](uint64_t) { soak.CheckFrame(); });
    headless::KeepFrames(false);  // the soak checks the state, not the pixels
    if (!headless::Call([] { veltrach::dxfrmmenu.Show(); })) {
      soak.Violation("the program ended at start-up");
      stopped = true;
    }
    for (int run = between(1, 3); run > 0 && soak.battles < count && !stopped; --run) {
      game.playertype[1] = 1;
      game.playertype[2] = 1;
      for (int s = 3; s <= veltrach::kSlots; ++s)
        game.playertype[s] = static_cast<int16_t>(between(0, 1));

      soak.battle_frames = 0;
      const int windows_before = headless::Window(veltrach::dxfrmmain).creations;
      headless::Click(veltrach::dxfrmmenu, "cmdstart");
      // The whole battle runs inside one tick; it is over once its window is gone again.
      const bool running = headless::RunUntil(
          [&] {
            return headless::Window(veltrach::dxfrmmain).creations > windows_before &&
                   !veltrach::dxfrmmain.Loaded();
          },
          60'000);
      if (!running || !headless::Messages().empty()) {
        soak.Violation("the program ended or showed a message: " +
                       (headless::Messages().empty() ? std::string("no message")
                                                     : headless::Messages().back().text));
        stopped = true;
        break;
      }
      if (!veltrach::dxfrmwin.Visible()) {
        soak.Expect(veltrach::dxfrmmenu.Visible() && soak.battle_frames >= soak.frame_limit,
                    "the battle ended without a result");
        ++soak.undecided;
        soak.Finished();
        continue;
      }
      // The message names the one tank left, or a draw.
      const std::string expected = testing_support::ExpectedResult();
      const std::string& shown = veltrach::dxfrmwin.lblwin.Caption();
      soak.Expect(shown == expected, "result \"" + shown + "\" where \"" + expected + "\" was due");

      headless::Click(veltrach::dxfrmwin, "Command1");
      headless::RunFor(1);
      soak.Expect(veltrach::dxfrmmenu.Visible() && !veltrach::dxfrmwin.Visible(),
                  "Continue did not lead back to the menu");
      soak.Finished();
    }
  }
  headless::SetFrameHook(nullptr);
  testing_support::ResetProgram();

  if (soak.rss_at_100 >= 0) {
    std::printf("rss: %ld kB at battle 100, %ld kB at battle %llu\n", soak.rss_at_100, RssKb(),
                static_cast<unsigned long long>(soak.battles));
  }
  if (soak.undecided > 0) {
    std::printf("undecided after %llu frames, left with Escape: %llu\n",
                static_cast<unsigned long long>(soak.frame_limit),
                static_cast<unsigned long long>(soak.undecided));
  }
  std::printf("battles: %llu, frames: %llu, invariant violations: %llu\n",
              static_cast<unsigned long long>(soak.battles),
              static_cast<unsigned long long>(soak.frames),
              static_cast<unsigned long long>(soak.violations));
  return soak.violations == 0 && soak.battles == count ? 0 : 1;
}
