// Every member of the battle value, once, in the order it is declared, with the values a battle
// can give it. The digest, the codec that packs a value for another machine and the checks of a
// value read from outside all walk this one list, so none of them can miss a member: the build
// stops when a struct of the value has a member its list lacks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "sim/battle.h"
#include "sim/input.h"
#include "sim/step.h"

namespace veltrach {

// No position or speed of a battle comes near this; anything beyond it was not made by one.
constexpr float kFarthest = 1.0e6F;
// Timers far from any battle's time could overflow the arithmetic that moves them on.
constexpr int64_t kLatestDue = int64_t{1} << 50;

template <typename T>
struct ElementOf {
  using type = T;
};
template <typename T, size_t N>
struct ElementOf<std::array<T, N>> {
  using type = T;
};

// A member holding a number, or an array of them, each within [low, high].
template <typename Struct, typename Member>
struct Numbers {
  using Number = typename ElementOf<Member>::type;
  static_assert(std::is_arithmetic_v<Number> || std::is_enum_v<Number>);
  const char* name;
  Member Struct::*member;
  Number low;
  Number high;
};

// A member that is a struct of the value, or an array of them, walked by that struct's own list.
template <typename Struct, typename Member>
struct Part {
  const char* name;
  Member Struct::*member;
};

template <typename Struct, typename Member>
constexpr Numbers<Struct, Member> Field(const char* name, Member Struct::*member,
                                        typename ElementOf<Member>::type low,
                                        typename ElementOf<Member>::type high) {
  return {name, member, low, high};
}
// A member any number of its type may hold (finite, for floats).
template <typename Struct, typename Member>
constexpr Numbers<Struct, Member> Field(const char* name, Member Struct::*member) {
  using Number = typename ElementOf<Member>::type;
  return {name, member, std::numeric_limits<Number>::lowest(), std::numeric_limits<Number>::max()};
}
template <typename Struct, typename Member>
constexpr Part<Struct, Member> Inner(const char* name, Member Struct::*member) {
  return {name, member};
}

// The list of each struct of the value.
template <typename T>
struct Members;

template <>
struct Members<RuleTimer> {
  static constexpr auto list = std::tuple{
      Field("due", &RuleTimer::due, 0, kLatestDue),
      Field("interval", &RuleTimer::interval, 0, 32767),
      Field("enabled", &RuleTimer::enabled, 0, 1),
  };
};

template <>
struct Members<RuleTimers> {
  static constexpr auto list = std::tuple{
      Inner("turn", &RuleTimers::turn),
      Inner("start", &RuleTimers::start),
      Inner("target", &RuleTimers::target),
      Inner("reload", &RuleTimers::reload),
  };
};

template <>
struct Members<Rng> {
  static constexpr auto list = std::tuple{
      Field("state", &Rng::state),
      Field("queue", &Rng::queue),
      Field("queued", &Rng::queued, 0, Rng::kQueue),
      Field("next", &Rng::next, 0, Rng::kQueue - 1),
  };
};

template <>
struct Members<BattleState> {
  using B = BattleState;
  static constexpr auto list = std::tuple{
      Field("armoursetting", &B::armoursetting),
      Field("reloadtime", &B::reloadtime),
      Field("maxshells", &B::maxshells, 0, kMaxShells),
      Field("gamestarted", &B::gamestarted, 0, 1),
      Field("outcome", &B::outcome, Outcome::Playing, Outcome::Fault),
      Field("survivor", &B::survivor, 0, kSlots),
      Field("fault", &B::fault, 0, static_cast<uint8_t>(Fault::FrameCount)),
      Field("frame", &B::frame),
      Field("playertype", &B::playertype, kNobody, kPerson),
      Field("heading", &B::heading, 0, kHeadings),
      Field("tankx", &B::tankx, -kFarthest, kFarthest),
      Field("tanky", &B::tanky, -kFarthest, kFarthest),
      Field("lastx", &B::lastx, -kFarthest, kFarthest),
      Field("lasty", &B::lasty, -kFarthest, kFarthest),
      Field("speed", &B::speed, -kFarthest, kFarthest),
      Field("knockback", &B::knockback, -kFarthest, kFarthest),
      Field("armour", &B::armour),
      Field("loaded", &B::loaded, 0, 1),
      Field("target", &B::target, 0, kSlots),
      Field("keyleft", &B::keyleft, 0, 1),
      Field("keyright", &B::keyright, 0, 1),
      Field("keyforward", &B::keyforward, 0, 1),
      Field("keyreverse", &B::keyreverse, 0, 1),
      Field("keyfire", &B::keyfire, 0, 1),
      Field("padnumber", &B::padnumber, 0, kSlots),
      Field("padheld", &B::padheld, 0, kAllRequests),
      Field("shellheading", &B::shellheading, 0, kHeadings),
      Field("shellspeed", &B::shellspeed),
      Field("shellx", &B::shellx, -kFarthest, kFarthest),
      Field("shelly", &B::shelly, -kFarthest, kFarthest),
      Field("shellowner", &B::shellowner, 0, kSlots),
      Inner("rng", &B::rng),
      Inner("timers", &B::timers),
  };
};

template <typename T>
inline constexpr bool kIsArray = false;
template <typename T, size_t N>
inline constexpr bool kIsArray<std::array<T, N>> = true;

namespace members_detail {

template <typename Value, typename Struct, typename Member, typename Leaf>
constexpr void Visit(Value& value, const Numbers<Struct, Member>& field, const char* part,
                     Leaf& leaf) {
  leaf(field, part, value.*field.member);
}

template <typename Value, typename Leaf>
constexpr void Walk(Value& value, const char* part, Leaf& leaf);

template <typename Value, typename Struct, typename Member, typename Leaf>
constexpr void Visit(Value& value, const Part<Struct, Member>& field, const char*, Leaf& leaf) {
  auto& inner = value.*field.member;
  if constexpr (kIsArray<Member>) {
    for (auto& each : inner) Walk(each, field.name, leaf);
  } else {
    Walk(inner, field.name, leaf);
  }
}

template <typename Value, typename Leaf>
constexpr void Walk(Value& value, const char* part, Leaf& leaf) {
  std::apply([&](const auto&... field) { (Visit(value, field, part, leaf), ...); },
             Members<std::remove_const_t<Value>>::list);
}

// How many members an aggregate has: the most initialisers it takes, each of which can become
// any member.
struct AnyMember {
  template <typename T>
  operator T() const;  // never called: only asked whether it could be
};

template <typename T, size_t... I>
constexpr bool TakesInitialisers(std::index_sequence<I...>) {
  return requires {
    T{(static_cast<void>(I), AnyMember{})...};
  };
}

template <typename T, size_t N = 0>
constexpr size_t CountMembers() {
  if constexpr (TakesInitialisers<T>(std::make_index_sequence<N + 1>{})) {
    return CountMembers<T, N + 1>();
  } else {
    return N;
  }
}

template <typename T>
constexpr bool kListed = std::tuple_size_v<decltype(Members<T>::list)> == CountMembers<T>();

}  // namespace members_detail

static_assert(members_detail::kListed<BattleState>, "a member of BattleState is not listed");
static_assert(members_detail::kListed<Rng>, "a member of Rng is not listed");
static_assert(members_detail::kListed<RuleTimers>, "a member of RuleTimers is not listed");
static_assert(members_detail::kListed<RuleTimer>, "a member of RuleTimer is not listed");

// Calls leaf(field, part, member) for every member holding numbers, in the list's order, going
// into the structs inside: `field` is its Numbers entry (name, low, high), `part` the name of the
// struct it belongs to ("" for the battle's own), and `member` the number or array itself.
template <typename Value, typename Leaf>
constexpr void EachMember(Value& value, Leaf&& leaf) {
  members_detail::Walk(value, "", leaf);
}

}  // namespace veltrach
