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
  last_sealed_ = last;
  for (auto& h : heard_) h.clear();
  late_.clear();
  stats_ = EngineStats{};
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

bool Engine::Seal(uint32_t frame, const SealedFrame& sealed) {
  if (frame != SealedThrough() + 1) return false;
  const uint32_t ahead = CurrentFrame();
  // What was stepped ahead holds only up to the first frame stepped from a wrong battle.
  const bool sound = stale_from_ == 0 || frame + 1 <= stale_from_;
  const bool foreseen =
      sound && frame <= ahead && At(frame).used == sealed && (frame < ahead || stale_from_ == 0);
  if (foreseen) {
    confirmed_ = frame < ahead ? At(frame + 1).before : current_;
  } else {
    FrameInput(confirmed_, last_sealed_, sealed, items_);
    StepBattle(confirmed_, items_, scratch_);
  }
  last_sealed_ = sealed;
  for (auto& h : heard_) h.erase(h.begin(), h.upper_bound(frame));
  if (!foreseen) {
    if (frame >= ahead) {
      current_ = confirmed_;
      stale_from_ = 0;
    } else {
      // The frames stepped ahead after this one came from a battle that was not the one
      // sealed: they are stepped again from it.
      At(frame + 1).before = confirmed_;
      stale_from_ = frame + 1;
    }
  } else if (stale_from_ != 0 && stale_from_ <= frame) {
    stale_from_ = 0;
  }
  return true;
}

void Engine::Reconcile() {
  uint32_t from = stale_from_;
  stale_from_ = 0;
  const uint32_t ahead = CurrentFrame();
  if (from == 0 || from <= SealedThrough()) from = 0;
  for (uint32_t f = SealedThrough() + 1; f <= ahead && from == 0; ++f) {
    if (Predict(f) != At(f).used) from = f;
  }
  if (from == 0) return;
  const uint32_t depth = ahead - from + 1;
  ++stats_.rollbacks;
  stats_.frames_again += depth;
  stats_.deepest = std::max(stats_.deepest, depth);
  ++stats_.depths[std::min<size_t>(depth, kMaxPrediction)];
  current_ = from == SealedThrough() + 1 ? confirmed_ : At(from).before;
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
  Ahead& a = At(frame);
  a.before = current_;
  a.used = Predict(frame);
  const SealedFrame& prev = frame == SealedThrough() + 1 ? last_sealed_ : At(frame - 1).used;
  FrameInput(current_, prev, a.used, items_);
  StepBattle(current_, items_, fx);
  if (showing) a.shown.clear();
  for (const Effect& e : fx.happened()) {
    const auto key = static_cast<uint16_t>(static_cast<uint16_t>(e.kind) << 8 | e.slot);
    if (a.shown.insert(key).second && !showing) late_.push_back(e);
  }
}

void Engine::Resync(const BattleState& confirmed, const SealedFrame& last) {
  const uint32_t ahead = std::max(CurrentFrame(), confirmed.frame);
  confirmed_ = confirmed;
  last_sealed_ = last;
  current_ = confirmed_;
  for (auto& h : heard_) h.erase(h.begin(), h.upper_bound(confirmed.frame));
  stale_from_ = 0;
  // Stepped again from the snapshot to where this machine was, within what may be foreseen.
  const uint32_t to = std::min(ahead, SealedThrough() + kMaxPrediction - 1);
  for (uint32_t f = SealedThrough() + 1; f <= to && current_.outcome == Outcome::Playing; ++f) {
    StepFrom(f, false, scratch_);
  }
}

}  // namespace veltrach::net
