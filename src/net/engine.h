// One machine's run of an online battle. Frames the host has sealed are stepped for good (the
// confirmed battle); the frames after them are stepped ahead on what is known so far (this
// machine's own requests, others' as they were last heard), so that play never waits for the
// network; and when what comes in differs from what a frame was stepped on, the battle is taken
// back to that frame and stepped again up to now, drawing and sounding nothing on the way.
//
// Every frame's input is made from the requests each slot's driver holds at it: a change of a
// slot's held requests becomes a pad's request change (held requests are asked for again at
// every turning tick), a slot whose machine went away has its requests cleared, and the rule
// timers tick from the frame number (the battle clock), so that every machine steps exactly the
// same input for a sealed frame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "sim/battle.h"
#include "sim/input.h"
#include "sim/step.h"

namespace veltrach::net {

// The input of a frame from the requests held at it and at the frame before.
void FrameInput(const BattleState& before, const SealedFrame& prev, const SealedFrame& now,
                std::vector<InputItem>& items);

struct EngineStats {
  uint64_t frames_ahead = 0;                          // frames stepped ahead (first steps)
  uint64_t rollbacks = 0;                             // times the battle was taken back
  uint64_t frames_again = 0;                          // frames stepped again
  uint32_t deepest = 0;                               // the most frames stepped again at once
  std::array<uint64_t, kMaxPrediction + 1> depths{};  // how often each depth came
  uint64_t refused = 0;  // frames it could not step ahead: too far past the last sealed
  uint64_t faults = 0;   // saved battles wanted and not found (see TakeFault)
};

class Engine {
 public:
  // A battle from its start: frames from `first` on are to be stepped, against `last` as the
  // frame sealed before them. Nothing of an earlier battle is kept.
  void Begin(const BattleState& start, uint32_t first, const SealedFrame& last = {});

  // What is known of a slot's held requests at a frame before it is sealed: this machine's own,
  // or another machine's as the host passed it on. Later news of a frame replaces earlier; news
  // of a frame more than kInputWindow past the last sealed one is not kept.
  void Heard(uint32_t frame, int slot, uint8_t mask);
  // The host sealed the next frame. Returns false (and changes nothing) for any other frame.
  bool Seal(uint32_t frame, const SealedFrame& sealed);
  // Takes what came in since the last step into account: when a frame was stepped on requests
  // that differ from what is known now, the battle goes back to it and steps again to where it
  // was. Effects of frames stepped again that were not shown before are kept for `Late`.
  void Reconcile();

  // Steps the next frame ahead, unless that would go more than kMaxPrediction frames past the
  // last sealed one or the battle has stopped. Its effects are what the frame shows and sounds.
  bool StepAhead(Effects& fx);

  // Effects of frames stepped again that their first step did not have (a shot that was not
  // foreseen), once each; cleared by the caller when played.
  std::vector<Effect>& Late() { return late_; }

  // The battle as stepped ahead, to draw, and the frame it has reached.
  const BattleState& Current() const { return current_; }
  uint32_t CurrentFrame() const { return current_.frame; }
  // The battle after the last sealed frame, and that frame.
  const BattleState& Confirmed() const { return confirmed_; }
  uint32_t SealedThrough() const { return confirmed_.frame; }
  const SealedFrame& LastSealed() const { return last_sealed_; }
  // The masks a frame after the last sealed one is stepped on, from what is known now.
  SealedFrame Predict(uint32_t frame) const;

  // Puts the confirmed battle where a snapshot says (a machine catching up, or put right after
  // a desync): what was stepped ahead is stepped again from it.
  void Resync(const BattleState& confirmed, const SealedFrame& last);

  const EngineStats& stats() const { return stats_; }
  // What went wrong inside the engine since last asked, for the caller's log ("" when nothing
  // did): a saved battle it needed and did not hold, which frame it wanted and which it found.
  // The engine has stepped again from the confirmed battle instead: that is the sealed battle
  // every machine shares, so play goes on right and costs only the frames stepped again, where
  // stopping the battle would end everyone's game for a saved copy.
  std::string TakeFault();

  // For tests of that fault: the place of `frame` is made to hold what a place reused too early
  // would, another frame's battle and requests, for the frame a ring's length later.
  void MisplaceForTest(uint32_t frame) {
    Ahead& a = Place(frame);
    a = Place(frame + 1);
    a.held = true;
    a.frame = frame + kRing;
  }
  // How many heard requests are kept for frames not yet sealed.
  size_t HeardKept() const {
    size_t n = 0;
    for (const auto& h : heard_) n += h.size();
    return n;
  }

 private:
  // A frame stepped ahead; each place of the ring says which frame it holds, so a place reused
  // for a later frame (or left from another battle) is never taken for the one wanted.
  struct Ahead {
    bool held = false;
    uint32_t frame = 0;
    BattleState before;        // the battle before this frame was stepped
    SealedFrame used;          // the requests it was stepped on
    std::set<uint16_t> shown;  // its effects already shown: kind << 8 | slot
  };
  static constexpr size_t kRing = kMaxPrediction + 1;
  Ahead& Place(uint32_t frame) { return ahead_[frame % kRing]; }
  // The place of a frame stepped ahead, or null (and the fault noted) when it holds another.
  const Ahead* Holding(uint32_t frame, const char* wanted_for);
  void StepFrom(uint32_t frame, bool showing, Effects& fx);
  // Steps every frame after the last sealed one again, up to `through`, from the confirmed battle.
  void StepAgainFromConfirmed(uint32_t through);

  BattleState confirmed_;
  BattleState current_;
  // The frames stepped ahead came from a battle the seals have since shown wrong: they are all
  // stepped again from the confirmed one.
  bool stale_ = false;
  SealedFrame last_sealed_;
  std::array<Ahead, kRing> ahead_;
  // Held requests heard per slot, by frame, for frames not yet sealed.
  std::array<std::map<uint32_t, uint8_t>, kSlots + 1> heard_;
  std::vector<InputItem> items_;
  std::vector<Effect> late_;
  Effects scratch_;
  EngineStats stats_;
  std::string fault_;     // the first fault not yet taken
  uint64_t untaken_ = 0;  // faults since the last taken
};

}  // namespace veltrach::net
