#include "net/engine.h"

#include <algorithm>

namespace veltrach::net {

void FrameInput(const BattleState& before, const SealedFrame& prev, const SealedFrame& now,
                std::vector<InputItem>& items) {
  items.clear();
  for (int s = 1; s <= kSlots; ++s) {
    const auto slot = static_cast<size_t>(s);
    if ((now.cleared >> (s - 1) & 1) != 0) {
      items.push_back({InputKind::Clear, static_cast<uint8_t>(s), 0, 0, 0.0F});
    } else if (now.masks[slot] != prev.masks[slot]) {
      const auto released = static_cast<uint8_t>(prev.masks[slot] & ~now.masks[slot]);
      items.push_back(RequestsItem(s, now.masks[slot], released, InputKind::PadRequests));
    }
  }
  // As between two frames of a local battle: what the players did, then the timers.
  BattleClockTicks(before, items);
}

void Engine::Begin(const BattleState& start, uint32_t first, const SealedFrame& last) {
  confirmed_ = start;
  confirmed_.frame = first - 1;
  current_ = confirmed_;
  stale_ = false;
  last_sealed_ = last;
  for (Ahead& a : ahead_) {
    a.held = false;
    a.shown.clear();
  }
  for (auto& h : heard_) h.clear();
  late_.clear();
  stats_ = EngineStats{};
  fault_.clear();
  untaken_ = 0;
}

void Engine::Heard(uint32_t frame, int slot, uint8_t mask) {
  // News of a frame further ahead than any machine's input is taken for is no one's: kept, it
  // would pile up for a frame that never comes.
  if (slot < 1 || slot > kSlots || frame <= SealedThrough() ||
      frame - SealedThrough() > kInputWindow) {
    return;
  }
  heard_[static_cast<size_t>(slot)][frame] = mask & kAllRequests;
}

SealedFrame Engine::Predict(uint32_t frame) const {
  SealedFrame p;
  for (size_t s = 1; s <= kSlots; ++s) {
    p.masks[s] = last_sealed_.masks[s];
    const auto& heard = heard_[s];
    auto it = heard.upper_bound(frame);
    if (it != heard.begin()) p.masks[s] = std::prev(it)->second;
  }
  return p;
}

const Engine::Ahead* Engine::Holding(uint32_t frame, const char* wanted_for) {
  const Ahead& a = Place(frame);
  if (a.held && a.frame == frame) return &a;
  ++stats_.faults;
  if (untaken_++ == 0) {
    fault_ = std::string(wanted_for) + " wanted the battle stepped ahead at frame " +
             std::to_string(frame) + ", but its place in the ring held " +
             (a.held ? "frame " + std::to_string(a.frame) : std::string("none")) +
             "; the frames after the last sealed one, " + std::to_string(SealedThrough()) +
             ", were stepped again from it";
  }
  return nullptr;
}

std::string Engine::TakeFault() {
  std::string fault = std::move(fault_);
  if (untaken_ > 1) fault += " (and " + std::to_string(untaken_ - 1) + " more faults since)";
  fault_.clear();
  untaken_ = 0;
  return fault;
}

bool Engine::Seal(uint32_t frame, const SealedFrame& sealed) {
  if (frame != SealedThrough() + 1) return false;
  const uint32_t ahead = CurrentFrame();
  // What was stepped ahead holds if it was stepped from the confirmed battle on these requests.
  bool foreseen = false;
  if (!stale_ && frame <= ahead) {
    const Ahead* stepped = Holding(frame, "sealing");
    if (stepped != nullptr && stepped->used == sealed) {
      if (frame == ahead) {
        confirmed_ = current_;
        foreseen = true;
      } else if (const Ahead* next = Holding(frame + 1, "sealing")) {
        confirmed_ = next->before;
        foreseen = true;
      }
    }
  }
  if (!foreseen) {
    FrameInput(confirmed_, last_sealed_, sealed, items_);
    StepBattle(confirmed_, items_, scratch_);
  }
  last_sealed_ = sealed;
  for (auto& h : heard_) h.erase(h.begin(), h.upper_bound(frame));
  if (!foreseen) {
    // The frames stepped ahead after this one came from a battle that was not the one sealed.
    stale_ = frame < ahead;
    if (!stale_) current_ = confirmed_;
  }
  return true;
}

void Engine::Reconcile() {
  const uint32_t sealed = SealedThrough();
  const uint32_t ahead = CurrentFrame();
  const bool stale = stale_;
  stale_ = false;
  if (ahead <= sealed) return;
  // The first frame stepped on requests that differ from what is known now; 0: none.
  uint32_t from = stale ? sealed + 1 : 0;
  for (uint32_t f = sealed + 1; f <= ahead && from == 0; ++f) {
    const Ahead* stepped = Holding(f, "rolling back");
    if (stepped == nullptr) {
      from = sealed + 1;
    } else if (Predict(f) != stepped->used) {
      from = f;
    }
  }
  if (from == 0) return;
  const uint32_t depth = ahead - from + 1;
  ++stats_.rollbacks;
  stats_.frames_again += depth;
  stats_.deepest = std::max(stats_.deepest, depth);
  ++stats_.depths[std::min<size_t>(depth, kMaxPrediction)];
  current_ = from == sealed + 1 ? confirmed_ : Place(from).before;
  for (uint32_t f = from; f <= ahead; ++f) StepFrom(f, false, scratch_);
}

bool Engine::StepAhead(Effects& fx) {
  if (current_.outcome != Outcome::Playing) return false;
  if (CurrentFrame() - SealedThrough() >= kMaxPrediction) {
    ++stats_.refused;
    return false;
  }
  StepFrom(CurrentFrame() + 1, true, fx);
  ++stats_.frames_ahead;
  return true;
}

void Engine::StepFrom(uint32_t frame, bool showing, Effects& fx) {
  // A frame's input is the change from the requests the frame before was stepped on.
  const SealedFrame* prev = &last_sealed_;
  if (frame > SealedThrough() + 1) {
    const Ahead* before = Holding(frame - 1, "stepping the next frame");
    if (before == nullptr) {
      StepAgainFromConfirmed(frame - 1);
      before = &Place(frame - 1);
    }
    prev = &before->used;
  }
  Ahead& a = Place(frame);
  // What a place showed of another frame is nothing shown of this one.
  if (showing || !a.held || a.frame != frame) a.shown.clear();
  a.held = true;
  a.frame = frame;
  a.before = current_;
  a.used = Predict(frame);
  FrameInput(current_, *prev, a.used, items_);
  StepBattle(current_, items_, fx);
  for (const Effect& e : fx.happened()) {
    const auto key = static_cast<uint16_t>(static_cast<uint16_t>(e.kind) << 8 | e.slot);
    if (a.shown.insert(key).second && !showing) late_.push_back(e);
  }
}

void Engine::StepAgainFromConfirmed(uint32_t through) {
  current_ = confirmed_;
  for (uint32_t f = SealedThrough() + 1; f <= through; ++f) StepFrom(f, false, scratch_);
}

void Engine::Resync(const BattleState& confirmed, const SealedFrame& last) {
  const uint32_t ahead = std::max(CurrentFrame(), confirmed.frame);
  confirmed_ = confirmed;
  last_sealed_ = last;
  current_ = confirmed_;
  for (auto& h : heard_) h.erase(h.begin(), h.upper_bound(confirmed.frame));
  stale_ = false;
  // Stepped again from the snapshot to where this machine was, within what may be foreseen.
  const uint32_t to = std::min(ahead, SealedThrough() + kMaxPrediction - 1);
  for (uint32_t f = SealedThrough() + 1; f <= to && current_.outcome == Outcome::Playing; ++f) {
    StepFrom(f, false, scratch_);
  }
}

}  // namespace veltrach::net
