// The battle's own random source: a small PCG generator giving single-precision numbers in
// [0, 1). Nothing outside the battle draws from it, so menus and art never disturb a battle.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace veltrach {

// Mixes the clock's seconds since midnight into the generator's state. The reading is mixed in,
// not used as the whole seed, so draws made within one clock reading still differ.
void Randomize();
// The same, with a given seed in place of the clock's reading.
void Randomize(float seed);
// The next number, uniform in [0, 1).
float Rnd();

// The generator's state when the program starts.
constexpr uint64_t kRndStartState = 0x853c49e6748fea9bULL;

// Sets the generator's whole state, so a battle can be replayed exactly, and forgets any queued
// draws.
void SeedRnd(uint64_t state);

// For tests: the next draws return these numbers, in order, before the generator is used again.
// A re-seed does not disturb the queue.
void QueueRnd(std::initializer_list<float> draws);
// How many queued numbers are still waiting to be drawn.
int QueuedRnd();

}  // namespace veltrach
