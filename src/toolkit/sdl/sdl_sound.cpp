// Sound through SDL2_mixer: the device opened once, every sound loaded once, a channel per voice
// panned by constant power.
#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "toolkit/platform.h"
#include "toolkit/sdl/sdl_backend.h"
#include "toolkit/sdl/sdl_internal.h"

namespace tk::sdl {
namespace {

bool audio_open = false;
std::array<Mix_Chunk*, kSoundCount> chunks{};

// Sound libraries below SDL (ALSA above all) write their complaints about a missing device
// straight to standard error, line after line; the game says it once, itself, instead.
class QuietStandardError {
 public:
  QuietStandardError() {
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// 512 frames: about 12 ms of latency, short enough that a shot sounds with its frame.
constexpr int kBufferFrames = 512;

}  // namespace

void CloseAudio() {
  if (!audio_open) return;
  Mix_HaltChannel(-1);
  for (auto*& chunk : chunks) {
    if (chunk != nullptr) Mix_FreeChunk(chunk);
    chunk = nullptr;
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_open = false;
}

int LoadedSoundFrames(Sound sound, int& rate, int& channels) {
  rate = 0;
  channels = 0;
  Uint16 format = 0;
  if (!audio_open || Mix_QuerySpec(&rate, &format, &channels) == 0) return 0;
  const Mix_Chunk* chunk = chunks[static_cast<size_t>(sound)];
  if (chunk == nullptr) return 0;
  const int bytes_per_frame = static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8 * channels;
  return static_cast<int>(chunk->alen) / bytes_per_frame;
}

}  // namespace tk::sdl

namespace tk::platform {

bool OpenAudio(int channels, std::string& error) {
  if (sdl::audio_open) return true;
  {
    sdl::QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    if (Mix_OpenAudio(kSoundRate, AUDIO_S16SYS, 2, sdl::kBufferFrames) != 0) {
      error = Mix_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
  }
  sdl::audio_open = true;
  Mix_AllocateChannels(channels);
  return true;
}

bool LoadSound(Sound sound, const std::string& bytes, std::string& error) {
  if (!sdl::audio_open) {
    error = "no sound device is open";
    return false;
  }
  Mix_Chunk*& chunk = sdl::chunks[static_cast<size_t>(sound)];
  if (chunk != nullptr) Mix_FreeChunk(chunk);
  // From memory the game has read and checked, so the mixer never waits on what is behind a name.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (chunk == nullptr) {
    error = Mix_GetError();
    return false;
  }
  return true;
}

void StartVoice(int channel, Sound sound, float pan, int /*source*/) {
  if (!sdl::audio_open) return;
  // Constant power: the centre is 3 dB down on each side, and no side ever rises above the
  // sound's own level, which the mix's headroom counts on.
  const double angle = (static_cast<double>(pan) + 1.0) * std::numbers::pi / 4.0;
  const auto left = static_cast<Uint8>(std::lrint(255.0 * std::cos(angle)));
  const auto right = static_cast<Uint8>(std::lrint(255.0 * std::sin(angle)));
  Mix_Chunk* chunk = sdl::chunks[static_cast<size_t>(sound)];
  if (chunk == nullptr) return;
  Mix_SetPanning(channel, left, right);
  Mix_PlayChannel(channel, chunk, 0);
}

void StopVoice(int channel) {
  if (sdl::audio_open) Mix_HaltChannel(channel);
}

}  // namespace tk::platform
