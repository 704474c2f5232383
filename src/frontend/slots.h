// Who drives each slot, as the menu offers it: the computer, nobody, a person on the keyboard
// (slots 1 and 2) or a person on a game pad. With no pad connected the choices are the menu's
// old two per slot; each connected pad that drives no other slot adds one more.
#pragma once

#include <cstdint>
#include <string>

namespace veltrach {

struct SlotDriver {
  int16_t playertype = 0;  // 2 a person, 1 the computer, 0 nobody
  int16_t pad = 0;         // the pad a person drives with, 0 for the keyboard or none

  bool operator==(const SlotDriver&) const = default;
};

SlotDriver DriverOf(int slot);
// What a click on the slot's picture gives. Slots 1 and 2 go keyboard, each free pad in
// number order, computer, and round again; slots 3 to 8 computer, each free pad, nobody.
SlotDriver NextDriver(int slot);
// The driver that comes after `after` in the slot's round, for passing over one that cannot be
// shown. The round has at most kMaxPads + 2 drivers.
SlotDriver NextDriver(int slot, const SlotDriver& after);
// Where a person who leaves the slot on the pad's B goes: the keyboard (slots 1 and 2) or the
// computer (slots 3 to 8).
SlotDriver DriverAfterLeaving(int slot);
// The lowest slot no person drives, which a pad's A joins; 0 when people drive all eight.
int SlotToJoin();
// The menu picture's file in pics/ for a slot with this driver.
std::string SlotPicture(int slot, const SlotDriver& driver);
// The pad pictures' files, pad1.bmp to pad8.bmp.
std::string PadPicture(int pad);

}  // namespace veltrach
