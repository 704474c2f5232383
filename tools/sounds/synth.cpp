#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace veltrach::sounds {
namespace {

constexpr double kRate = tk::kSoundRate;
constexpr double kTau = 2.0 * std::numbers::pi;

// SplitMix64 with a fixed seed per sound, so every build makes the same bytes.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t state_;
};

// A one-pole low-pass filter; its cutoff may change from sample to sample.
class LowPass {
 public:
  double Step(double in, double cutoff_hz) {
    const double a = 1.0 - std::exp(-kTau * cutoff_hz / kRate);
    out_ += a * (in - out_);
    return out_;
  }

 private:
  double out_ = 0.0;
};

// A sine whose frequency may change from sample to sample without a jump in phase.
class Oscillator {
 public:
  double Step(double hz) {
    const double v = std::sin(phase_);
    phase_ = std::fmod(phase_ + kTau * hz / kRate, kTau);
    return v;
  }

 private:
  double phase_ = 0.0;
};

std::vector<double> Blank(tk::Sound sound) {
  return std::vector<double>(static_cast<size_t>(tk::InfoOf(sound).frames), 0.0);
}

double Seconds(size_t i) {
  return static_cast<double>(i) / kRate;
}

// A crack of noise over a falling thump: the gun.
std::vector<double> Shot() {
  auto out = Blank(tk::Sound::Shot);
  Noise noise(0x5307);
  LowPass filter;
  Oscillator thump;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Seconds(i);
    const double crack = filter.Step(noise.Next(), 3500.0) * std::exp(-t / 0.012);
    const double body = thump.Step(65.0 + 160.0 * std::exp(-t / 0.015)) * std::exp(-t / 0.028);
    out[i] = 1.6 * crack + 0.8 * body;
  }
  return out;
}

// A clank of steel on steel: a click, then inharmonic partials that ring out quickly.
std::vector<double> Hit() {
  auto out = Blank(tk::Sound::Hit);
  Noise noise(0x4171);
  struct Partial {
    double hz, level, decay;
  };
  constexpr Partial kPartials[] = {
      {410.0, 1.0, 0.060}, {1130.0, 0.6, 0.040}, {1790.0, 0.4, 0.030}, {2630.0, 0.25, 0.020}};
  Oscillator oscillators[4];
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Seconds(i);
    double v = 0.5 * noise.Next() * std::exp(-t / 0.004);
    for (int p = 0; p < 4; ++p) {
      v += kPartials[p].level * oscillators[p].Step(kPartials[p].hz) *
           std::exp(-t / kPartials[p].decay);
    }
    out[i] = v;
  }
  return out;
}

// A tank going up: noise whose brightness dies away, a low rumble and scattered crackle.
std::vector<double> Destroyed() {
  auto out = Blank(tk::Sound::Destroyed);
  Noise noise(0xB004);
  Noise sparks(0x5A4C);
  LowPass blast;
  LowPass blast2;
  Oscillator rumble;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Seconds(i);
    const double cutoff = 180.0 + 2600.0 * std::exp(-t / 0.12);
    const double body = blast2.Step(blast.Step(noise.Next(), cutoff), cutoff) * 2.5;
    const double low = rumble.Step(38.0 + 30.0 * std::exp(-t / 0.2)) * std::exp(-t / 0.35);
    double crackle = 0.0;
    if (t < 0.45 && sparks.Next() > 0.996) crackle = 0.8 * sparks.Next();
    out[i] = (body + 0.9 * low) * std::exp(-t / 0.28) + crackle * std::exp(-t / 0.15);
  }
  return out;
}

// A soft tone with a few harmonics, `attack` seconds in and decaying at `decay`.
double Tone(Oscillator (&harmonics)[3], double hz, double t, double attack, double decay) {
  const double env = std::min(1.0, t / attack) * std::exp(-t / decay);
  return env * (harmonics[0].Step(hz) + 0.3 * harmonics[1].Step(2.0 * hz) +
                0.12 * harmonics[2].Step(3.0 * hz));
}

// Notes one after another: each a frequency and its start in seconds.
struct Note {
  double hz;
  double start;
};

template <size_t N>
std::vector<double> Tune(tk::Sound sound, const Note (&notes)[N], double decay) {
  auto out = Blank(sound);
  Oscillator harmonics[N][3];
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Seconds(i);
    double v = 0.0;
    for (size_t n = 0; n < N; ++n) {
      const double end = n + 1 < N ? notes[n + 1].start : 1e9;
      if (t < notes[n].start || t >= end + 0.02) continue;
      // A note lets go quickly once the next begins.
      const double release = t >= end ? 1.0 - (t - end) / 0.02 : 1.0;
      v += release * Tone(harmonics[n], notes[n].hz, t - notes[n].start, 0.006, decay);
    }
    out[i] = v;
  }
  return out;
}

}  // namespace

std::vector<double> Synthesise(tk::Sound sound) {
  switch (sound) {
    case tk::Sound::Shot:
      return Shot();
    case tk::Sound::Hit:
      return Hit();
    case tk::Sound::Destroyed:
      return Destroyed();
    case tk::Sound::Start: {
      // "Ready, go": a short low note and a higher one.
      constexpr Note kNotes[] = {{587.33, 0.0}, {880.0, 0.12}};
      return Tune(sound, kNotes, 0.16);
    }
    case tk::Sound::Win: {
      // A rising major arpeggio that holds its top note.
      constexpr Note kNotes[] = {{523.25, 0.0}, {659.26, 0.15}, {783.99, 0.30}, {1046.5, 0.45}};
      return Tune(sound, kNotes, 0.35);
    }
    case tk::Sound::Draw:
      // Two falling notes: nobody won.
      constexpr Note kNotes[] = {{392.0, 0.0}, {311.13, 0.3}};
      return Tune(sound, kNotes, 0.3);
  }
  return {};
}

}  // namespace veltrach::sounds
