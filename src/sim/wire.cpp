#include "sim/wire.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace veltrach {

namespace {

// No position or speed of a battle comes near this; anything beyond it was not made by one.
constexpr float kFarthest = 1.0e6F;

bool Sane(float v) {
  return std::isfinite(v) && std::fabs(v) <= kFarthest;
}

template <typename T>
bool Within(const T& value, long low, long high) {
  return value >= low && value <= high;
}

// Every member of a value, in one order, for writing and for reading.
template <typename Value, typename Each>
void Members(Value& b, Each&& each) {
  each(b.armoursetting);
  each(b.reloadtime);
  each(b.maxshells);
  each(b.gamestarted);
  each(b.outcome);
  each(b.survivor);
  each(b.fault);
  each(b.frame);
  each(b.playertype);
  each(b.heading);
  each(b.tankx);
  each(b.tanky);
  each(b.lastx);
  each(b.lasty);
  each(b.speed);
  each(b.knockback);
  each(b.armour);
  each(b.loaded);
  each(b.target);
  each(b.keyleft);
  each(b.keyright);
  each(b.keyforward);
  each(b.keyreverse);
  each(b.keyfire);
  each(b.padnumber);
  each(b.padheld);
  each(b.shellheading);
  each(b.shellspeed);
  each(b.shellx);
  each(b.shelly);
  each(b.shellowner);
  each(b.rng.state);
  each(b.rng.queue);
  each(b.rng.queued);
  each(b.rng.next);
  for (auto* t : {&b.timers.turn, &b.timers.start, &b.timers.target}) {
    each(t->due);
    each(t->interval);
    each(t->enabled);
  }
  for (auto& t : b.timers.reload) {
    each(t.due);
    each(t.interval);
    each(t.enabled);
  }
}

template <typename T>
struct IsArray : std::false_type {};
template <typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

}  // namespace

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
  if (s.rng.queued > Rng::kQueue || s.rng.next >= Rng::kQueue) return "its generator is unknown";
  if (!std::isfinite(s.clock)) return "its clock reading is not a number";
  return nullptr;
}

std::string PackValue(const BattleState& b) {
  tk::ByteWriter w;
  Members(b, [&](const auto& member) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (IsArray<T>::value) {
      for (const auto& v : member) w.Put(v);
    } else {
      w.Put(member);
    }
  });
  uLongf packed_size = compressBound(static_cast<uLong>(w.out.size()));
  std::string packed(packed_size + 4, '\0');
  const auto raw = static_cast<uint32_t>(w.out.size());
  std::memcpy(packed.data(), &raw, 4);
  if (compress2(reinterpret_cast<Bytef*>(packed.data() + 4), &packed_size,
                reinterpret_cast<const Bytef*>(w.out.data()), static_cast<uLong>(w.out.size()),
                Z_BEST_SPEED) != Z_OK) {
    return {};
  }
  packed.resize(packed_size + 4);
  return packed;
}

bool UnpackValue(const std::string& packed, BattleState& b) {
  // The unpacked size is known exactly: that of a packing of any value.
  static const size_t kRawSize = [] {
    size_t n = 0;
    const BattleState any;
    Members(any, [&](const auto& member) { n += sizeof(member); });
    return n;
  }();
  uint32_t raw_size = 0;
  if (packed.size() < 4) return false;
  std::memcpy(&raw_size, packed.data(), 4);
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
  BattleState read;
  bool ok = true;
  Members(read, [&](auto& member) {
    using T = std::decay_t<decltype(member)>;
    if constexpr (IsArray<T>::value) {
      for (auto& v : member) ok = ok && r.Get(v);
    } else {
      ok = ok && r.Get(member);
    }
  });
  if (!ok || r.left() != 0 || !PlayableValue(read)) return false;
  b = read;
  return true;
}

bool PlayableValue(const BattleState& b) {
  if (!Within(b.maxshells, 0, kMaxShells) || b.gamestarted > 1) return false;
  if (static_cast<uint8_t>(b.outcome) > static_cast<uint8_t>(Outcome::Fault)) return false;
  if (b.survivor > kSlots || b.fault > static_cast<uint8_t>(Fault::FrameCount)) return false;
  for (size_t s = 0; s <= kSlots; ++s) {
    if (!Within(b.playertype[s], kNobody, kPerson) || !Within(b.heading[s], 0, kHeadings) ||
        !Within(b.target[s], 0, kSlots) || !Within(b.padnumber[s], 0, kSlots) ||
        b.padheld[s] > kAllRequests) {
      return false;
    }
    for (float v : {b.tankx[s], b.tanky[s], b.lastx[s], b.lasty[s], b.speed[s], b.knockback[s]}) {
      if (!Sane(v)) return false;
    }
    for (uint8_t flag : {b.loaded[s], b.keyleft[s], b.keyright[s], b.keyforward[s], b.keyreverse[s],
                         b.keyfire[s]}) {
      if (flag > 1) return false;
    }
  }
  for (size_t i = 0; i < kShellPool; ++i) {
    if (!Within(b.shellheading[i], 0, kHeadings) || !Within(b.shellowner[i], 0, kSlots) ||
        !Sane(b.shellx[i]) || !Sane(b.shelly[i])) {
      return false;
    }
  }
  if (b.rng.queued > Rng::kQueue || b.rng.next >= Rng::kQueue) return false;
  // Timers far from any battle's time could overflow the arithmetic that moves them on.
  constexpr int64_t kLatest = int64_t{1} << 50;
  auto timer_ok = [&](const RuleTimer& t) {
    return t.due >= 0 && t.due <= kLatest && Within(t.interval, 0, 32767) && t.enabled <= 1;
  };
  if (!timer_ok(b.timers.turn) || !timer_ok(b.timers.start) || !timer_ok(b.timers.target)) {
    return false;
  }
  for (const RuleTimer& t : b.timers.reload) {
    if (!timer_ok(t)) return false;
  }
  return true;
}

}  // namespace veltrach
