// Two people on one keyboard: slot 1 on the arrows and Enter, slot 2 on W, A, S, D and Space.
#include <array>

#include "players/players.h"
#include "toolkit/keys.h"

namespace veltrach {

namespace {

struct KeyBinding {
  int16_t key;
  int slot;
  Request request;
};

constexpr std::array<KeyBinding, 10> kKeyMap{{
    {tk::vbKeyLeft, 1, kRequestLeft},
    {tk::vbKeyUp, 1, kRequestForward},
    {tk::vbKeyRight, 1, kRequestRight},
    {tk::vbKeyDown, 1, kRequestReverse},
    {tk::vbKeyReturn, 1, kRequestFire},
    {tk::vbKeyA, 2, kRequestLeft},
    {tk::vbKeyW, 2, kRequestForward},
    {tk::vbKeyD, 2, kRequestRight},
    {tk::vbKeyS, 2, kRequestReverse},
    {tk::vbKeySpace, 2, kRequestFire},
}};

}  // namespace

std::optional<InputItem> KeyRequest(int16_t key, bool down) {
  for (const KeyBinding& binding : kKeyMap) {
    if (binding.key != key) continue;
    return down ? RequestsItem(binding.slot, binding.request, 0)
                : RequestsItem(binding.slot, 0, binding.request);
  }
  return std::nullopt;
}

}  // namespace veltrach
