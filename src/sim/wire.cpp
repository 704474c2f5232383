/*
 * Serializes a battle's start field by field and its whole value member by member, the value
 * deflated by zlib behind a 4-byte raw size. The readers only parse. BadStart and UnplayableMember
 * then judge what was read: the first by fixed checks, the second by each member's own low and
 * high bounds. UnpackValue applies that second check before copying anything to the caller.
 */
#include "sim/wire.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "sim/members.h"

namespace veltrach {

namespace {

// NaN fails both comparisons, so a coordinate that is not a number is refused, along with any
// beyond kFarthest either way.
bool Sane(float v) {
  return v >= -kFarthest && v <= kFarthest;
}

template <typename T>
bool Within(const T& value, long low, long high) {
  return value >= low && value <= high;
}

// Compared in the member's own type: a 64-bit bound never passes through a narrower one.
template <typename T>
bool InRange(const T& value, const T& low, const T& high) {
  return value >= low && value <= high;
}

}  // namespace

// Slot 0 is never written, since slots run from 1 to kSlots; GetStart must read these fields in
// exactly this order and width.
void PutStart(tk::ByteWriter& w, const BattleStart& s) {
  w.Put(s.armoursetting);
  w.Put(s.reloadtime);
  w.Put(s.maxshells);
  for (size_t slot = 1; slot <= kSlots; ++slot) {
    w.Put(s.playertype[slot]);
    w.Put(s.padnumber[slot]);
    w.Put(s.lastx[slot]);
    w.Put(s.lasty[slot]);
    w.Put(s.target[slot]);
    w.Put(s.keyleft[slot]);
    w.Put(s.keyright[slot]);
  }
  w.Put(s.rng.state);
  w.Put(s.rng.queued);
  w.Put(s.rng.next);
  for (float q : s.rng.queue) w.Put(q);
  w.Put(s.clock);
}

// Reading stops at the first field the bytes run out for, through the chained ok; fields read
// before that stay in `s`, so a false result leaves it partly filled.
bool GetStart(tk::ByteReader& r, BattleStart& s) {
  bool ok = r.Get(s.armoursetting) && r.Get(s.reloadtime) && r.Get(s.maxshells);
  for (size_t slot = 1; slot <= kSlots && ok; ++slot) {
    ok = r.Get(s.playertype[slot]) && r.Get(s.padnumber[slot]) && r.Get(s.lastx[slot]) &&
         r.Get(s.lasty[slot]) && r.Get(s.target[slot]) && r.Get(s.keyleft[slot]) &&
         r.Get(s.keyright[slot]);
  }
  ok = ok && r.Get(s.rng.state) && r.Get(s.rng.queued) && r.Get(s.rng.next);
  for (float& q : s.rng.queue) ok = ok && r.Get(q);
  return ok && r.Get(s.clock);
}

// The rules trust a start as they trust the menu, so it must be one the game could have made.
const char* BadStart(const BattleStart& s) {
  if (s.armoursetting < 1 || s.reloadtime < 1) return "its settings are out of range";
  if (s.maxshells < 0 || s.maxshells >= kShellPool) return "its shell pool is out of range";
  int tanks = 0;
  for (size_t slot = 1; slot <= kSlots; ++slot) {
    if (!Within(s.playertype[slot], kNobody, kPerson)) return "a slot is unknown";
    if (!Within(s.padnumber[slot], 0, kSlots)) return "a pad number is unknown";
    if (s.keyleft[slot] > 1 || s.keyright[slot] > 1) return "a request is not 0 or 1";
    if (!Within(s.target[slot], 0, kSlots)) return "a target is not a slot";
    if (!Sane(s.lastx[slot]) || !Sane(s.lasty[slot])) return "a position is not one";
    if (s.playertype[slot] != kNobody) ++tanks;
  }
  if (tanks < 2) return "it has fewer than two tanks";
  // queued may be as large as kQueue, but next must be below it.
  if (s.rng.queued > Rng::kQueue || s.rng.next >= Rng::kQueue) return "its generator is unknown";
  if (!std::isfinite(s.clock)) return "its clock reading is not a number";
  return nullptr;
}

std::string PackValue(const BattleState& b) {
  tk::ByteWriter w;
  EachMember(b, [&](const auto&, const char*, const auto& member) {
    if constexpr (kIsArray<std::decay_t<decltype(member)>>) {
      for (const auto& v : member) w.Put(v);
    } else {
      w.Put(member);
    }
  });
  // compressBound is deflate's worst case for this input, and four more bytes hold the raw size in
  // front; compress2 overwrites packed_size with the size it produced, which trims the string
  // below.
  uLongf packed_size = compressBound(static_cast<uLong>(w.out.size()));
  std::string packed(packed_size + 4, '\0');
  const auto raw = static_cast<uint32_t>(w.out.size());
  std::memcpy(packed.data(), &raw, 4);
  if (compress2(reinterpret_cast<Bytef*>(packed.data() + 4), &packed_size,
                reinterpret_cast<const Bytef*>(w.out.data()), static_cast<uLong>(w.out.size()),
                Z_BEST_SPEED) != Z_OK) {
    // A failed compression yields an empty string, which no successful packing can be, since that
    // always carries the 4-byte prefix.
    return {};
  }
  packed.resize(packed_size + 4);
  return packed;
}

bool UnpackValue(const std::string& packed, BattleState& b, std::string& why) {
  // The unpacked size is known exactly: that of a packing of any value.
  static const size_t kRawSize = [] {
    size_t n = 0;
    const BattleState any;
    EachMember(any, [&](const auto&, const char*, const auto& member) { n += sizeof(member); });
    return n;
  }();
  // Set first so each early false below carries it; it is cleared only on success.
  why = "not a packed battle";
  uint32_t raw_size = 0;
  if (packed.size() < 4) return false;
  std::memcpy(&raw_size, packed.data(), 4);
  // The output buffer is sized from kRawSize, never from the incoming prefix, so any other claimed
  // size is refused before decompressing.
  if (raw_size != kRawSize) return false;
  std::string raw(kRawSize, '\0');
  uLongf unpacked = kRawSize;
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &unpacked,
                 reinterpret_cast<const Bytef*>(packed.data() + 4),
                 static_cast<uLong>(packed.size() - 4)) != Z_OK ||
      unpacked != kRawSize) {
    return false;
  }
  tk::ByteReader r(raw);
  // Parsed into a fresh value, so `b` is left untouched whenever false is returned.
  BattleState read;
  bool ok = true;
  EachMember(read, [&](const auto&, const char*, auto& member) {
    if constexpr (kIsArray<std::decay_t<decltype(member)>>) {
      for (auto& v : member) ok = ok && r.Get(v);
    } else {
      ok = ok && r.Get(member);
    }
  });
  if (!ok || r.left() != 0) return false;
  const std::string bad = UnplayableMember(read);
  if (!bad.empty()) {
    why = "its " + bad + " holds what no battle could";
    return false;
  }
  why.clear();
  b = read;
  return true;
}

bool UnpackValue(const std::string& packed, BattleState& b) {
  std::string why;
  return UnpackValue(packed, b, why);
}

// Once a member is found bad, the callback returns at once for the rest, so the first in
// EachMember's order is reported; a member with a non-empty part is named part.name, as in
// reload.due.
std::string UnplayableMember(const BattleState& b) {
  std::string bad;
  EachMember(b, [&](const auto& field, const char* part, const auto& member) {
    if (!bad.empty()) return;
    bool within = true;
    if constexpr (kIsArray<std::decay_t<decltype(member)>>) {
      for (const auto& v : member) within = within && InRange(v, field.low, field.high);
    } else {
      within = InRange(member, field.low, field.high);
    }
    if (!within) bad = *part == '\0' ? field.name : std::string(part) + "." + field.name;
  });
  return bad;
}

bool PlayableValue(const BattleState& b) {
  return UnplayableMember(b).empty();
}

}  // namespace veltrach
