/*
 * Gives each menu slot its driver and steps through the drivers a click on the slot's picture
 * offers. DriverOf reads the driver from the game's playertype and padnumber. NextDriver goes from
 * the slot's first driver to each free pad in rising number, found by FreePadAbove, then to its
 * second driver, then back to the first. The slot's picture follows from the driver.
 */
#include "frontend/slots.h"

#include "battle/game.h"
#include "players/pads.h"

namespace veltrach {
namespace {

// The first free pad numbered above `after`, or 0.
int16_t FreePadAbove(int after) {
  // PadIsFree decides, so a pad already driving another slot is passed over.
  for (int pad = after + 1; pad <= tk::kMaxPads; ++pad) {
    if (PadIsFree(game, pad)) return static_cast<int16_t>(pad);
  }
  return 0;
}

}  // namespace

SlotDriver DriverOf(int slot) {
  const auto s = static_cast<size_t>(slot);
  const int16_t type = game.playertype.at(s);
  // Only a person carries a pad; a computer or nobody slot reports pad 0 whatever padnumber holds.
  return {type, type == kPerson ? game.padnumber.at(s) : int16_t{0}};
}

SlotDriver NextDriver(int slot) {
  return NextDriver(slot, DriverOf(slot));
}

SlotDriver NextDriver(int slot, const SlotDriver& now) {
  const bool keyboard_slot = slot == 1 || slot == 2;
  // The pad choices sit between the first driver of the slot's old pair and the second.
  const SlotDriver first = keyboard_slot ? SlotDriver{kPerson, 0} : SlotDriver{kComputer, 0};
  const SlotDriver second = keyboard_slot ? SlotDriver{kComputer, 0} : SlotDriver{kNobody, 0};
  // From a pad, the next free pad above it. For example, slot 3 on pad 2 with pad 4 the next free
  // one goes to pad 4; with none free it goes to nobody.
  if (now.pad != 0) {
    const int16_t pad = FreePadAbove(now.pad);
    return pad != 0 ? SlotDriver{kPerson, pad} : second;
  }
  if (now == first) {
    const int16_t pad = FreePadAbove(0);
    return pad != 0 ? SlotDriver{kPerson, pad} : second;
  }
  // The second driver, and any other driver without a pad that is not the first, goes back round
  // to the first.
  return first;
}

SlotDriver DriverAfterLeaving(int slot) {
  return slot == 1 || slot == 2 ? SlotDriver{kPerson, 0} : SlotDriver{kComputer, 0};
}

int SlotToJoin() {
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (game.playertype[slot] != kPerson) return slot;
  }
  return 0;
}

std::string SlotPicture(int slot, const SlotDriver& driver) {
  if (driver.playertype == kPerson && driver.pad != 0) return PadPicture(driver.pad);
  // A keyboard person shows p1h.bmp in slot 1 and p2h.bmp in every other slot.
  if (driver.playertype == kPerson) return slot == 1 ? "p1h.bmp" : "p2h.bmp";
  return driver.playertype == kComputer ? "comp.bmp" : "none.bmp";
}

std::string PadPicture(int pad) {
  return "pad" + std::to_string(pad) + ".bmp";
}

}  // namespace veltrach
