// The battle's own random source: a small PCG generator giving single-precision numbers in
// [0, 1). It lives in the battle's value, so menus and art never disturb a battle, and a battle
// kept or replayed draws exactly the same numbers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "sim/battle.h"

namespace veltrach {

// Mixes a clock reading (seconds since midnight) into the generator's state. The reading is
// mixed in, not used as the whole seed, so draws made within one clock reading still differ.
void Randomize(Rng& rng, float seed);
// The next number, uniform in [0, 1).
float Rnd(Rng& rng);

// Sets the generator's whole state and forgets any queued draws.
void SeedRnd(Rng& rng, uint64_t state);

// For tests: the next draws return these numbers, in order, before the generator is used again
// (at most Rng::kQueue waiting; more are not queued). A re-seed from the clock does not disturb
// the queue.
void QueueRnd(Rng& rng, std::initializer_list<float> draws);
// How many queued numbers are still waiting to be drawn.
int QueuedRnd(const Rng& rng);

}  // namespace veltrach
