// What a frame's sound calls cost in a battle of eight computer tanks at the shortest reload,
// on the real backend: the toolkit's rules and SDL2_mixer's channels, mixing on SDL's dummy
// driver as it would on a sound card. Set against a memcpy of one frame in the summary.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "battle/battle_sounds.h"
#include "battle/game.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/sound.h"

namespace {

constexpr uint64_t kFrameMicros = 16667;

// Where the tanks stand: spread over the field as a battle leaves them.
constexpr float kTankX[veltrach::kSlots + 1] = {0, 120, 690, 260, 540, 330, 470, 60, 760};

// One frame of the battle's calls: at reload 1 every living gun re-arms and fires every frame,
// so eight shots are asked for each frame; a hit every eighth frame and a tank destroyed every
// sixtieth, about what such a battle makes. The clock moves a frame between calls, so the
// repeat rule, the channels and the headroom do the work they do in play.
void BM_SoundCallsPerFrame(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  tk::OpenSound(std::string(VELTRACH_SOUNDS_DIR) + "/");
  if (!tk::SoundReady()) {
    state.SkipWithError("no audio device, not even SDL's dummy driver");
    return;
  }
  uint64_t now = 1'000'000;
  uint64_t frame = 0;
  for (auto _ : state) {
    for (int s = 1; s <= veltrach::kSlots; ++s) {
      tk::PlaySoundAt(now, tk::Sound::Shot, veltrach::PanOf(kTankX[s]), s);
    }
    if (frame % 8 == 0) {
      const int s = static_cast<int>(frame / 8 % veltrach::kSlots) + 1;
      tk::PlaySoundAt(now, tk::Sound::Hit, veltrach::PanOf(kTankX[s]), s);
    }
    if (frame % 60 == 0) {
      const int s = static_cast<int>(frame / 60 % veltrach::kSlots) + 1;
      tk::PlaySoundAt(now, tk::Sound::Destroyed, veltrach::PanOf(kTankX[s]), s);
    }
    now += kFrameMicros;
    ++frame;
  }
  tk::sdl::CloseAudio();
  tk::ResetSound();
}
BENCHMARK(BM_SoundCallsPerFrame)->Unit(benchmark::kNanosecond);

}  // namespace
