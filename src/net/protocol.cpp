/*
 * Turns messages into byte strings and back. Encode writes the type, the session, the battle tag
 * for the message types that OfABattle names, and then each type's fields. Decode reads the same
 * fields in the same order, checks each one's range as it goes, and on any failure returns nothing
 * with a reason in `why`. Sealed frames and per-slot masks are written as a first value and then
 * only the changes, using the PutSealed/GetSealed and PutMasks/GetMasks pairs. Optional trailing
 * fields are flagged in the top bit of a count byte that comes earlier.
 */
#include "net/protocol.h"

#include <bit>

#include "sim/input.h"
#include "sim/wire.h"
#include "toolkit/bytes.h"
#include "toolkit/net.h"

namespace veltrach::net {

namespace {

// A packed value is about 3 KB; anything near this is not one.
constexpr uint32_t kMaxSnapshotBytes = 64 << 10;
// A snapshot's message is its value and a few bytes more, and the transports carry no longer one.
static_assert(kMaxSnapshotBytes + 1024 <= tk::kMaxMessageBytes);
// Encode cuts texts to these lengths and Decode refuses any longer text, so an overlong version or
// reason still makes a message that decodes.
constexpr size_t kMaxVersionText = 32;
constexpr size_t kMaxReasonText = 200;

// True when the mask sets no bit outside kAllRequests.
bool Mask(uint8_t m) {
  return (m & ~kAllRequests) == 0;
}

bool Slot(uint8_t s) {
  return s >= 1 && s <= kSlots;
}

// Sealed frames go as the first in full and then only what changed from each to the next: most
// frames are the same as the one before.
void PutSealed(tk::ByteWriter& w, const std::vector<SealedFrame>& frames) {
  // The count goes in a single byte, and GetSealed refuses any count above kMaxFramesPerMessage.
  w.Put(static_cast<uint8_t>(frames.size()));
  if (frames.empty()) return;
  for (size_t s = 1; s <= kSlots; ++s) w.Put(frames[0].masks[s]);
  w.Put(frames[0].cleared);
  std::vector<uint8_t> changes;  // (frame offset, slot | cleared bit, mask)
  for (size_t f = 1; f < frames.size(); ++f) {
    for (size_t s = 1; s <= kSlots; ++s) {
      // A slot gets a triple when its mask differs from the frame before or its cleared bit is
      // set; for example, if slot 2 goes from 3 to 5 in frame 1, the triple is (1, 2, 5), and the
      // same change with slot 2 cleared gives (1, 0x82, 5).
      const bool cleared = (frames[f].cleared >> (s - 1) & 1) != 0;
      if (frames[f].masks[s] == frames[f - 1].masks[s] && !cleared) continue;
      changes.push_back(static_cast<uint8_t>(f));
      changes.push_back(static_cast<uint8_t>(s | (cleared ? 0x80 : 0)));
      changes.push_back(frames[f].masks[s]);
    }
  }
  // The number of triples, not of bytes.
  w.Put(static_cast<uint16_t>(changes.size() / 3));
  for (uint8_t b : changes) w.Put(b);
}

bool GetSealed(tk::ByteReader& r, std::vector<SealedFrame>& frames) {
  uint8_t count = 0;
  if (!r.Get(count) || count > kMaxFramesPerMessage) return false;
  frames.assign(count, SealedFrame{});
  if (count == 0) return true;
  for (size_t s = 1; s <= kSlots; ++s) {
    if (!r.Get(frames[0].masks[s]) || !Mask(frames[0].masks[s])) return false;
  }
  if (!r.Get(frames[0].cleared)) return false;
  uint16_t changes = 0;
  // Each slot changes at most once a frame, so more than count * kSlots changes cannot come from
  // PutSealed.
  if (!r.Get(changes) || changes > count * kSlots) return false;
  std::vector<std::array<uint8_t, 3>> list(changes);
  for (auto& c : list) {
    if (!r.Get(c[0]) || !r.Get(c[1]) || !r.Get(c[2])) return false;
    // Offset 0 is refused because frame 0 was written in full.
    if (c[0] == 0 || c[0] >= count || !Slot(c[1] & 0x7F) || !Mask(c[2])) return false;
  }
  size_t next = 0;
  for (size_t f = 1; f < count; ++f) {
    // Each frame starts from the one before, and its cleared bits start at zero, so only cleared
    // bits named in a triple are set.
    frames[f].masks = frames[f - 1].masks;
    uint8_t last_slot = 0;
    for (; next < list.size() && list[next][0] == f; ++next) {
      const uint8_t slot = list[next][1] & 0x7F;
      // PutSealed walks the slots in rising order, so a repeated or falling slot within a frame is
      // refused. A triple whose frame is out of order is never reached by this loop, and the final
      // check then fails.
      if (slot <= last_slot) return false;  // each slot once a frame, in order
      last_slot = slot;
      frames[f].masks[slot] = list[next][2];
      if ((list[next][1] & 0x80) != 0) frames[f].cleared |= static_cast<uint8_t>(1 << (slot - 1));
    }
  }
  return next == list.size();  // changes in frame order, none for a frame past the last
}

// The top bit of the count of an Input's frames says a digest follows them: most messages carry
// none, and a byte a message counts on a slow link.
constexpr uint8_t kDigestFollows = 0x80;
// Likewise the top bit of the count of a Frames message's relays says the battle's end follows.
constexpr uint8_t kEndFollows = 0x80;

// A machine's masks for some frames go per slot as the first and then its changes.
void PutMasks(tk::ByteWriter& w, const Input& in) {
  const int slots = std::popcount(in.slots);
  // The frame count shares its byte with the digest flag, and GetMasks strips the flag before
  // checking the count against kMaxFramesPerMessage.
  w.Put(static_cast<uint8_t>(in.masks.size() | (in.digest_frame != 0 ? kDigestFollows : 0)));
  // Index k follows the set bits of in.slots in rising order, matching how InputMessage fills each
  // frame's vector. With no masks, only the count byte is written.
  for (int k = 0; k < slots && !in.masks.empty(); ++k) {
    const auto at = static_cast<size_t>(k);
    w.Put(in.masks[0][at]);
    std::vector<uint8_t> changes;
    for (size_t f = 1; f < in.masks.size(); ++f) {
      if (in.masks[f][at] == in.masks[f - 1][at]) continue;
      // For example, one slot's masks 1, 1, 4, 4 are written as first 1 and one change (2, 4).
      changes.push_back(static_cast<uint8_t>(f));
      changes.push_back(in.masks[f][at]);
    }
    w.Put(static_cast<uint8_t>(changes.size() / 2));
    for (uint8_t b : changes) w.Put(b);
  }
}

bool GetMasks(tk::ByteReader& r, Input& in, bool& digest) {
  uint8_t count = 0;
  if (!r.Get(count)) return false;
  digest = (count & kDigestFollows) != 0;
  count = static_cast<uint8_t>(count & ~kDigestFollows);
  if (count > kMaxFramesPerMessage) return false;
  const auto slots = static_cast<size_t>(std::popcount(in.slots));
  in.masks.assign(count, std::vector<uint8_t>(slots, 0));
  for (size_t k = 0; k < slots && count > 0; ++k) {
    uint8_t first = 0, changes = 0;
    // At most count - 1 frames follow the first, so that many changes is the ceiling.
    if (!r.Get(first) || !Mask(first) || !r.Get(changes) || changes >= count) return false;
    in.masks[0][k] = first;
    uint8_t last = 0;
    // 0xFF marks a frame whose mask this slot did not change.
    std::vector<uint8_t> at(count, 0xFF);
    for (uint8_t c = 0; c < changes; ++c) {
      uint8_t frame = 0, mask = 0;
      // Change offsets must rise strictly and stay within 1 to count - 1.
      if (!r.Get(frame) || !r.Get(mask) || frame <= last || frame >= count || !Mask(mask)) {
        return false;
      }
      last = frame;
      at[frame] = mask;
    }
    // A frame with no change takes the mask of the frame before.
    for (size_t f = 1; f < count; ++f) in.masks[f][k] = at[f] != 0xFF ? at[f] : in.masks[f - 1][k];
  }
  return true;
}

}  // namespace

// Encode and Decode both read the battle tag only for these types, so the two must agree on this
// list.
bool OfABattle(Type type) {
  switch (type) {
    case Type::Start:
    case Type::Input:
    case Type::Frames:
    case Type::Desync:
    case Type::Snapshot:
      return true;
    default:
      return false;
  }
}

// The limits are inclusive: 100 ms is Good, 101 is Fair, and 251 is Poor.
Mark MarkFor(uint32_t round_trip_ms) {
  if (round_trip_ms <= 100) return Mark::Good;
  if (round_trip_ms <= 250) return Mark::Fair;
  return Mark::Poor;
}

std::string Encode(const Message& m) {
  tk::ByteWriter w;
  w.Put(m.type);
  w.Put(m.session);
  if (OfABattle(m.type)) w.Put(m.battle);
  switch (m.type) {
    case Type::Hello:
      w.Put(kHelloMagic);
      w.Put(m.hello.protocol);
      w.PutShortText(m.hello.game_version.substr(0, kMaxVersionText));
      w.Put(m.hello.rules);
      w.Put(m.hello.token);
      break;
    case Type::Welcome:
      w.Put(m.welcome.machine);
      w.Put(m.welcome.token);
      break;
    case Type::Refuse:
      w.PutShortText(m.refuse.reason.substr(0, kMaxReasonText));
      break;
    case Type::Lobby:
      w.Put(m.lobby.revision);
      w.Put(m.lobby.armoursetting);
      w.Put(m.lobby.reloadtime);
      // Slots are numbered from 1, so index 0 of the per-slot array is not sent.
      for (size_t s = 1; s <= kSlots; ++s) w.Put(m.lobby.drivers[s]);
      for (Mark mark : m.lobby.marks) w.Put(mark);
      break;
    case Type::Take:
      w.Put(m.take.slot);
      w.Put(static_cast<uint8_t>(m.take.take ? 1 : 0));
      break;
    case Type::Start:
      PutStart(w, m.start.start);
      for (size_t s = 1; s <= kSlots; ++s) w.Put(m.start.drivers[s]);
      w.Put(m.start.first_frame);
      w.Put(m.start.number);
      break;
    case Type::Input:
      w.Put(m.input.sealed_ack);
      w.Put(m.input.clock_micros);
      // The first frame of the masks is never far past the last sealed one: its distance fits
      // a byte.
      w.Put(static_cast<uint8_t>(m.input.masks.empty() ? 0 : m.input.first - m.input.sealed_ack));
      w.Put(m.input.slots);
      PutMasks(w, m.input);
      // Written only when PutMasks set kDigestFollows in the count byte, which tells Decode to
      // read it.
      if (m.input.digest_frame != 0) {
        w.Put(m.input.digest_frame);
        w.Put(m.input.digest);
      }
      break;
    case Type::Frames:
      w.Put(m.frames.first);
      PutSealed(w, m.frames.sealed);
      // The relay count carries kEndFollows in its top bit, which tells Decode whether the end
      // frame and digest follow.
      w.Put(static_cast<uint8_t>(m.frames.relays.size() |
                                 (m.frames.end_frame != 0 ? kEndFollows : 0)));
      for (const Relay& relay : m.frames.relays) {
        w.Put(relay.frame);
        w.Put(relay.slot);
        w.Put(relay.mask);
      }
      w.Put(m.frames.host_frame);
      w.Put(m.frames.host_frame_micros);
      w.Put(m.frames.echo_micros);
      w.Put(m.frames.held_micros);
      if (m.frames.end_frame != 0) {
        w.Put(m.frames.end_frame);
        w.Put(m.frames.end_digest);
      }
      break;
    case Type::Desync:
      w.Put(m.desync.frame);
      w.Put(m.desync.machine);
      break;
    case Type::Snapshot:
      w.Put(m.snapshot.frame);
      // The last sealed frame goes as a one-frame list through the same coding, and Decode
      // requires exactly one.
      PutSealed(w, {m.snapshot.last});
      // The value goes with a length prefix and then its raw bytes.
      w.Put(static_cast<uint32_t>(m.snapshot.value.size()));
      w.out += m.snapshot.value;
      break;
    case Type::Bye:
    case Type::Alive:
      break;
  }
  return w.out;
}

// `why` is set only on failure.
std::optional<Message> Decode(const std::string& bytes, std::string& why) {
  tk::ByteReader r(bytes);
  Message m;
  uint8_t type = 0;
  if (!r.Get(type) || !r.Get(m.session)) {
    why = "shorter than any message";
    return std::nullopt;
  }
  // Only type bytes numbered from Hello through Alive are accepted.
  if (type < static_cast<uint8_t>(Type::Hello) || type > static_cast<uint8_t>(Type::Alive)) {
    why = "of no known type";
    return std::nullopt;
  }
  m.type = static_cast<Type>(type);
  if (OfABattle(m.type) && !r.Get(m.battle)) {
    why = "not well formed";
    return std::nullopt;
  }
  bool ok = true;
  switch (m.type) {
    case Type::Hello: {
      uint32_t magic = 0;
      // The magic is checked before the protocol version, so bytes that are no Hello at all are
      // refused as malformed.
      ok = r.Get(magic) && magic == kHelloMagic && r.Get(m.hello.protocol);
      if (ok && m.hello.protocol != kProtocolVersion) {
        // Another version's: what it says of itself is all that is read, so that the host can
        // name both versions; whatever its Hello says beyond that is not ours to read.
        std::string version;
        if (r.GetShortText(version) && version.size() <= kMaxVersionText) {
          m.hello.game_version = version;
          if (!r.Get(m.hello.rules)) m.hello.rules = 0;
        }
        return m;
      }
      ok = ok && r.GetShortText(m.hello.game_version) &&
           m.hello.game_version.size() <= kMaxVersionText && r.Get(m.hello.rules) &&
           r.Get(m.hello.token);
      break;
    }
    case Type::Welcome:
      ok = r.Get(m.welcome.machine) && m.welcome.machine < kMaxMachines && r.Get(m.welcome.token);
      break;
    case Type::Refuse:
      ok = r.GetShortText(m.refuse.reason) && m.refuse.reason.size() <= kMaxReasonText;
      break;
    case Type::Lobby: {
      ok = r.Get(m.lobby.revision) && r.Get(m.lobby.armoursetting) && r.Get(m.lobby.reloadtime) &&
           m.lobby.armoursetting >= 1 && m.lobby.reloadtime >= 1;
      for (size_t s = 1; s <= kSlots && ok; ++s) {
        ok = r.Get(m.lobby.drivers[s]) && m.lobby.drivers[s] < kPersonOf + kMaxMachines;
      }
      for (Mark& mark : m.lobby.marks) {
        ok = ok && r.Get(mark) && static_cast<uint8_t>(mark) <= static_cast<uint8_t>(Mark::Poor);
      }
      break;
    }
    case Type::Take: {
      uint8_t take = 0;
      // The take byte must be exactly 0 or 1.
      ok = r.Get(m.take.slot) && Slot(m.take.slot) && r.Get(take) && take <= 1;
      m.take.take = take == 1;
      break;
    }
    case Type::Start:
      ok = GetStart(r, m.start.start) && BadStart(m.start.start) == nullptr;
      for (size_t s = 1; s <= kSlots && ok; ++s) {
        ok = r.Get(m.start.drivers[s]) && m.start.drivers[s] < kPersonOf + kMaxMachines;
      }
      ok = ok && r.Get(m.start.first_frame) && m.start.first_frame >= 1 && r.Get(m.start.number) &&
           m.start.number >= 1 && BattleTag(m.start.number) == m.battle;
      break;
    case Type::Input: {
      bool digest = false;
      uint8_t after = 0;
      ok = r.Get(m.input.sealed_ack) && r.Get(m.input.clock_micros) && r.Get(after) &&
           r.Get(m.input.slots) && GetMasks(r, m.input, digest) &&
           (!digest ||
            (r.Get(m.input.digest_frame) && m.input.digest_frame != 0 && r.Get(m.input.digest))) &&
           (m.input.masks.empty() || after >= 1);
      // With no masks, `after` is 0, and first equals sealed_ack.
      m.input.first = m.input.sealed_ack + after;
      break;
    }
    case Type::Frames: {
      uint8_t relays = 0;
      ok = r.Get(m.frames.first) && GetSealed(r, m.frames.sealed) && r.Get(relays);
      const bool end = (relays & kEndFollows) != 0;
      relays = static_cast<uint8_t>(relays & ~kEndFollows);
      // The relay limit is checked on the count after the end flag is taken off.
      ok = ok && relays <= kMaxRelays;
      m.frames.relays.resize(relays);
      for (Relay& relay : m.frames.relays) {
        ok = ok && r.Get(relay.frame) && r.Get(relay.slot) && Slot(relay.slot) &&
             r.Get(relay.mask) && Mask(relay.mask);
      }
      ok = ok && r.Get(m.frames.host_frame) && r.Get(m.frames.host_frame_micros) &&
           r.Get(m.frames.echo_micros) && r.Get(m.frames.held_micros) &&
           (!end ||
            (r.Get(m.frames.end_frame) && m.frames.end_frame != 0 && r.Get(m.frames.end_digest)));
      break;
    }
    case Type::Desync:
      ok = r.Get(m.desync.frame) && r.Get(m.desync.machine) && m.desync.machine < kMaxMachines;
      break;
    case Type::Snapshot: {
      std::vector<SealedFrame> last;
      uint32_t size = 0;
      ok = r.Get(m.snapshot.frame) && GetSealed(r, last) && last.size() == 1 && r.Get(size) &&
           size <= kMaxSnapshotBytes && r.GetBytes(size, m.snapshot.value);
      if (ok) m.snapshot.last = last[0];
      break;
    }
    case Type::Bye:
    case Type::Alive:
      break;
  }
  if (!ok) {
    why = "not well formed";
    return std::nullopt;
  }
  // A message with bytes left over is refused, so every byte must belong to some field.
  if (r.left() != 0) {
    why = "longer than its content";
    return std::nullopt;
  }
  return m;
}

}  // namespace veltrach::net
