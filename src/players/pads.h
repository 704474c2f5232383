// People on game pads: which pad drives which slot, and how a pad's buttons and sticks become
// the slot's request flags. A pad sets the same five flags the keys do, under the same rules:
// a press counts once play has begun, for a living tank driven by a person; a release clears.
#pragma once

#include <cstdint>

#include "toolkit/pads.h"

namespace veltrach {

// The five requests as bits, in this order.
enum PadRequest : uint8_t {
  kPadLeft = 1,
  kPadRight = 2,
  kPadForward = 4,
  kPadReverse = 8,
  kPadFire = 16,
};

// A stick (or trigger) counts as pushed once it is past kPadPush from the middle, and as let go
// only once it is back within kPadRest. The gap between them keeps a stick resting near the edge
// of the dead zone from flickering a tank's turn on and off.
constexpr int kPadPush = 16384;
constexpr int kPadRest = 8192;

// The requests pad `pad` holds now: d-pad or left stick left/right turn, d-pad or left stick
// up/down and the right/left triggers drive forwards/backwards, A or the right shoulder fires.
// Updates the pad's stick memory.
uint8_t PadRequests(int pad);

// The slot pad `pad` drives, 0 for none.
int SlotOfPad(int pad);
// Whether `pad` is connected and drives no slot.
bool PadIsFree(int pad);

// In a battle: brings the flags of the slot `pad` drives up to what the pad holds. Every held
// request counts as a press (so a stick held through the start delay takes effect once play
// begins, as a key's repeat does), every request let go since the last call as a release.
void DrivePad(int pad);
// The turning tick's part: every connected pad's requests again, as above.
void DriveAllPads();
// A pad gone: its slot's five flags are cleared at once and the tank rolls on without a driver.
void PadGone(int pad);

// A hit on the tank of `slot`: its pad, if any, shakes briefly, or longer for the final hit.
void RumbleForHit(int slot);

// Forgets what each pad last held; for a program starting afresh.
void ResetPadDriver();

}  // namespace veltrach
