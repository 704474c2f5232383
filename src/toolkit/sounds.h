// The game's sounds: the files in sounds/ and what the mixer needs to know of each. The sound
// tool writes the files from this table, so the lengths and levels here are the files' own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tk {

enum class Sound : uint8_t { Shot, Hit, Destroyed, Start, Win, Draw };
constexpr int kSoundCount = 6;

// Every file is 16-bit mono PCM at this rate.
constexpr int kSoundRate = 44100;

struct SoundInfo {
  const char* file;  // in sounds/
  int frames;        // length in samples
  int16_t peak;      // the largest sample, in either direction
  // Which playing sounds a new one may cut off for a channel or for room: see MayTake.
  int rank;
};

constexpr int FramesOf(int milliseconds) {
  return kSoundRate / 1000 * milliseconds + kSoundRate % 1000 * milliseconds / 1000;
}

// The peaks leave room for many at once: mixing adds samples, and the rules that start sounds
// keep the peaks of everything sounding within full scale, so the mix never clips.
constexpr std::array<SoundInfo, kSoundCount> kSounds{{
    {"shot.wav", FramesOf(90), 3600, 0},
    {"hit.wav", FramesOf(160), 6000, 1},
    {"destroyed.wav", FramesOf(900), 10000, 2},
    {"start.wav", FramesOf(350), 9000, 3},
    {"win.wav", FramesOf(1200), 9000, 3},
    {"draw.wav", FramesOf(900), 9000, 3},
}};

constexpr const SoundInfo& InfoOf(Sound sound) {
  return kSounds[static_cast<size_t>(sound)];
}

// Whether a new sound may cut off one playing: any sound may cut off a shot; a hit nothing
// else; an explosion a hit or an older explosion, so that every tank destroyed is heard; a cue
// anything.
constexpr bool MayTake(Sound taker, Sound taken) {
  if (taken == Sound::Shot) return true;
  const int a = InfoOf(taker).rank;
  const int b = InfoOf(taken).rank;
  return b < a || (a >= 2 && b == a);
}

}  // namespace tk
