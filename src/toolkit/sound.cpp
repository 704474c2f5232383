/*
 * Turns requests to play a sound into mixer calls, with the run's state kept in one object made on
 * first use. OpenSound opens the device once and loads each file. PlaySound and PlaySoundAt ask
 * VoiceRules::Place for a channel, stop the channels it lists, then start the sound there. Place
 * keeps the sound, start and end of each channel, and the last start of each sound from each
 * source. ResetSound replaces all of it, so OpenSound may run again.
 */
#include "toolkit/sound.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "toolkit/files.h"
#include "toolkit/platform.h"

namespace tk {

VoiceRules::Decision VoiceRules::Place(uint64_t now_micros, Sound sound, int source) {
  Decision decision;
  const SoundInfo& info = InfoOf(sound);
  uint64_t& last = last_start_[static_cast<size_t>(sound)]
                              [static_cast<size_t>(std::clamp(source, 0, kSources - 1))];
  // `last` holds the start plus one: with a start at 1000, `last` is 1001, so a call at 60999 is
  // dropped and one at 61000 plays.
  if (last != 0 && now_micros < last - 1 + kRepeatMicros) return decision;

  // The first channel whose end has passed, or -1 when all eight are playing.
  int free_channel = -1;
  for (int c = 0; c < kChannels; ++c) {
    if (!Playing(c, now_micros)) {
      free_channel = c;
      break;
    }
  }
  int peaks = PeakSum(now_micros);
  std::array<bool, kChannels> taken{};
  int last_taken = -1;
  // Each pass takes one more victim and takes its peak off the sum, until there is a channel and
  // the new peak fits.
  while (free_channel < 0 || peaks + info.peak > kFullScale) {
    // The next sound to cut off: the lowest rank, shots counting lowest, then the oldest.
    int victim = -1;
    for (int c = 0; c < kChannels; ++c) {
      const auto& ch = channels_[static_cast<size_t>(c)];
      if (taken[static_cast<size_t>(c)] || !Playing(c, now_micros)) continue;
      if (!MayTake(sound, ch.sound)) continue;
      // Rank -1 puts shots below every other sound.
      const int rank = ch.sound == Sound::Shot ? -1 : InfoOf(ch.sound).rank;
      if (victim < 0) {
        victim = c;
        continue;
      }
      const auto& best = channels_[static_cast<size_t>(victim)];
      const int best_rank = best.sound == Sound::Shot ? -1 : InfoOf(best.sound).rank;
      if (rank < best_rank || (rank == best_rank && ch.start < best.start)) victim = c;
    }
    // No victim is left. Nothing in channels_ has changed yet, so every sound goes on playing and
    // the new one is not heard.
    if (victim < 0) return Decision{};
    taken[static_cast<size_t>(victim)] = true;
    peaks -= InfoOf(channels_[static_cast<size_t>(victim)].sound).peak;
    // Every victim but the latest is listed for stopping; the latest becomes the new sound's
    // channel.
    if (last_taken >= 0) decision.stop[static_cast<size_t>(decision.stops++)] = last_taken;
    last_taken = victim;
    // A channel taken over is the new sound's; a free one left unused is ended on its own.
    free_channel = last_taken;
  }
  // Clears the taken channels that are not reused, so Playing and PeakSum stop counting them.
  for (int c = 0; c < kChannels; ++c) {
    if (taken[static_cast<size_t>(c)] && c != free_channel) channels_[static_cast<size_t>(c)] = {};
  }
  auto& ch = channels_[static_cast<size_t>(free_channel)];
  ch.sound = sound;
  ch.start = now_micros;
  // A shot of FramesOf(90) = 3969 frames ends 3969 * 1000000 / 44100 = 90000 µs after its start.
  ch.end = now_micros + static_cast<uint64_t>(info.frames) * 1'000'000 / kSoundRate;
  // Plus one, so that 0 can still mean never for a sound started at clock 0.
  last = now_micros + 1;
  decision.channel = free_channel;
  return decision;
}

bool VoiceRules::Playing(int channel, uint64_t now_micros) const {
  return now_micros < channels_[static_cast<size_t>(channel)].end;
}

int VoiceRules::PeakSum(uint64_t now_micros) const {
  int sum = 0;
  for (int c = 0; c < kChannels; ++c) {
    if (Playing(c, now_micros)) sum += InfoOf(channels_[static_cast<size_t>(c)].sound).peak;
  }
  return sum;
}

namespace {

struct SoundState {
  bool asked = false;
  bool ready = false;
  std::array<bool, kSoundCount> loaded{};
  VoiceRules rules;
};

SoundState& State() {
  static SoundState state;
  return state;
}

// What is wrong with a sound's file, or nothing once it is loaded. The mixer would take anything
// it can read; a plain name for what is wrong is kinder than its words.
std::string LoadSoundFile(Sound sound, const std::string& path) {
  std::string bytes;
  // Any result but Read returns its own reason.
  const FileRead read = ReadSmallFile(path, kMaxSoundBytes, bytes);
  if (read.status != FileRead::Read) return read.why;
  if (bytes.empty()) return "is empty";
  // Twelve bytes are needed: "RIFF" at 0 and "WAVE" at 8.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return "is not a WAV file (it does not begin with \"RIFF\" and \"WAVE\")";
  }
  std::string error;
  if (!platform::LoadSound(sound, bytes, error)) return "cannot be played (" + error + ")";
  return "";
}

}  // namespace

void OpenSound(const std::string& folder) {
  auto& s = State();
  // `asked` is set even when opening fails, so the device is not tried again until ResetSound.
  if (s.asked) return;
  s.asked = true;
  std::string error;
  s.ready = platform::OpenAudio(kChannels, error);
  if (!s.ready) {
    std::cerr << "veltrach: no sound (" << error << "); playing on silently\n";
    return;
  }
  for (int i = 0; i < kSoundCount; ++i) {
    const auto sound = static_cast<Sound>(i);
    const std::string path = folder + InfoOf(sound).file;
    const std::string problem = LoadSoundFile(sound, path);
    // A file with a problem stays unloaded, and PlaySoundAt skips it.
    s.loaded[static_cast<size_t>(i)] = problem.empty();
    if (!problem.empty()) {
      std::cerr << "veltrach: the sound " << path << " " << problem << "; playing on without it\n";
    }
  }
}

bool SoundReady() {
  return State().ready;
}

bool SoundLoaded(Sound sound) {
  return State().loaded[static_cast<size_t>(sound)];
}

void PlaySound(Sound sound, float pan, int source) {
  if (!State().ready) return;
  PlaySoundAt(platform::NowMicros(), sound, pan, source);
}

void PlaySoundAt(uint64_t now_micros, Sound sound, float pan, int source) {
  auto& s = State();
  // A sound that did not load takes no channel from those that did.
  if (!s.ready || !s.loaded[static_cast<size_t>(sound)]) return;
  const VoiceRules::Decision d = s.rules.Place(now_micros, sound, source);
  if (d.channel < 0) return;
  // The cut sounds are stopped before the new one starts on its channel.
  for (int i = 0; i < d.stops; ++i) platform::StopVoice(d.stop[static_cast<size_t>(i)]);
  platform::StartVoice(d.channel, sound, std::clamp(pan, -1.0F, 1.0F), source);
}

void ResetSound() {
  State() = SoundState{};
}

}  // namespace tk
