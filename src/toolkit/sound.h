// Sound for the game: a named sound, a pan and who made it. The rules that decide whether and
// on which channel a sound starts live here, above the backend, so they hold on every backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/sounds.h"

namespace tk {

// Channels the mixer has; a sound never waits for one.
constexpr int kChannels = 8;
// The same sound from the same source starts again only after this long: eight guns at the
// shortest reload would otherwise fire sixty times a second each.
constexpr uint64_t kRepeatMicros = 60'000;
// Sources 0 to 15 are told apart; a larger number counts as 15.
constexpr int kSources = 16;
// The mix's full scale: the peaks of the sounds playing at once never add up to more.
constexpr int kFullScale = 32767;

// Decides where each new sound goes, by the clock it is given:
// - a sound from a source that started the same sound less than kRepeatMicros ago is not heard;
// - a sound goes to a free channel, when there is one and its peak fits beside the peaks of those
//   playing;
// - otherwise it takes channels from sounds playing that it may cut off (MayTake), shots first,
//   then the lowest rank, the oldest first, until it has a channel and room; a hit, an explosion
//   or a cue is never cut off for a shot;
// - if that is not enough, it is not heard.
class VoiceRules {
 public:
  struct Decision {
    int channel = -1;  // where to start the sound; -1: it is not heard
    // Channels whose sounds are cut off first, besides the one the sound takes over.
    std::array<int, kChannels> stop{};
    int stops = 0;
  };
  Decision Place(uint64_t now_micros, Sound sound, int source);

  // What plays on a channel at a time (for tests): whether anything does, and what.
  bool Playing(int channel, uint64_t now_micros) const;
  Sound SoundOn(int channel) const { return channels_[static_cast<size_t>(channel)].sound; }
  // The sum of the peaks of the sounds playing.
  int PeakSum(uint64_t now_micros) const;

 private:
  struct Channel {
    Sound sound = Sound::Shot;
    uint64_t start = 0;
    uint64_t end = 0;  // playing while the clock is before it
  };
  std::array<Channel, kChannels> channels_{};
  // When each sound last started from each source, plus one; 0 for never.
  std::array<std::array<uint64_t, kSources>, kSoundCount> last_start_{};
};

// The largest sound file read: a minute of 16-bit mono at the game's rate, fifty times its
// longest sound, and little enough that a link to an endless device costs nothing.
constexpr size_t kMaxSoundBytes = 1 << 22;

// Opens the audio device and loads the sounds from `folder` (ending in '/'), the first time it
// is asked in a run. Without an audio device the game stays silent, and says so once on
// standard error. Each file is read only when it is a regular file of at most kMaxSoundBytes
// that begins as a WAV file does; one that is not, or that the mixer cannot decode, is named on
// standard error in a line of its own and stays silent while the others play.
void OpenSound(const std::string& folder);
// Whether sounds are heard: the device is open (a sound whose file did not load stays silent).
bool SoundReady();
// Whether that sound's file loaded.
bool SoundLoaded(Sound sound);
// Plays a sound panned from -1 (left) through 0 (centre) to 1 (right). `source` is who made it,
// for the repeat rule. Does nothing until OpenSound has succeeded.
void PlaySound(Sound sound, float pan, int source);
// The same with the clock reading given, for measurements.
void PlaySoundAt(uint64_t now_micros, Sound sound, float pan, int source);
// Forgets the run's sound state (tests start each case as a new run).
void ResetSound();

}  // namespace tk
