// Shows one frame holding every RGB565 colour on the full screen, through the same backend calls
// as a battle's frames, for a few seconds; present_paths_test.sh compares the screen it leaves
// under each way of presenting (VELTRACH_PRESENT=renderer or =surface).
// Usage: present_probe [SECONDS]
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/toolkit.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::string error;
  if (!tk::sdl::Init(error)) {
    std::cerr << "present_probe: cannot open the display (" << error << ")\n";
    return 1;
  }
  constexpr int kWidth = 800;
  constexpr int kHeight = 600;
  tk::Form form("probe", "present probe", kWidth, kHeight);
  form.show_caption = false;
  form.border_style = tk::BorderStyle::None;
  form.full_screen = true;
  form.Show();
  if (!tk::platform::EnterFullScreen(form, error) ||
      !tk::platform::SetDisplayMode(kWidth, kHeight, 16, error)) {
    std::cerr << "present_probe: " << error << '\n';
    return 1;
  }
  // Pixel i holds colour (i * 40503) mod 65536: an odd factor walks through all 65,536 colours in
  // every run of that many pixels, neighbours far apart in every channel.
  std::vector<uint16_t> frame(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 40503U);
  const uint64_t end = tk::platform::NowMicros() + static_cast<uint64_t>(seconds * 1e6);
  // A quit (SIGTERM from the test, which is how it is usually stopped) ends it early; the backend
  // keeps reporting a quit once one came, so it must end the loop.
  bool quit = false;
  while (!quit && tk::platform::NowMicros() < end) {
    tk::platform::Present(frame.data(), kWidth, kHeight, kWidth);
    tk::Event event;
    while (!quit && tk::platform::PollEvent(event)) quit = event.type == tk::EventType::Quit;
    tk::platform::SleepMicros(50000);
  }
  tk::platform::LeaveFullScreen(form);
  tk::sdl::Shutdown();
  return 0;
}
