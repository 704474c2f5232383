// People on game pads: which pad drives which slot, and how a pad's buttons and sticks become
// request changes of the slot. A pad asks for the same five requests the keys do, and the
// battle's step counts them under the same rules.
#pragma once

#include <cstdint>

#include "sim/battle.h"
#include "sim/input.h"
#include "toolkit/pads.h"

namespace veltrach {

// A stick (or trigger) counts as pushed once it is past kPadPush from the middle, and as let go
// only once it is back within kPadRest. The gap between them keeps a stick resting near the edge
// of the dead zone from flickering a tank's turn on and off.
constexpr int kPadPush = 16384;
constexpr int kPadRest = 8192;

// The requests pad `pad` holds now, as request bits (sim/input.h): d-pad or left stick left/right
// turn, d-pad or left stick up/down and the right/left triggers drive forwards/backwards, A or the
// right shoulder fires. Updates the pad's stick memory.
uint8_t PadRequests(int pad);

// The slot pad `pad` drives in the set-up of `b`, 0 for none.
int SlotOfPad(const BattleState& b, int pad);
// Whether `pad` is connected and drives no slot.
bool PadIsFree(const BattleState& b, int pad);

// In a battle: adds to `input` the change that brings the slot `pad` drives up to what the pad
// holds. Every held request counts as a press (so a stick held through the start delay takes
// effect once play begins, as a key's repeat does), every request let go since the last call as
// a release.
void DrivePad(const BattleState& b, int pad, std::vector<InputItem>& input);
// Every connected pad, as above: as a battle opens, so that it knows what the pads hold.
void DriveAllPads(const BattleState& b, std::vector<InputItem>& input);
// A pad gone: its slot's five requests are cleared at once and the tank rolls on without a
// driver.
void PadGone(const BattleState& b, int pad, std::vector<InputItem>& input);

// A hit on the tank of `slot`: its pad, if any, shakes briefly, or longer for the final hit.
void RumbleForHit(const BattleState& b, int slot, bool destroyed);

// Pad `pad` shakes as for a hit on the tank it drives, or longer for the final hit.
void RumblePadForHit(int pad, bool destroyed);

// Forgets what each pad last held; for a program starting afresh.
void ResetPadDriver();

}  // namespace veltrach
