// A battle's fingerprint and its readable summary: two machines, two runs or a replay and its
// recording agree exactly when their digests do, and the summary shows what moved when they
// do not.
#pragma once

#include <cstdint>
#include <string>

#include "sim/battle.h"

namespace veltrach {

// A 64-bit digest of every member of the value. Each word is folded in by steps that cannot
// lose information, so values that differ in a single word never share a digest.
uint64_t Digest(const BattleState& b);

// One line: the frame, each living tank (slot, heading, position, speed, armour), and the shells
// in flight with their positions summed up.
std::string TraceLine(const BattleState& b);

}  // namespace veltrach
