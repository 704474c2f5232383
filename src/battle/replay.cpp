/*
 * Records a battle's inputs frame by frame, writes them as a checked file, reads such a file back
 * and replays it to confirm the recorded end. A Recorder takes the battle's start and its digest,
 * then each frame's input as one- or two-byte items closed by an end byte; Finish stamps the
 * outcome, survivor, fault and final digest. EncodeReplay writes the magic, the versions, the
 * start, the counts, the zlib-packed inputs, the end and a CRC-32 over everything before it.
 * DecodeReplay checks the magic, the versions and then the CRC before trusting the rest, and walks
 * every frame once. CheckReplay reruns StepBattle from the start, and the folder functions name
 * kept files by time and trim the oldest.
 */
#include "battle/replay.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "net/engine.h"
#include "sim/digest.h"
#include "sim/step.h"
#include "sim/wire.h"
#include "toolkit/bytes.h"
#include "toolkit/files.h"
#include "toolkit/folders.h"
#include "toolkit/platform.h"

namespace veltrach {

namespace {

constexpr char kMagic[8] = {'V', 'L', 'T', 'R', 'R', 'P', 'L', 'Y'};
// A replay file is read whole; an hour of eight people takes a few hundred kilobytes.
constexpr size_t kMaxFileBytes = 16 << 20;
// Unpacked inputs of at most this many bytes: far beyond any battle, far below a gigabyte.
constexpr uint32_t kMaxInputBytes = 64 << 20;
// More items between two frames than a person could ever cause.
constexpr uint64_t kMaxItemsPerFrame = 1 << 16;

using Writer = tk::ByteWriter;
using Reader = tk::ByteReader;

// An item in one or two bytes: the kind in the top three bits, then the slot less one (0 for a
// tick of no slot), then for a request change its five pressed and five released bits. A
// target tick adds its clock reading. Kind 7 ends a frame; with a 1 where the slot goes it
// ends it with a turning tick, the commonest last item.
constexpr uint8_t kEndOfFrame = 7;
constexpr uint8_t kTurnThenEnd = 1;

bool IsRequests(InputKind kind) {
  return kind == InputKind::Requests || kind == InputKind::PadRequests;
}

bool HasSlot(InputKind kind) {
  return IsRequests(kind) || kind == InputKind::Clear || kind == InputKind::ReloadTick;
}

void PutItem(Writer& w, const InputItem& item) {
  const auto kind = static_cast<uint8_t>(item.kind);
  // For example, a Requests item for slot 3 with press 0b10110 and release 1 gives a head of
  // kind<<5 | 2<<2 | 2 (press's low two bits). The second byte is 0b101<<5 | 1 = 161: press's top
  // three bits, then release's five.
  const uint8_t slot = HasSlot(item.kind) ? static_cast<uint8_t>(item.slot - 1) : 0;
  const auto head = static_cast<uint8_t>(kind << 5 | slot << 2);
  if (IsRequests(item.kind)) {
    w.Put(static_cast<uint8_t>(head | (item.press & 3)));
    w.Put(static_cast<uint8_t>((item.press >> 2) << 5 | item.release));
  } else {
    w.Put(head);
    if (item.kind == InputKind::TargetTick) w.Put(item.clock);
  }
}

enum class Read { Bad, Item, End };

// Reads an item, or a frame's end (with `item` the turning tick that ends it, when one does).
Read GetItem(Reader& r, InputItem& item, bool& turn_ends) {
  uint8_t head = 0;
  if (!r.Get(head)) return Read::Bad;
  const auto kind = static_cast<uint8_t>(head >> 5);
  const auto field = static_cast<uint8_t>(head >> 2 & 7);
  // An end byte must have its low two bits clear and a field of 0 or 1. `item` is set to a
  // TurnTick either way, but callers add it only when turn_ends is true.
  if (kind == kEndOfFrame) {
    item = TickItem(InputKind::TurnTick);
    turn_ends = field == kTurnThenEnd;
    return (head & 3) == 0 && field <= kTurnThenEnd ? Read::End : Read::Bad;
  }
  // Kinds between PadRequests and the end kind 7 are refused.
  if (kind > static_cast<uint8_t>(InputKind::PadRequests)) return Read::Bad;
  item = InputItem{};
  item.kind = static_cast<InputKind>(kind);
  if (HasSlot(item.kind)) {
    item.slot = static_cast<uint8_t>(field + 1);
  } else if (field != 0) {
    return Read::Bad;
  }
  if (IsRequests(item.kind)) {
    uint8_t rest = 0;
    if (!r.Get(rest)) return Read::Bad;
    item.press = static_cast<uint8_t>((head & 3) | (rest >> 5) << 2);
    item.release = rest & kAllRequests;
    return Read::Item;
  }
  // Items other than requests never use the low two bits. A TargetTick reads its clock next, and
  // ValidInput vets the whole item.
  if ((head & 3) != 0) return Read::Bad;
  if (item.kind == InputKind::TargetTick && !r.Get(item.clock)) return Read::Bad;
  return ValidInput(item) ? Read::Item : Read::Bad;
}

void PutFrame(std::string& inputs, std::span<const InputItem> items) {
  Writer w;
  // A closing TurnTick is folded into the end byte: {Clear slot 2, TurnTick} takes two bytes, the
  // Clear's head and an end byte with field 1. Each frame therefore writes at least one byte,
  // which DecodeReplay's frame-count check relies on.
  const bool turn_last = !items.empty() && items.back().kind == InputKind::TurnTick;
  for (const InputItem& item : items.first(items.size() - (turn_last ? 1 : 0))) PutItem(w, item);
  w.Put(static_cast<uint8_t>(kEndOfFrame << 5 | (turn_last ? kTurnThenEnd : 0) << 2));
  inputs += w.out;
}

uint32_t Crc(const std::string& bytes, size_t size) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
}

}  // namespace

// ---- Recording ----------------------------------------------------------------------------

void Recorder::Begin(const BattleState& b, float clock) {
  Begin(StartOf(b, clock));
}

void Recorder::Begin(const BattleStart& start) {
  replay_ = Replay{};
  replay_.start = start;
  // The digest of the rebuilt start value is kept so that CheckReplay can tell whether the start
  // still rebuilds the same.
  replay_.start_digest = Digest(StartValue(replay_.start));
}

void Recorder::Frame(std::span<const InputItem> input) {
  PutFrame(replay_.inputs, input);
  // Only Frame counts frames. Close appends one last input without counting it and marks
  // `closing`, and readers add one frame for it.
  ++replay_.frames;
}

void Recorder::Close(std::span<const InputItem> input) {
  PutFrame(replay_.inputs, input);
  replay_.closing = true;
}

Replay Recorder::Finish(const BattleState& b) {
  // A battle still playing when recorded is kept as left.
  switch (b.outcome) {
    case Outcome::Decided:
      replay_.end = ReplayEnd::Decided;
      break;
    case Outcome::Fault:
      replay_.end = ReplayEnd::Fault;
      break;
    case Outcome::Playing:
      replay_.end = ReplayEnd::Left;
      break;
  }
  replay_.survivor = b.survivor;
  replay_.fault = b.fault;
  // The Replay is returned by value, so the recorder keeps its own copy until the next Begin
  // resets it.
  replay_.digest = Digest(b);
  return replay_;
}

bool ReplayInputs::Next(std::vector<InputItem>& items) {
  items.clear();
  // pos_ moves only once a whole frame has read, so a bad frame leaves it where that frame began.
  Reader r(data_, pos_);
  for (;;) {
    InputItem item;
    bool turn_ends = false;
    const Read read = GetItem(r, item, turn_ends);
    // Once kMaxItemsPerFrame items are held, any further read fails the frame, even a plain end.
    if (read == Read::Bad || items.size() == kMaxItemsPerFrame) return false;
    // A plain end stops without adding anything; an end carrying a turn adds its TurnTick first.
    if (read == Read::End && !turn_ends) break;
    items.push_back(item);
    if (read == Read::End) break;
  }
  pos_ = r.pos();
  return true;
}

// ---- The file -----------------------------------------------------------------------------

std::string EncodeReplay(const Replay& replay) {
  Writer w;
  w.out.append(kMagic, sizeof kMagic);
  w.Put(kReplayFormat);
  w.Put(kRulesVersion);
  PutStart(w, replay.start);
  w.Put(replay.start_digest);
  w.Put(replay.frames);
  w.Put(static_cast<uint8_t>(replay.closing ? 1 : 0));

  uLongf packed_size = compressBound(static_cast<uLong>(replay.inputs.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(replay.inputs.data()),
                static_cast<uLong>(replay.inputs.size()), Z_BEST_COMPRESSION) != Z_OK) {
    packed_size = 0;  // cannot happen with compressBound's room; the reader would refuse it
  }
  packed.resize(packed_size);
  // The unpacked size goes before the packed one, so a reader can allocate exactly and check that
  // unpacking filled it.
  w.Put(static_cast<uint32_t>(replay.inputs.size()));
  w.Put(static_cast<uint32_t>(packed.size()));
  w.out += packed;

  w.Put(replay.end);
  w.Put(replay.survivor);
  w.Put(replay.fault);
  w.Put(replay.digest);
  // The CRC covers every byte written before it, the magic included.
  w.Put(Crc(w.out, w.out.size()));
  return w.out;
}

bool DecodeReplay(const std::string& bytes, Replay& replay, std::string& why) {
  replay = Replay{};
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    why = "it is not a Veltrach replay";
    return false;
  }
  Reader r(bytes, sizeof kMagic);
  uint16_t format = 0, rules = 0;
  if (!r.Get(format) || !r.Get(rules)) {
    why = "it is cut short";
    return false;
  }
  if (format != kReplayFormat) {
    why = "it is in replay format " + std::to_string(format) + ", and this game reads format " +
          std::to_string(kReplayFormat);
    return false;
  }
  if (rules != kRulesVersion) {
    why = "it was played by the rules of version " + std::to_string(rules) +
          ", and this game plays by version " + std::to_string(kRulesVersion);
    return false;
  }
  // Everything after the versions is only trusted once the check over it agrees.
  uint32_t check = 0;
  // There must be room for the four-byte check after the versions.
  if (bytes.size() < r.pos() + sizeof check) {
    why = "it is cut short";
    return false;
  }
  // The check sits in the last four bytes, and every later reader is bounded to stop short of it.
  Reader tail(bytes, bytes.size() - sizeof check);
  tail.Get(check);
  if (Crc(bytes, bytes.size() - sizeof check) != check) {
    why = "it is damaged or cut short (its check does not match)";
    return false;
  }

  Reader body(bytes, r.pos(), bytes.size() - sizeof check);
  uint8_t closing = 0;
  uint32_t raw_size = 0, packed_size = 0;
  if (!GetStart(body, replay.start) || !body.Get(replay.start_digest) || !body.Get(replay.frames) ||
      !body.Get(closing) || !body.Get(raw_size) || !body.Get(packed_size)) {
    why = "it is cut short";
    return false;
  }
  if (const char* bad = BadStart(replay.start)) {
    why = std::string("its set-up is not one the game makes: ") + bad;
    return false;
  }
  if (closing > 1) {
    why = "its frames are not well formed";
    return false;
  }
  replay.closing = closing == 1;
  constexpr size_t kEndBytes = 3 + sizeof replay.digest;
  if (raw_size > kMaxInputBytes) {
    why = "it claims " + std::to_string(raw_size) + " bytes of input, more than a battle makes";
    return false;
  }
  // The packed inputs must exactly fill the bytes between the header and the kEndBytes of end
  // fields. The min keeps the subtraction from wrapping when fewer bytes are left.
  if (packed_size != body.left() - std::min(body.left(), kEndBytes) || body.left() < kEndBytes) {
    why = "its sizes do not match the file";
    return false;
  }
  // Each frame takes at least a byte of input.
  if (uint64_t{replay.frames} + (replay.closing ? 1 : 0) > raw_size) {
    why = "its frames are not well formed";
    return false;
  }
  // raw_size was capped at kMaxInputBytes above, which bounds this allocation.
  replay.inputs.assign(raw_size, '\0');
  uLongf unpacked = raw_size;
  if (uncompress(reinterpret_cast<Bytef*>(replay.inputs.data()), &unpacked,
                 reinterpret_cast<const Bytef*>(bytes.data() + body.pos()), packed_size) != Z_OK ||
      unpacked != raw_size) {
    why = "its inputs cannot be unpacked";
    return false;
  }
  Reader end(bytes, body.pos() + packed_size, bytes.size() - sizeof check);
  uint8_t end_kind = 0;
  if (!end.Get(end_kind) || !end.Get(replay.survivor) || !end.Get(replay.fault) ||
      !end.Get(replay.digest) || end_kind > static_cast<uint8_t>(ReplayEnd::Fault) ||
      replay.survivor > kSlots) {
    why = "its end is not well formed";
    return false;
  }
  replay.end = static_cast<ReplayEnd>(end_kind);

  // Every frame's input must read whole, and nothing may follow the last.
  ReplayInputs frames(replay.inputs);
  std::vector<InputItem> items;
  // Reading every frame here, the closing one included, means a replay that loads can be stepped
  // through without a read failing.
  for (uint64_t f = 0; f < uint64_t{replay.frames} + (replay.closing ? 1 : 0); ++f) {
    if (!frames.Next(items)) {
      why = "its input of frame " + std::to_string(f + 1) + " is not well formed";
      return false;
    }
  }
  if (!frames.AtEnd()) {
    why = "its inputs run on past the last frame";
    return false;
  }
  return true;
}

bool LoadReplay(const std::string& path, Replay& replay, std::string& why) {
  std::string bytes;
  const tk::FileRead read = tk::ReadSmallFile(path, kMaxFileBytes, bytes);
  if (read.status != tk::FileRead::Read) {
    why = "The replay " + path + " cannot be played: it " + read.why + ".";
    return false;
  }
  if (!DecodeReplay(bytes, replay, why)) {
    why = "The replay " + path + " cannot be played: " + why + ".";
    return false;
  }
  return true;
}

bool CheckReplay(const Replay& replay, BattleState& final, std::string& why) {
  // The start is rebuilt from its record and must digest as it did when recorded, before any frame
  // runs.
  final = StartValue(replay.start);
  if (Digest(final) != replay.start_digest) {
    why = "it does not start as it was recorded";
    return false;
  }
  ReplayInputs frames(replay.inputs);
  std::vector<InputItem> items;
  Effects fx;
  for (uint32_t f = 0; f < replay.frames; ++f) {
    if (!frames.Next(items)) {
      why = "its input of frame " + std::to_string(f + 1) + " is not well formed";
      return false;
    }
    StepBattle(final, items, fx);
  }
  // The closing input goes through ApplyInput, not StepBattle, so no frame is stepped for it.
  if (replay.closing && frames.Next(items)) ApplyInput(final, items, fx);
  const bool decided = final.outcome == Outcome::Decided;
  const bool faulted = final.outcome == Outcome::Fault;
  // The end must agree with the record: a decided one with the same survivor, a fault with a
  // fault, and a left battle only with one neither decided nor faulted. The final digest is
  // checked after that.
  const bool same_end =
      (replay.end == ReplayEnd::Decided && decided && final.survivor == replay.survivor) ||
      (replay.end == ReplayEnd::Fault && faulted) ||
      (replay.end == ReplayEnd::Left && !decided && !faulted);
  if (!same_end) {
    why = "it does not come to the result it recorded";
    return false;
  }
  if (Digest(final) != replay.digest) {
    why = "it does not come to the state it recorded";
    return false;
  }
  return true;
}

// ---- The folder ---------------------------------------------------------------------------

namespace {

// Whether a replay's name is one the game gave it: the time it was kept, "YYYYMMDD-HHMMSS-mmm",
// then "_" and a count when it was not the first that millisecond, then the suffix. Only those
// names sort by age; a replay the player named is theirs, neither the latest battle nor the
// oldest to go.
bool IsKeptName(const std::string& name) {
  constexpr std::string_view kStamp = "00000000-000000-000";
  // `end` is where the suffix begins; min keeps it at 0 for names shorter than the suffix.
  const size_t end = name.size() - std::min(name.size(), std::strlen(kReplaySuffix));
  if (end < kStamp.size()) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < kStamp.size(); ++i) {
    // Each '-' in the pattern must be a '-' in the name, and every other place must be a digit.
    if (kStamp[i] == '-' ? name[i] != '-' : !digit(name[i])) return false;
  }
  if (end == kStamp.size()) return true;
  // After the stamp may come only "_" and one or more digits before the suffix, as in
  // "00000000-000000-000_0001".
  return name[kStamp.size()] == '_' && end > kStamp.size() + 1 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kStamp.size()) + 1,
                     name.begin() + static_cast<std::ptrdiff_t>(end), digit);
}

// The replays the game kept in `folder`, oldest first.
std::vector<std::string> KeptReplays(const std::string& folder) {
  std::vector<std::string> names = tk::FilesEndingIn(folder, kReplaySuffix);
  // Names the player gave are dropped, so they are never trimmed and never taken as the latest.
  std::erase_if(names, [](const std::string& name) { return !IsKeptName(name); });
  return names;
}

}  // namespace

std::string ReplaysFolder() {
  const std::string settings = tk::SettingsFile(tk::kSettingsFileName);
  // The folder sits beside the settings file. With no '/' in its path, rfind gives npos, npos + 1
  // wraps to 0, and the folder becomes the relative "replays/".
  return settings.substr(0, settings.rfind('/') + 1) + "replays/";
}

void KeepReplay(const Replay& replay) {
  const std::string folder = ReplaysFolder();
  std::string failure;
  // Failing to make the folder costs only this replay: the reason goes to standard error and
  // nothing else stops.
  if (!tk::CreateFolderFor(folder + "x", failure)) {
    std::cerr << "veltrach: the replay of this battle was not kept: " << failure << '\n';
    return;
  }
  // Names sort by the time they were kept; two battles within a millisecond (tests, mostly)
  // still get a name each, the later one sorting after.
  const std::string stamp = tk::TimestampForName();
  std::string name = stamp;
  const std::vector<std::string> taken = tk::FilesEndingIn(folder, kReplaySuffix);
  // Counts are padded to four digits so that they sort in order; the search assumes `taken` is
  // sorted. For example, if the stamp and stamp_0001 are taken, n reaches 2 and the name becomes
  // stamp_0002.
  for (int n = 1; std::binary_search(taken.begin(), taken.end(), name + kReplaySuffix); ++n) {
    const std::string count = std::to_string(n);
    name = stamp + "_" + std::string(count.size() < 4 ? 4 - count.size() : 0, '0') + count;
  }
  const std::string path = folder + name + kReplaySuffix;
  if (!tk::WriteFileAtomically(path, EncodeReplay(replay), 0644, failure)) {
    std::cerr << "veltrach: the replay of this battle was not kept: " << failure << '\n';
    return;
  }
  tk::platform::LogEvent("replay kept: " + path);
  const std::vector<std::string> names = KeptReplays(folder);
  // Names are removed from the front until kReplaysKept remain; writing i + kReplaysKept avoids an
  // unsigned wrap when fewer exist. For example, if kReplaysKept were 10, 12 names would lose the
  // first two.
  for (size_t i = 0; i + kReplaysKept < names.size(); ++i) {
    std::remove((folder + names[i]).c_str());
  }
}

std::string LatestReplay() {
  const std::string folder = ReplaysFolder();
  const std::vector<std::string> names = KeptReplays(folder);
  // Gives an empty string when no replay the game kept exists.
  return names.empty() ? std::string() : folder + names.back();
}

Replay ReplayOfSealed(const BattleStart& start, const std::vector<net::SealedFrame>& sealed,
                      uint32_t first_frame) {
  Recorder recorder;
  recorder.Begin(start);
  BattleState b = StartValue(start);
  b.frame = first_frame - 1;
  std::vector<InputItem> items;
  Effects fx;
  // Each step's input comes from two neighbouring sealed frames, so n sealed frames give at most n
  // - 1 steps. Recording stops after the step that ends the battle, and a battle that never ends
  // finishes as left.
  for (size_t f = 1; f < sealed.size() && b.outcome == Outcome::Playing; ++f) {
    net::FrameInput(b, sealed[f - 1], sealed[f], items);
    recorder.Frame(items);
    StepBattle(b, items, fx);
  }
  return recorder.Finish(b);
}

}  // namespace veltrach
