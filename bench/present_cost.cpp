// The processor time of handing frames to a real X server through the game's own backend:
// full-screen 800 x 600 frames whose every pixel changes from one frame to the next, as fast as
// they go (no vsync, no pacing), for a few seconds. Counts this process (all its threads, the
// renderer's included) and the X server, whose process id comes in VELTRACH_XSERVER_PID: where
// the pixels are converted and copied differs between the two ways of presenting.
// Prints `present_ns: N` per frame, and its two shares; with VELTRACH_PRESENT set the backend
// names the way it took on standard error. scripts/present-cost runs it under Xvfb.
// Usage: present_cost [SECONDS]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/toolkit.h"

namespace {

double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// User and system time of another process, from /proc; 0 when it cannot be read.
double OtherProcessSeconds(long pid) {
  if (pid <= 0) return 0;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return 0;
  // The command name may hold spaces; the fields that count start after its closing bracket.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const char* xserver = std::getenv("VELTRACH_XSERVER_PID");
  const long xserver_pid = xserver != nullptr ? std::atol(xserver) : 0;
  std::string error;
  if (!tk::sdl::Init(error)) {
    std::cerr << "present_cost: cannot open the display (" << error << ")\n";
    return 1;
  }
  constexpr int kWidth = 800;
  constexpr int kHeight = 600;
  tk::Form form("present", "present cost", kWidth, kHeight);
  form.show_caption = false;
  form.border_style = tk::BorderStyle::None;
  form.full_screen = true;
  form.Show();
  if (!tk::platform::EnterFullScreen(form, error) ||
      !tk::platform::SetDisplayMode(kWidth, kHeight, 16, error)) {
    std::cerr << "present_cost: " << error << '\n';
    return 1;
  }
  tk::platform::SetVSync(false);
  // Two frames that differ in every pixel, shown in turn: nothing is generated while timing.
  std::vector<uint16_t> frames[2];
  for (int f = 0; f < 2; ++f) {
    frames[f].resize(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < frames[f].size(); ++i) {
      frames[f][i] = static_cast<uint16_t>(i * 2654435761U >> (f == 0 ? 16 : 13));
      if (f == 1 && frames[1][i] == frames[0][i]) frames[1][i] ^= 1;
    }
  }
  auto show = [&](uint64_t n) {
    tk::platform::Present(frames[n % 2].data(), kWidth, kHeight, kWidth);
    tk::Event event;
    while (tk::platform::PollEvent(event)) {
    }
  };
  // The window settles into the full screen first.
  const double settle = WallSeconds() + 1.0;
  for (uint64_t n = 0; WallSeconds() < settle; ++n) show(n);

  const double own_start = ProcessSeconds();
  const double server_start = OtherProcessSeconds(xserver_pid);
  const double end = WallSeconds() + seconds;
  uint64_t shown = 0;
  while (WallSeconds() < end || shown < 100) show(shown++);
  const double own = ProcessSeconds() - own_start;
  const double server = OtherProcessSeconds(xserver_pid) - server_start;
  std::printf("present_ns: %.0f\n", (own + server) / static_cast<double>(shown) * 1e9);
  std::printf("present_own_ns: %.0f\n", own / static_cast<double>(shown) * 1e9);
  std::printf("present_xserver_ns: %.0f\n", server / static_cast<double>(shown) * 1e9);
  std::printf("frames: %llu\n", static_cast<unsigned long long>(shown));
  tk::platform::LeaveFullScreen(form);
  tk::sdl::Shutdown();
  return 0;
}
