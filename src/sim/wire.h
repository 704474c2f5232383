// How what a battle starts from, and a battle's whole value, are written for another copy of the
// game: in a replay file, or sent to a machine that must catch up. Both are read back without
// trusting them: a start or a value the game could never have made is refused.
#pragma once

#include <string>

#include "sim/battle.h"
#include "sim/step.h"
#include "toolkit/bytes.h"

namespace veltrach {

void PutStart(tk::ByteWriter& w, const BattleStart& start);
bool GetStart(tk::ByteReader& r, BattleStart& start);
// What is wrong with a start the game could not have made, or null when nothing is.
const char* BadStart(const BattleStart& start);

// A battle's value, every member (sim/members.h) in its order, packed with deflate. It travels
// only between machines of one version, never into a file.
std::string PackValue(const BattleState& b);
// Reads a packed value; false when the bytes are not one, or it holds what no battle could
// (a heading past 36, a target past the slots, a position that is not a number...), and `why`
// says which.
bool UnpackValue(const std::string& packed, BattleState& b, std::string& why);
bool UnpackValue(const std::string& packed, BattleState& b);

// Whether every member of a value is one the rules can step without reaching outside it.
bool PlayableValue(const BattleState& b);
// The first member of a value that holds what no battle could ("tankx", "reload.due"...), or
// "" when none does.
std::string UnplayableMember(const BattleState& b);

}  // namespace veltrach
