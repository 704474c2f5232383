#include "sim/input.h"

#include <algorithm>
#include <array>

#include "sim/timers.h"

namespace veltrach {

bool ValidInput(const InputItem& item) {
  const bool has_slot = item.slot >= 1 && item.slot <= kSlots;
  switch (item.kind) {
    case InputKind::Requests:
    case InputKind::PadRequests:
      return has_slot && (item.press & ~kAllRequests) == 0 && (item.release & ~kAllRequests) == 0;
    case InputKind::Clear:
    case InputKind::ReloadTick:
      return has_slot;
    case InputKind::TurnTick:
    case InputKind::StartTick:
    case InputKind::TargetTick:
      return true;
  }
  return false;
}

void AppendInput(std::vector<InputItem>& input, const InputItem& item) {
  const bool changes_requests =
      item.kind == InputKind::Requests || item.kind == InputKind::PadRequests;
  if (changes_requests && !input.empty()) {
    InputItem& last = input.back();
    if (last.kind == item.kind && last.slot == item.slot) {
      // The later change decides every request it names; a press it names that cannot count
      // yet leaves an earlier release in force, so the release is kept beside it. (A pad's
      // later change names all it holds, so its press is what the pad holds after both.)
      last.press = static_cast<uint8_t>(item.press | (last.press & ~item.release));
      last.release = static_cast<uint8_t>(last.release | item.release);
      return;
    }
  }
  input.push_back(item);
}

void BattleClockTicks(const BattleState& b, std::vector<InputItem>& input) {
  const int64_t now = BattleTime(b.frame);
  struct Due {
    int64_t due;
    InputItem tick;
  };
  std::array<Due, 3 + kSlots> due{};
  size_t count = 0;
  auto consider = [&](const RuleTimer& timer, InputItem tick) {
    if (TimerDue(timer, now)) due[count++] = {timer.due, tick};
  };
  const float seconds = static_cast<float>(static_cast<double>(now) / 3000.0);
  consider(b.timers.turn, TickItem(InputKind::TurnTick));
  consider(b.timers.start, TickItem(InputKind::StartTick));
  consider(b.timers.target, TickItem(InputKind::TargetTick, 0, seconds));
  for (int s = 1; s <= kSlots; ++s) {
    consider(b.timers.reload[static_cast<size_t>(s)], TickItem(InputKind::ReloadTick, s));
  }
  std::stable_sort(due.begin(), due.begin() + static_cast<std::ptrdiff_t>(count),
                   [](const Due& x, const Due& y) { return x.due < y.due; });
  for (size_t i = 0; i < count; ++i) input.push_back(due[i].tick);
}

}  // namespace veltrach
