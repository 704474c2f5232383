// People on the keyboard: two share it, slot 1 on the arrows and Enter, slot 2 on W, A, S, D and
// Space. A key only asks for a request change; the battle's step decides whether it counts.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/input.h"

namespace veltrach {

// The request change a key press or release asks for, if the key drives one. The shift state is
// never looked at, so Shift, Ctrl and Caps Lock change nothing.
std::optional<InputItem> KeyRequest(int16_t key, bool down);

}  // namespace veltrach
