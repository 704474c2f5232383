#include "battle/replay.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "sim/digest.h"
#include "sim/step.h"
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

// ---- Bytes --------------------------------------------------------------------------------

class Writer {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
  }
  void Varint(uint64_t value) {
    while (value >= 0x80) {
      out.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out.push_back(static_cast<char>(value));
  }
  std::string out;
};

class Reader {
 public:
  Reader(const std::string& data, size_t pos = 0, size_t end = std::string::npos)
      : data_(data), pos_(pos), end_(std::min(end, data.size())) {}
  template <typename T>
  bool Get(T& value) {
    if (end_ - pos_ < sizeof(T)) return false;
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, data_.data() + pos_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool Varint(uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t byte = 0;
      if (!Get(byte)) return false;
      value |= uint64_t{byte & 0x7FU} << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  size_t pos() const { return pos_; }
  size_t left() const { return end_ - pos_; }

 private:
  const std::string& data_;
  size_t pos_;
  size_t end_;
};

void PutItem(Writer& w, const InputItem& item) {
  w.Put(static_cast<uint8_t>(static_cast<uint8_t>(item.kind) << 4 | item.slot));
  if (item.kind == InputKind::Requests) {
    w.Put(item.press);
    w.Put(item.release);
  } else if (item.kind == InputKind::TargetTick) {
    w.Put(item.clock);
  }
}

bool GetItem(Reader& r, InputItem& item) {
  uint8_t head = 0;
  if (!r.Get(head) || (head >> 4) > static_cast<uint8_t>(InputKind::ReloadTick)) return false;
  item = InputItem{};
  item.kind = static_cast<InputKind>(head >> 4);
  item.slot = head & 0x0F;
  if (item.kind == InputKind::Requests && !(r.Get(item.press) && r.Get(item.release))) {
    return false;
  }
  if (item.kind == InputKind::TargetTick && !r.Get(item.clock)) return false;
  // A tick that names no slot is written with slot 0 and must be read so.
  const bool slotted = item.kind == InputKind::Requests || item.kind == InputKind::Clear ||
                       item.kind == InputKind::ReloadTick;
  return ValidInput(item) && (slotted || item.slot == 0);
}

void PutFrame(std::string& inputs, std::span<const InputItem> items) {
  Writer w;
  w.Varint(items.size());
  for (const InputItem& item : items) PutItem(w, item);
  inputs += w.out;
}

void PutStart(Writer& w, const ReplayStart& s) {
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

bool GetStart(Reader& r, ReplayStart& s) {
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

// The set-up must be one the game could have made: the rules trust it as they trust the menu.
const char* BadStart(const ReplayStart& s) {
  if (s.armoursetting < 1 || s.reloadtime < 1) return "its settings are out of range";
  if (s.maxshells < 0 || s.maxshells >= kShellPool) return "its shell pool is out of range";
  int tanks = 0;
  for (size_t slot = 1; slot <= kSlots; ++slot) {
    if (s.playertype[slot] < kNobody || s.playertype[slot] > kPerson) return "a slot is unknown";
    if (s.padnumber[slot] < 0 || s.padnumber[slot] > kSlots) return "a pad number is unknown";
    if (s.keyleft[slot] > 1 || s.keyright[slot] > 1) return "a request is not 0 or 1";
    if (s.playertype[slot] != kNobody) ++tanks;
  }
  if (tanks < 2) return "it has fewer than two tanks";
  if (s.rng.queued > Rng::kQueue || s.rng.next >= Rng::kQueue) return "its generator is unknown";
  return nullptr;
}

uint32_t Crc(const std::string& bytes, size_t size) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
}

}  // namespace

// ---- Recording ----------------------------------------------------------------------------

ReplayStart StartOf(const BattleState& b, float clock) {
  ReplayStart s;
  s.armoursetting = b.armoursetting;
  s.reloadtime = b.reloadtime;
  s.maxshells = b.maxshells;
  s.playertype = b.playertype;
  s.padnumber = b.padnumber;
  s.lastx = b.lastx;
  s.lasty = b.lasty;
  s.target = b.target;
  s.keyleft = b.keyleft;
  s.keyright = b.keyright;
  s.rng = b.rng;
  s.clock = clock;
  return s;
}

BattleState StartValue(const ReplayStart& s) {
  BattleState b;
  b.armoursetting = s.armoursetting;
  b.reloadtime = s.reloadtime;
  b.maxshells = s.maxshells;
  b.playertype = s.playertype;
  b.padnumber = s.padnumber;
  b.lastx = s.lastx;
  b.lasty = s.lasty;
  b.target = s.target;
  b.keyleft = s.keyleft;
  b.keyright = s.keyright;
  b.rng = s.rng;
  StartBattle(b, s.clock);
  return b;
}

void Recorder::Begin(const BattleState& b, float clock) {
  replay_ = Replay{};
  replay_.start = StartOf(b, clock);
  replay_.start_digest = Digest(StartValue(replay_.start));
}

void Recorder::Frame(std::span<const InputItem> input) {
  PutFrame(replay_.inputs, input);
  ++replay_.frames;
}

void Recorder::Close(std::span<const InputItem> input) {
  PutFrame(replay_.inputs, input);
  replay_.closing = true;
}

Replay Recorder::Finish(const BattleState& b) {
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
  replay_.digest = Digest(b);
  return replay_;
}

bool ReplayInputs::Next(std::vector<InputItem>& items) {
  items.clear();
  Reader r(data_, pos_);
  uint64_t count = 0;
  if (!r.Varint(count) || count > kMaxItemsPerFrame || count > r.left()) return false;
  for (uint64_t i = 0; i < count; ++i) {
    InputItem item;
    if (!GetItem(r, item)) return false;
    items.push_back(item);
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
  w.Put(static_cast<uint32_t>(replay.inputs.size()));
  w.Put(static_cast<uint32_t>(packed.size()));
  w.out += packed;

  w.Put(replay.end);
  w.Put(replay.survivor);
  w.Put(replay.fault);
  w.Put(replay.digest);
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
  if (bytes.size() < r.pos() + sizeof check) {
    why = "it is cut short";
    return false;
  }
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
  if (packed_size != body.left() - std::min(body.left(), kEndBytes) || body.left() < kEndBytes) {
    why = "its sizes do not match the file";
    return false;
  }
  // Each frame takes at least a byte of input.
  if (uint64_t{replay.frames} + (replay.closing ? 1 : 0) > raw_size) {
    why = "its frames are not well formed";
    return false;
  }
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
  if (replay.closing && frames.Next(items)) ApplyInput(final, items, fx);
  const bool decided = final.outcome == Outcome::Decided;
  const bool faulted = final.outcome == Outcome::Fault;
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

std::string ReplaysFolder() {
  const std::string settings = tk::SettingsFile(tk::kSettingsFileName);
  return settings.substr(0, settings.rfind('/') + 1) + "replays/";
}

void KeepReplay(const Replay& replay) {
  const std::string folder = ReplaysFolder();
  std::string failure;
  if (!tk::CreateFolderFor(folder + "x", failure)) {
    std::cerr << "veltrach: the replay of this battle was not kept: " << failure << '\n';
    return;
  }
  // Names sort by the time they were kept; two battles within a millisecond (tests, mostly)
  // still get a name each, the later one sorting after.
  const std::string stamp = tk::TimestampForName();
  std::string name = stamp;
  const std::vector<std::string> taken = tk::FilesEndingIn(folder, kReplaySuffix);
  for (int n = 1; std::binary_search(taken.begin(), taken.end(), name + kReplaySuffix); ++n) {
    name = stamp + "_" + std::to_string(n);
  }
  const std::string path = folder + name + kReplaySuffix;
  if (!tk::WriteFileAtomically(path, EncodeReplay(replay), 0644, failure)) {
    std::cerr << "veltrach: the replay of this battle was not kept: " << failure << '\n';
    return;
  }
  tk::platform::LogEvent("replay kept: " + path);
  std::vector<std::string> names = tk::FilesEndingIn(folder, kReplaySuffix);
  for (size_t i = 0; i + kReplaysKept < names.size(); ++i) {
    std::remove((folder + names[i]).c_str());
  }
}

std::string LatestReplay() {
  const std::string folder = ReplaysFolder();
  const std::vector<std::string> names = tk::FilesEndingIn(folder, kReplaySuffix);
  return names.empty() ? std::string() : folder + names.back();
}

}  // namespace veltrach
