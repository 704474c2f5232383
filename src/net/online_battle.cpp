#include "net/online_battle.h"

#include <algorithm>

#include "net/connection.h"
#include "net/lobby_rules.h"
#include "sim/digest.h"
#include "sim/wire.h"

namespace veltrach::net {

namespace {

// The most frames a machine steps at once to catch up with its schedule.
constexpr int kMostCatchUp = 30;
// A machine further than this behind the sealed frames is sent a snapshot rather than frames.
constexpr uint32_t kSnapshotBehind = 120;
// Traces of recent sealed frames kept for a desync's log.
constexpr size_t kTracesKept = 64;

}  // namespace

OnlineBattle::OnlineBattle(uint32_t number, const Start& start, int machine, uint64_t first_due,
                           SessionStats& stats, LogFn log)
    : machine_(machine),
      my_slots_(SlotsOf(start.drivers, machine)),
      stats_(stats),
      log_(std::move(log)) {
  record_.number = number;
  record_.start = start.start;
  record_.drivers = start.drivers;
  record_.base = start.first_frame - 1;
  const BattleState value = StartValue(record_.start);
  engine_.Begin(value, start.first_frame);
  if (host()) sealer_.Begin(record_.drivers, start.first_frame);
  record_.sealed.assign(1, SealedFrame{});
  record_.digests.assign(1, Digest(value));
  for (MachineInBattle& m : machines_) m.sealed_ack = record_.base;
  began_at_ = first_due;
  next_frame_at_ = first_due;
  // The first frames are stepped before anyone could have asked for anything.
  for (uint32_t f = start.first_frame; f < start.first_frame + kInputDelay; ++f) own_[f] = {};
  own_through_ = start.first_frame + kInputDelay - 1;
}

Message OnlineBattle::Of(Type type) const {
  Message m;
  m.type = type;
  m.battle = BattleTag(record_.number);
  return m;
}

bool OnlineBattle::Decided() const {
  const BattleState& c = engine_.Confirmed();
  if (c.outcome == Outcome::Playing) return false;
  // The host's sealed frames decide; a fault stops the battle wherever it happens. A joiner
  // takes its result only where the host says the battle ended, with the same battle there, so
  // that a machine that went astray is put right rather than shown a result of its own.
  if (host() || c.outcome == Outcome::Fault) return true;
  if (end_frame_ != c.frame || c.frame < record_.base) return false;
  const size_t at = c.frame - record_.base;
  return at < record_.digests.size() && record_.digests[at] == end_digest_;
}

std::vector<Effect> OnlineBattle::TakeSounds() {
  std::vector<Effect> out;
  out.swap(sounds_);
  return out;
}

// ---- Each frame ---------------------------------------------------------------------------

bool OnlineBattle::StepDue(uint64_t now, const PerSlot<uint8_t>& held) {
  int stepped = 0;
  stalled_ = false;
  for (int n = 0; n < kMostCatchUp && !Decided() && now >= next_frame_at_; ++n) {
    const uint32_t before = engine_.CurrentFrame();
    StepOneFrame(held);
    if (engine_.CurrentFrame() == before) {
      if (engine_.Current().outcome != Outcome::Playing) {
        // The battle stepped ahead is decided: there is nothing more to step, but the battle
        // clock goes on, and the host seals by it.
        ++idle_frames_;
        next_frame_at_ += kFrameMicros;
        continue;
      }
      // Stalled: nothing is sealed far enough. The frame stays due and is counted once.
      stalled_ = true;
      if (now - last_stall_at_ >= kFrameMicros) {
        if (stats_.stalls == 0) first_stall_ = before + 1;
        ++stats_.stalls;
        last_stall_at_ = now;
      }
      break;
    }
    idle_frames_ = 0;
    ++stepped;
    // A joiner's frame is stretched or shortened by up to 1 ms to meet the host's.
    next_frame_at_ += host() ? kFrameMicros : clock_.FramePeriod();
  }
  if (Decided()) return false;
  // One message a frame: after the frames stepped now, however many, or a frame's time after
  // the last when none could be stepped.
  const uint64_t since = now - spoke_at_;
  if ((stepped > 0 && since >= kFrameMicros / 2) || since >= kFrameMicros || !spoken_) {
    spoke_at_ = now;
    spoken_ = true;
    return true;
  }
  return false;
}

void OnlineBattle::StepOneFrame(const PerSlot<uint8_t>& held) {
  // This machine's people, for the frame kInputDelay after the next one.
  const uint32_t ahead = engine_.CurrentFrame() + 1 + kInputDelay;
  PerSlot<uint8_t> masks{};
  for (int s = 1; s <= kSlots; ++s) {
    if ((my_slots_ >> (s - 1) & 1) != 0)
      masks[static_cast<size_t>(s)] = held[static_cast<size_t>(s)];
  }
  // Every frame up to it has this machine's requests, those skipped when the battle jumped
  // ahead to frames sealed without them included, so that what it sends is one run of frames.
  for (uint32_t f = std::max(own_through_, engine_.SealedThrough()) + 1; f <= ahead; ++f) {
    own_[f] = masks;
  }
  own_through_ = std::max(own_through_, ahead);
  for (const auto& [frame, mine] : own_) {
    for (int s = 1; s <= kSlots; ++s) {
      if ((my_slots_ >> (s - 1) & 1) != 0) engine_.Heard(frame, s, mine[static_cast<size_t>(s)]);
    }
  }
  if (host()) {
    if (my_slots_ != 0) {
      for (const auto& [frame, mine] : own_) {
        std::vector<uint8_t> l;
        for (int s = 1; s <= kSlots; ++s) {
          if ((my_slots_ >> (s - 1) & 1) == 0) continue;
          l.push_back(mine[static_cast<size_t>(s)]);
          unsealed_[static_cast<size_t>(s)][frame] = mine[static_cast<size_t>(s)];
        }
        sealer_.Offer(0, frame, my_slots_, l);
      }
    }
    std::vector<std::pair<uint32_t, SealedFrame>> sealed;
    sealer_.SealDue(engine_.CurrentFrame() + idle_frames_, sealed);
    for (const auto& [frame, f] : sealed) TakeSealed(frame, f);
  }
  engine_.Reconcile();
  for (const Effect& e : engine_.Late()) sounds_.push_back(e);
  engine_.Late().clear();
  if (engine_.StepAhead(shown_)) {
    for (const Effect& e : shown_.happened()) sounds_.push_back(e);
  }
  LogEngineFault();
}

void OnlineBattle::LogEngineFault() {
  const std::string fault = engine_.TakeFault();
  if (!fault.empty()) Log("battle " + std::to_string(record_.number) + ": " + fault);
}

void OnlineBattle::TakeSealed(uint32_t frame, const SealedFrame& sealed) {
  record_.sealed.push_back(sealed);
  if (frame != engine_.SealedThrough() + 1) return;  // after a snapshot: for the record only
  StepSealed(frame);
}

void OnlineBattle::StepSealed(uint32_t frame) {
  engine_.Seal(frame, record_.sealed[frame - record_.base]);
  LogEngineFault();
  record_.digests.resize(frame - record_.base + 1, 0);
  record_.digests[frame - record_.base] = Digest(engine_.Confirmed());
  if (frame % kDigestEvery == 0) {
    traces_.emplace_back(frame, TraceLine(engine_.Confirmed()));
    if (traces_.size() > kTracesKept) traces_.pop_front();
  }
  own_.erase(own_.begin(), own_.upper_bound(frame));
  for (auto& u : unsealed_) u.erase(u.begin(), u.upper_bound(frame));
}

// ---- The host -----------------------------------------------------------------------------

std::optional<Message> OnlineBattle::HostTakeInput(int machine, const Input& in, uint64_t now) {
  MachineInBattle& p = Machine(machine);
  if (in.sealed_ack <= record_.End()) {
    p.sealed_ack = std::max(p.sealed_ack, in.sealed_ack);
  } else {
    Refused("acknowledges a frame not sealed");
  }
  p.clock_echo = in.clock_micros;
  p.echo_heard_at = now;
  // Requests sent before their machine learnt that the battle was decided are old news.
  if (!Decided()) {
    for (size_t i = 0; i < in.masks.size(); ++i) {
      const uint32_t frame = in.first + static_cast<uint32_t>(i);
      switch (sealer_.Offer(machine, frame, in.slots, in.masks[i])) {
        case Sealer::Offered::Taken: {
          // Known here at once, and passed on to the others so that they guess less.
          size_t k = 0;
          for (int s = 1; s <= kSlots; ++s) {
            if ((in.slots >> (s - 1) & 1) == 0) continue;
            const uint8_t mask = in.masks[i][k++];
            engine_.Heard(frame, s, mask);
            unsealed_[static_cast<size_t>(s)][frame] = mask;
          }
          break;
        }
        case Sealer::Offered::Late:
          ++stats_.late_inputs;
          break;
        case Sealer::Offered::Known:
          break;
        case Sealer::Offered::Conflicting:
          Refused("the same frame with other requests");
          break;
        case Sealer::Offered::OutOfWindow:
          Refused("a frame out of the window");
          break;
        case Sealer::Offered::NotItsSlots:
          Refused("slots not its own");
          break;
      }
    }
  }
  if (in.digest_frame == 0) return std::nullopt;
  return CheckDigest(machine, in.digest_frame, in.digest);
}

Message OnlineBattle::FramesFor(int machine, uint64_t now) {
  const MachineInBattle& p = Machine(machine);
  Message m = Of(Type::Frames);
  // Sealed frames from the first it does not have, as many as fit.
  const uint32_t last = record_.End();
  const uint32_t from = std::max(p.sealed_ack + 1, record_.base + 1);
  m.frames.first = from;
  for (uint32_t f = from; f <= last && m.frames.sealed.size() < kMaxFramesPerMessage; ++f) {
    m.frames.sealed.push_back(record_.sealed[f - record_.base]);
  }
  // What the others asked for that is not sealed yet: where a slot's requests change, again in
  // every message until sealed, so that a lost one costs nothing.
  for (int s = 1; s <= kSlots && m.frames.relays.size() < kMaxRelays; ++s) {
    const auto slot = static_cast<size_t>(s);
    if (record_.drivers[slot] == kPersonOf + machine) continue;
    uint8_t before = record_.sealed.back().masks[slot];
    for (const auto& [frame, mask] : unsealed_[slot]) {
      if (mask != before && m.frames.relays.size() < kMaxRelays) {
        m.frames.relays.push_back({frame, static_cast<uint8_t>(s), mask});
      }
      before = mask;
    }
  }
  m.frames.host_frame = engine_.CurrentFrame() + idle_frames_;
  m.frames.host_frame_micros = static_cast<uint32_t>(std::min<uint64_t>(
      now + kFrameMicros - std::min(next_frame_at_, now + kFrameMicros), kFrameMicros));
  m.frames.echo_micros = p.clock_echo;
  m.frames.held_micros = static_cast<uint32_t>(p.clock_echo != 0 ? now - p.echo_heard_at : 0);
  if (Decided()) {
    m.frames.end_frame = record_.End();
    m.frames.end_digest = record_.digests.back();
  }
  return m;
}

std::optional<Message> OnlineBattle::SnapshotFor(int machine) {
  MachineInBattle& p = Machine(machine);
  if (!p.needs_snapshot) return std::nullopt;
  p.needs_snapshot = false;
  Message s = Of(Type::Snapshot);
  s.snapshot.frame = engine_.SealedThrough();
  s.snapshot.last = engine_.LastSealed();
  s.snapshot.value = PackValue(engine_.Confirmed());
  ++stats_.snapshots;
  return s;
}

std::vector<Message> OnlineBattle::EndFor(int machine, uint64_t now) {
  MachineInBattle& p = Machine(machine);
  p.end_sent_at = now;
  std::vector<Message> out;
  const uint32_t last = record_.End();
  uint32_t f = std::max(p.sealed_ack + 1, record_.base + 1);
  do {
    Message m = FramesFor(machine, now);
    m.frames.first = f;
    m.frames.sealed.clear();
    m.frames.relays.clear();
    for (; f <= last && m.frames.sealed.size() < kMaxFramesPerMessage; ++f) {
      m.frames.sealed.push_back(record_.sealed[f - record_.base]);
    }
    out.push_back(std::move(m));
  } while (f <= last);
  return out;
}

uint32_t OnlineBattle::Drop(int machine) {
  Machine(machine).dropped = true;
  return sealer_.Drop(machine);
}

void OnlineBattle::Return(int machine) {
  MachineInBattle& p = Machine(machine);
  if (!p.dropped) return;
  p.dropped = false;
  sealer_.Return(machine);
  if (p.sealed_ack + kSnapshotBehind < engine_.SealedThrough()) p.needs_snapshot = true;
}

std::optional<Message> OnlineBattle::CheckDigest(int machine, uint32_t frame, uint64_t digest) {
  if (frame <= record_.base || frame - record_.base >= record_.digests.size()) return std::nullopt;
  const uint64_t mine = record_.digests[frame - record_.base];
  if (mine == 0 || mine == digest) return std::nullopt;
  ++stats_.desyncs;
  std::string trace = "(not kept)";
  for (const auto& [f, t] : traces_) {
    if (f == frame) trace = t;
  }
  if (Decided() && frame == record_.End()) trace = TraceLine(engine_.Confirmed());
  Log("desync at frame " + std::to_string(frame) + ": machine " +
      std::to_string(MachineNumber(machine)) + " has digest " + std::to_string(digest) +
      " where the host has " + std::to_string(mine) + "; the host's battle then: " + trace);
  Machine(machine).needs_snapshot = true;
  Message m = Of(Type::Desync);
  m.desync = {frame, static_cast<uint8_t>(machine)};
  return m;
}

// ---- A joiner -----------------------------------------------------------------------------

Message OnlineBattle::InputMessage(uint64_t now) {
  Message m = Of(Type::Input);
  m.input.sealed_ack = record_.End();
  // Only the clock's low bits go: a round trip is far shorter than their 71 minutes.
  m.input.clock_micros = std::max<uint32_t>(static_cast<uint32_t>(now), 1);
  m.input.slots = my_slots_;
  // Every frame not yet sealed, again and again until it is: a lost message costs nothing.
  auto it = own_.upper_bound(std::max(engine_.SealedThrough(), m.input.sealed_ack));
  const size_t open = static_cast<size_t>(std::distance(it, own_.end()));
  if (open > kMaxFramesPerMessage) std::advance(it, open - kMaxFramesPerMessage);
  // Until the record of sealed frames has caught up after a snapshot, the frames are too far
  // past it to say; the host has them from before anyway.
  if (it != own_.end() && it->first - m.input.sealed_ack > 255) it = own_.end();
  if (my_slots_ != 0 && it != own_.end()) {
    m.input.first = it->first;
    for (; it != own_.end(); ++it) {
      std::vector<uint8_t> l;
      for (int s = 1; s <= kSlots; ++s) {
        if ((my_slots_ >> (s - 1) & 1) != 0) l.push_back(it->second[static_cast<size_t>(s)]);
      }
      m.input.masks.push_back(l);
    }
  }
  const BattleState& confirmed = engine_.Confirmed();
  const uint32_t sealed = engine_.SealedThrough();
  const uint32_t due = sealed - sealed % kDigestEvery;
  if (due > digest_sent_ && due >= record_.base + 1 &&
      due - record_.base < record_.digests.size()) {
    // A digest every kDigestEvery sealed frames.
    m.input.digest_frame = due;
    m.input.digest = record_.digests[due - record_.base];
    digest_sent_ = due;
  } else if (confirmed.outcome != Outcome::Playing && !Decided() &&
             confirmed.frame > record_.base &&
             confirmed.frame - record_.base < record_.digests.size()) {
    // Decided here but not yet on the host's word: the last frame's digest, again and again,
    // so that a machine gone astray is found and put right before it shows a result.
    m.input.digest_frame = confirmed.frame;
    m.input.digest = record_.digests[confirmed.frame - record_.base];
  }
  return m;
}

void OnlineBattle::TakeFrames(const Frames& fr, uint64_t now) {
  for (size_t i = 0; i < fr.sealed.size(); ++i) {
    const uint32_t frame = fr.first + static_cast<uint32_t>(i);
    if (frame == record_.End() + 1) TakeSealed(frame, fr.sealed[i]);
  }
  for (const Relay& r : fr.relays) {
    if ((my_slots_ >> (r.slot - 1) & 1) == 0) engine_.Heard(r.frame, r.slot, r.mask);
  }
  clock_.Heard(fr, now, engine_.CurrentFrame(), next_frame_at_);
  if (fr.end_frame != 0) {
    end_frame_ = fr.end_frame;
    end_digest_ = fr.end_digest;
  }
}

void OnlineBattle::TakeSnapshot(const Snapshot& s) {
  // Only from a frame the record holds or is yet to: the record's frames count from its first.
  if (s.frame < record_.base) {
    Refused("a snapshot from before the frames this machine keeps");
    return;
  }
  BattleState value;
  if (!UnpackValue(s.value, value) || value.frame != s.frame) {
    Refused("a snapshot that is no battle");
    return;
  }
  ++stats_.snapshots;
  engine_.Resync(value, s.last);
  LogEngineFault();
  if (s.frame > record_.End()) {
    // Caught up from afar: the record of the frames before is not this machine's to keep.
    record_.base = s.frame;
    record_.sealed.assign(1, s.last);
    record_.digests.assign(1, Digest(value));
  } else {
    record_.digests.resize(s.frame - record_.base + 1, 0);
    record_.digests[s.frame - record_.base] = Digest(value);
  }
  own_.erase(own_.begin(), own_.upper_bound(s.frame));
  digest_sent_ = std::min(digest_sent_, s.frame);
  // The snapshot went reliably and the frames sealed after it did not, so some may have come
  // first: they are stepped again from it, as no one sends them again.
  std::erase_if(traces_, [&](const auto& trace) { return trace.first > s.frame; });
  for (uint32_t f = s.frame + 1; f <= record_.End() && Confirmed().outcome == Outcome::Playing;
       ++f) {
    StepSealed(f);
  }
}

void OnlineBattle::TakeDesync(const Desync& d) {
  ++stats_.desyncs;
  const std::string who = "desync at frame " + std::to_string(d.frame) + " on machine " +
                          std::to_string(MachineNumber(d.machine));
  for (const auto& [frame, trace] : traces_) {
    if (frame == d.frame) {
      Log(who + "; this machine's battle then: " + trace);
      return;
    }
  }
  Log(who);
}

void OnlineBattle::Spoil(const std::function<void(BattleState&)>& spoil) {
  BattleState value = engine_.Confirmed();
  spoil(value);
  engine_.Resync(value, engine_.LastSealed());
  if (!record_.digests.empty()) record_.digests.back() = Digest(value);
}

}  // namespace veltrach::net
