// The game's sounds, each made from oscillators, noise and envelopes: no recorded samples.
#pragma once

#include <vector>

#include "toolkit/sounds.h"

namespace veltrach::sounds {

// The sound's samples in full precision, any scale; the writer brings them to the table's peak.
std::vector<double> Synthesise(tk::Sound sound);

}  // namespace veltrach::sounds
