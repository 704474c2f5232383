#include "players/random.h"

#include <bit>
#include <deque>

#include "toolkit/toolkit.h"

namespace veltrach {

namespace {

// PCG32 (O'Neill's XSH-RR): a 64-bit linear congruential state with a permuted 32-bit output.
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

uint64_t rnd_state = kRndStartState;
std::deque<float> queued_draws;

// SplitMix64's finaliser: a bijection that spreads every input bit over the whole word.
uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint32_t Next32() {
  const uint64_t old = rnd_state;
  rnd_state = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rot = static_cast<int>(old >> 59U);
  return std::rotr(xorshifted, rot);
}

}  // namespace

void Randomize() {
  Randomize(tk::SecondsSinceMidnight());
}

void Randomize(float seed) {
  // Mixing the reading into the old state (rather than replacing it) keeps a rejected draw from
  // coming back for as long as the clock shows the same reading.
  rnd_state = Mix64(rnd_state ^ Mix64(std::bit_cast<uint32_t>(seed) + kIncrement));
}

float Rnd() {
  if (!queued_draws.empty()) {
    const float r = queued_draws.front();
    queued_draws.pop_front();
    return r;
  }
  // The top 24 bits fill a float's mantissa exactly, so the result is never rounded up to 1.
  return static_cast<float>(Next32() >> 8U) * 0x1p-24F;
}

void SeedRnd(uint64_t state) {
  rnd_state = state;
  queued_draws.clear();
}

void QueueRnd(std::initializer_list<float> draws) {
  queued_draws.insert(queued_draws.end(), draws.begin(), draws.end());
}

int QueuedRnd() {
  return static_cast<int>(queued_draws.size());
}

}  // namespace veltrach
