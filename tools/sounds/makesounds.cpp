// Synthesises the game's sounds into the folder given on the command line, as 16-bit mono PCM
// WAV files at the lengths and peaks of the sound table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth.h"

namespace {

// Short fades at both ends, so no sound starts or stops with a click.
void Fade(std::vector<double>& samples) {
  const size_t in = tk::kSoundRate / 2000;       // 0.5 ms
  const size_t out = tk::kSoundRate * 3 / 1000;  // 3 ms
  for (size_t i = 0; i < in && i < samples.size(); ++i) {
    samples[i] *= static_cast<double>(i) / static_cast<double>(in);
  }
  for (size_t i = 0; i < out && i < samples.size(); ++i) {
    samples[samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
  }
}

// Scales the samples so that the largest is exactly `peak`.
std::vector<int16_t> Quantise(const std::vector<double>& samples, int16_t peak) {
  double largest = 0.0;
  for (double v : samples) largest = std::max(largest, std::fabs(v));
  if (largest == 0.0) throw std::runtime_error("a silent sound");
  const double scale = peak / largest;
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lrint(samples[i] * scale));
  }
  return out;
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

void WriteWav(const std::vector<int16_t>& samples, const std::string& path) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  Put32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, tk::kSoundRate);
  Put32(out, tk::kSoundRate * 2);
  Put16(out, 2);   // bytes per frame
  Put16(out, 16);  // bits per sample
  out += "data";
  Put32(out, data_bytes);
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makesounds <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < tk::kSoundCount; ++i) {
      const auto sound = static_cast<tk::Sound>(i);
      auto samples = veltrach::sounds::Synthesise(sound);
      Fade(samples);
      WriteWav(Quantise(samples, tk::InfoOf(sound).peak),
               (folder / tk::InfoOf(sound).file).string());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makesounds: %s\n", e.what());
    return 1;
  }
  return 0;
}
