#include "sim/step.h"

#include <limits>

#include "sim/motion.h"
#include "sim/shells.h"
#include "sim/steering.h"
#include "sim/timers.h"

namespace veltrach {

namespace {

// The intervals of the window's rule timers, in milliseconds.
constexpr int32_t kTurnMs = 35;
constexpr int32_t kStartMs = 3000;
constexpr int32_t kTargetMs = 3000;

struct FlagBit {
  uint8_t bit;
  PerSlot<uint8_t> BattleState::*flag;
};
constexpr std::array<FlagBit, 5> kFlags{{
    {kRequestLeft, &BattleState::keyleft},
    {kRequestRight, &BattleState::keyright},
    {kRequestForward, &BattleState::keyforward},
    {kRequestReverse, &BattleState::keyreverse},
    {kRequestFire, &BattleState::keyfire},
}};

void ApplyRequests(BattleState& b, const InputItem& item) {
  const size_t slot = item.slot;
  // A release counts for a living tank whoever drives it and even before play, so no request
  // made in an earlier moment stays stuck; a press only once play has begun, for a living tank
  // driven by a person.
  const bool alive = b.heading[slot] > 0;
  const bool may_press = b.gamestarted == 1 && b.playertype[slot] == kPerson && alive;
  for (const FlagBit& f : kFlags) {
    if ((item.release & f.bit) != 0 && alive) (b.*f.flag)[slot] = 0;
    if ((item.press & f.bit) != 0 && may_press) (b.*f.flag)[slot] = 1;
  }
}

bool Stopped(const BattleState& b) {
  return b.outcome != Outcome::Playing;
}

}  // namespace

const char* FaultText(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "no fault";
    case Fault::SingleRange:
      return "value out of single-precision range";
    case Fault::SixteenBitRange:
      return "value out of 16-bit range";
    case Fault::ArmourUnderflow:
      return "16-bit value decremented below its range";
    case Fault::ShellIndex:
      return "shell index out of range";
    case Fault::ShellHeading:
      return "shell heading out of range";
    case Fault::FrameCount:
      return "frame counter overflow";
  }
  return "unknown fault";
}

void RaiseFault(BattleState& b, Fault fault) {
  if (b.outcome == Outcome::Fault) return;
  b.outcome = Outcome::Fault;
  b.fault = static_cast<uint8_t>(fault);
}

void Effects::Clear() {
  tanks_shown = false;
  shells_flown.reset();
  count = 0;
  dropped = 0;
}

void Effects::Add(const Effect& effect) {
  if (count == kCapacity) {
    ++dropped;
    return;
  }
  list[static_cast<size_t>(count++)] = effect;
}

int16_t StartHeading(const BattleState& b, int slot) {
  if (b.playertype[static_cast<size_t>(slot)] == kNobody) return 0;
  const bool top_row = slot == 1 || slot == 2 || slot == 5 || slot == 6;
  return top_row ? 1 : 19;
}

void StartBattle(BattleState& b, float clock) {
  b.gamestarted = 0;
  b.outcome = Outcome::Playing;
  b.survivor = 0;
  b.fault = 0;
  b.frame = 0;
  for (int s = 1; s <= kSlots; ++s) {
    b.armour[s] = b.armoursetting;
    b.keyfire[s] = 0;
    b.keyforward[s] = 0;
    b.keyreverse[s] = 0;
    b.speed[s] = 0.0F;
    b.knockback[s] = 0.0F;
    b.heading[s] = StartHeading(b, s);
    b.tankx[s] = kStartX[s];
    b.tanky[s] = kStartY[s];
    b.loaded[s] = 1;
    // The battle window tells what the pads hold as it opens.
    b.padheld[s] = 0;
  }
  // A free place's other fields mean nothing; clearing them makes every start the same value.
  b.shellheading = {};
  b.shellspeed = {};
  b.shellx = {};
  b.shelly = {};
  b.shellowner = {};
  // The battle window's timers start with it; the reload timers run from the start, so a gun
  // fired before its first tick goes on reloading on that first timer's phase.
  b.timers = RuleTimers{};
  ArmTimer(b.timers.turn, kTurnMs, 0);
  ArmTimer(b.timers.start, kStartMs, 0);
  ArmTimer(b.timers.target, kTargetMs, 0);
  for (int s = 1; s <= kSlots; ++s) {
    ArmTimer(b.timers.reload[static_cast<size_t>(s)], b.reloadtime, 0);
  }
  ChooseTargets(b, clock);
}

BattleStart StartOf(const BattleState& b, float clock) {
  BattleStart s;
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

BattleState StartValue(const BattleStart& s) {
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

void ApplyInput(BattleState& b, std::span<const InputItem> input, Effects& fx) {
  const int64_t now = BattleTime(b.frame);
  for (const InputItem& item : input) {
    if (!ValidInput(item)) continue;
    const size_t slot = item.slot;
    switch (item.kind) {
      case InputKind::Requests:
        ApplyRequests(b, item);
        break;
      case InputKind::PadRequests:
        ApplyRequests(b, item);
        b.padheld[slot] = item.press;
        break;
      case InputKind::Clear:
        for (const FlagBit& f : kFlags) (b.*f.flag)[slot] = 0;
        b.padheld[slot] = 0;
        break;
      case InputKind::TurnTick:
        TimerTicked(b.timers.turn, now);
        // What pads hold is asked for again, as a held key repeats, before the tanks turn.
        for (int s = 1; s <= kSlots; ++s) {
          if (b.padheld[s] != 0) ApplyRequests(b, RequestsItem(s, b.padheld[s], 0));
        }
        TurnTanks(b);
        break;
      case InputKind::StartTick:
        TimerTicked(b.timers.start, now);
        b.timers.start.enabled = 0;
        b.gamestarted = 1;
        fx.Add({EffectKind::Start, 0, true, false, kFieldWidth / 2.0F});
        break;
      case InputKind::TargetTick:
        TimerTicked(b.timers.target, now);
        ChooseTargets(b, item.clock);
        break;
      case InputKind::ReloadTick:
        TimerTicked(b.timers.reload[slot], now);
        b.timers.reload[slot].enabled = 0;
        b.loaded[slot] = 1;
        break;
    }
  }
}

bool CheckForWinner(BattleState& b) {
  int living = 0;
  int survivor = 0;
  for (int s = 1; s <= kSlots; ++s) {
    if (b.heading[s] > 0) {
      ++living;
      survivor = s;
    }
  }
  if (living > 1) return false;
  b.outcome = Outcome::Decided;
  b.survivor = static_cast<uint8_t>(living == 0 ? 0 : survivor);
  return true;
}

void StepBattle(BattleState& b, std::span<const InputItem> input, Effects& fx) {
  fx.Clear();
  if (Stopped(b)) return;
  ApplyInput(b, input, fx);
  if (b.frame == std::numeric_limits<uint32_t>::max()) RaiseFault(b, Fault::FrameCount);
  if (Stopped(b)) return;
  ++b.frame;

  // The picture of this frame shows the tanks before they move.
  if (b.gamestarted == 1) {
    fx.tanks_shown = true;
    for (int s = 1; s <= kSlots; ++s) fx.tanks[s] = {b.heading[s], b.tankx[s], b.tanky[s]};
  }
  // A decided battle ends here; this frame's picture is never shown.
  if (CheckForWinner(b)) return;
  UpdateSpeeds(b);
  MoveTanks(b);
  ConfineToField(b);
  ResolveTankCollisions(b);
  FireShells(b, fx);
  UpdateShells(b, fx);
  DecayKnockback(b);
  // A fault stops the battle where it is; nothing after it counts.
  if (Stopped(b)) return;
  if (b.gamestarted == 1) SteerComputerTanks(b);
}

}  // namespace veltrach
