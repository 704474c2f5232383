// Handing one 800 x 600 RGB565 frame to SDL the way the game's backend does: upload to a
// streaming texture, clear, copy with the logical size set, present. Vsync is off so that only
// the work is timed; SDL's offscreen video driver (or its dummy one) needs no display.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;
  const char* driver = nullptr;

  bool Open() {
    for (const char* name : {"offscreen", "dummy"}) {
      if (SDL_VideoInit(name) != 0) continue;
      window = SDL_CreateWindow("present", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
      if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
      if (renderer != nullptr) {
        SDL_RenderSetLogicalSize(renderer, 800, 600);
        frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                  800, 600);
      }
      if (frame != nullptr) {
        driver = name;
        return true;
      }
      Close();
    }
    return false;
  }

  void Close() {
    if (frame != nullptr) SDL_DestroyTexture(frame);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    frame = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_VideoQuit();
  }
};

void BM_Present(benchmark::State& state) {
  Screen screen;
  if (!screen.Open()) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  std::vector<uint16_t> pixels(800 * 600);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint16_t>(i * 2654435761U >> 16);
  for (auto _ : state) {
    SDL_UpdateTexture(screen.frame, nullptr, pixels.data(), 800 * 2);
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    SDL_RenderCopy(screen.renderer, screen.frame, nullptr, nullptr);
    SDL_RenderPresent(screen.renderer);
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(screen.renderer, &info);
  state.SetLabel(std::string(screen.driver) + " driver, " + info.name + " renderer");
  screen.Close();
}
// Processor time of the whole process, as the frames beside it are timed: the renderer may do
// its share of the work on threads of its own, and the machine is shared.
BENCHMARK(BM_Present)->MeasureProcessCPUTime()->Unit(benchmark::kNanosecond);

}  // namespace
