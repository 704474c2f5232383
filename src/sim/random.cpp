#include "sim/random.h"

#include <bit>

namespace veltrach {

namespace {

// PCG32 (O'Neill's XSH-RR): a 64-bit linear congruential state with a permuted 32-bit output.
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

// SplitMix64's finaliser: a bijection that spreads every input bit over the whole word.
uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint32_t Next32(Rng& rng) {
  const uint64_t old = rng.state;
  rng.state = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rot = static_cast<int>(old >> 59U);
  return std::rotr(xorshifted, rot);
}

}  // namespace

void Randomize(Rng& rng, float seed) {
  // Mixing the reading into the old state (rather than replacing it) keeps a rejected draw from
  // coming back for as long as the clock shows the same reading.
  rng.state = Mix64(rng.state ^ Mix64(std::bit_cast<uint32_t>(seed) + kIncrement));
}

float Rnd(Rng& rng) {
  if (rng.queued > 0) {
    const float r = rng.queue[rng.next % Rng::kQueue];
    rng.next = static_cast<uint8_t>((rng.next + 1) % Rng::kQueue);
    --rng.queued;
    return r;
  }
  // The top 24 bits fill a float's mantissa exactly, so the result is never rounded up to 1.
  return static_cast<float>(Next32(rng) >> 8U) * 0x1p-24F;
}

void SeedRnd(Rng& rng, uint64_t state) {
  rng = Rng{};
  rng.state = state;
}

void QueueRnd(Rng& rng, std::initializer_list<float> draws) {
  for (float r : draws) {
    if (rng.queued == Rng::kQueue) return;
    rng.queue[(rng.next + rng.queued) % Rng::kQueue] = r;
    ++rng.queued;
  }
}

int QueuedRnd(const Rng& rng) {
  return rng.queued;
}

}  // namespace veltrach
