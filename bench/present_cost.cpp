// The processor time of handing frames to a real X server through the game's own backend, as
// fast as they go (no vsync, no pacing), for a few seconds. Counts this process (all its
// threads, the renderer's included) and the X server, whose process id comes in
// VELTRACH_XSERVER_PID: where the pixels are converted and copied differs between the two ways
// of presenting. Two kinds of frames:
//   changing  full-screen 800 x 600 frames whose every pixel changes from one frame to the next;
//   battle    a battle's frames: the field with eight tanks and 200 shells moving over it,
//             drawn with the game's own bitmaps and copies onto two buffers in turn, each frame
//             handed over with the rectangles where it differs from the one before, as the flip
//             hands them.
// Prints `present_ns: N` per frame, and its two shares; with VELTRACH_PRESENT set the backend
// names the way it took on standard error. scripts/present-cost runs it under Xvfb.
// Usage: present_cost [SECONDS] [changing|battle]
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/surface.h"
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

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Two frames that differ in every pixel, shown in turn: nothing is generated while timing.
class ChangingFrames {
 public:
  ChangingFrames() {
    for (int f = 0; f < 2; ++f) {
      frames_[f].resize(static_cast<size_t>(kWidth) * kHeight);
      for (size_t i = 0; i < frames_[f].size(); ++i) {
        frames_[f][i] = static_cast<uint16_t>(i * 2654435761U >> (f == 0 ? 16 : 13));
        if (f == 1 && frames_[1][i] == frames_[0][i]) frames_[1][i] ^= 1;
      }
    }
  }
  void Show(uint64_t n) { tk::platform::Present(frames_[n % 2].data(), kWidth, kHeight, kWidth); }

 private:
  std::vector<uint16_t> frames_[2];
};

// A battle's frames: eight tanks roaming the field, turning as they go, and 200 shells flying
// over its middle, bouncing off the edges of their box; drawn as the frame loop draws, onto two
// buffers in turn. Generating them is cheap beside presenting, and both are counted alike.
class BattleFrames {
 public:
  explicit BattleFrames(const std::string& pics)
      : field_(tk::LoadBitmapFile(pics + "back.bmp")),
        sheet_(tk::LoadBitmapFile(pics + "tanks.bmp")),
        shell_(tk::LoadBitmapFile(pics + "shellm.bmp")),
        buffers_{tk::Surface(kWidth, kHeight), tk::Surface(kWidth, kHeight)} {
    sheet_.SetColourKey(0, 0);
    shell_.SetColourKey(0, 0);
    std::mt19937 random(2024);
    const auto between = [&](double low, double high) {
      return std::uniform_real_distribution<double>(low, high)(random);
    };
    for (int i = 0; i < 8; ++i) {
      sprites_.push_back({between(40, 760), between(40, 560), 0, 0, 1 + i * 4, 40, 760, 40, 560});
    }
    for (int i = 0; i < 200; ++i) {
      sprites_.push_back(
          {between(150, 650), between(150, 450), 0, 0, 1 + i % 36, 150, 650, 150, 450});
    }
    for (size_t i = 0; i < sprites_.size(); ++i) {
      Sprite& s = sprites_[i];
      // Tanks a pixel a frame, shells two to five.
      const double speed = i < 8 ? 1.0 : between(2, 5);
      const double angle = (s.heading - 1) * 10 * 3.14159265358979 / 180;
      s.dx = speed * std::sin(angle);
      s.dy = -speed * std::cos(angle);
    }
  }

  void Show(uint64_t n) {
    tk::Surface& back = buffers_[n % 2];
    const tk::Surface& before = buffers_[(n + 1) % 2];
    back.BltFast(0, 0, field_, tk::Rect{0, 0, kWidth, kHeight}, tk::DDBLTFAST_WAIT);
    constexpr uint32_t kKeyed = tk::DDBLTFAST_WAIT | tk::DDBLTFAST_SRCCOLORKEY;
    for (size_t i = 0; i < sprites_.size(); ++i) {
      Sprite& s = sprites_[i];
      s.Move();
      const int x = static_cast<int>(std::lround(s.x));
      const int y = static_cast<int>(std::lround(s.y));
      if (i < 8) {
        if (n % 4 == 0) s.heading = s.heading % 36 + 1;
        const int32_t left = (s.heading - 1) * 58;
        const int32_t top = static_cast<int32_t>(i) * 58;
        back.BltFast(x - 29, y - 29, sheet_, tk::Rect{left, top, left + 56, top + 58}, kKeyed);
      } else {
        back.BltFast(x - 2, y - 2, shell_, tk::Rect{0, 0, 4, 4}, kKeyed);
      }
    }
    // What the flip hands over: where this frame differs from the one on the screen.
    const tk::Surface& frame = back;
    const bool known = n > 0 && tk::Surface::Differences(before, frame, changes_);
    tk::platform::Present(frame.pixels(), kWidth, kHeight, kWidth, known ? &changes_ : nullptr);
  }

 private:
  struct Sprite {
    double x, y, dx, dy;
    int heading;
    double left, right, top, bottom;
    void Move() {
      x += dx;
      y += dy;
      if (x < left || x > right) dx = -dx;
      if (y < top || y > bottom) dy = -dy;
    }
  };
  tk::Surface field_;
  tk::Surface sheet_;
  tk::Surface shell_;
  tk::Surface buffers_[2];
  std::vector<Sprite> sprites_;
  std::vector<tk::Rect> changes_;
};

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
  const std::string kind = argc > 2 ? argv[2] : "changing";
  if (kind != "changing" && kind != "battle") {
    std::cerr << "present_cost: frames are \"changing\" or \"battle\", not \"" << kind << "\"\n";
    return 2;
  }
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
  std::function<void(uint64_t)> frame;
  ChangingFrames changing;
  std::unique_ptr<BattleFrames> battle;
  if (kind == "battle") {
    try {
      battle = std::make_unique<BattleFrames>(VELTRACH_PICS_DIR "/");
    } catch (const std::exception& e) {
      std::cerr << "present_cost: " << e.what() << '\n';
      return 1;
    }
    frame = [&](uint64_t n) { battle->Show(n); };
  } else {
    frame = [&](uint64_t n) { changing.Show(n); };
  }
  auto show = [&](uint64_t n) {
    frame(n);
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
