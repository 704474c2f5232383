// The one list of the battle value's members: it holds every member once, in the order declared
// (the build checks the count; these tests the places), and every walk of it sees each of them:
// a single number changed anywhere changes the digest and comes through the codec, and a number
// out of its range is refused by its name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/digest.h"
#include "sim/input.h"
#include "sim/members.h"
#include "sim/step.h"
#include "sim/wire.h"

namespace veltrach {
namespace {

// A battle well under way: eight computer tanks, shells in flight, timers running.
BattleState BattleUnderWay() {
  BattleState b;
  b.playertype = {0, 1, 1, 1, 1, 1, 1, 1, 1};
  b.armoursetting = 5;
  b.reloadtime = 40;
  b.maxshells = kMaxShells;
  BattleStart start = StartOf(b, 1234.5F);
  start.rng.state = 7;
  b = StartValue(start);
  std::vector<InputItem> items;
  Effects fx;
  for (int f = 0; f < 240 && b.outcome == Outcome::Playing; ++f) {
    items.clear();
    BattleClockTicks(b, items);
    StepBattle(b, items, fx);
  }
  return b;
}

// Where each number of the value sits, as the list walks it.
struct Place {
  std::string name;
  size_t offset;
  size_t size;
};

std::vector<Place> Places(BattleState& b) {
  std::vector<Place> places;
  EachMember(b, [&](const auto& field, const char* part, auto& member) {
    const auto* at = reinterpret_cast<const unsigned char*>(&member);
    places.push_back({std::string(part) + (*part != '\0' ? "." : "") + field.name,
                      static_cast<size_t>(at - reinterpret_cast<const unsigned char*>(&b)),
                      sizeof member});
  });
  return places;
}

TEST(MembersTest, ListsEachMemberOnceInTheOrderDeclared) {
  BattleState b;
  const std::vector<Place> places = Places(b);
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.front().offset, 0U) << places.front().name;
  for (size_t i = 1; i < places.size(); ++i) {
    SCOPED_TRACE(places[i].name);
    // Each starts past the one before ends: none is listed twice, none out of its order.
    EXPECT_GE(places[i].offset, places[i - 1].offset + places[i - 1].size);
    // And no more than alignment's padding lies between: nothing unlisted hides there.
    EXPECT_LT(places[i].offset - (places[i - 1].offset + places[i - 1].size), alignof(int64_t));
  }
  EXPECT_LE(places.back().offset + places.back().size, sizeof(BattleState));
  EXPECT_LT(sizeof(BattleState) - (places.back().offset + places.back().size), alignof(int64_t));
}

// Changes element `i` of a member (or the member itself) to another value its range allows.
template <typename Field, typename Member>
void ChangeWithinRange(const Field& field, Member& member, size_t i) {
  auto& v = [&]() -> auto& {
    if constexpr (kIsArray<Member>) {
      return member[i];
    } else {
      return member;
    }
  }
  ();
  v = v != field.low ? field.low : field.high;
}

template <typename Member>
size_t Elements(const Member& member) {
  if constexpr (kIsArray<Member>) {
    return member.size();
  } else {
    return 1;
  }
}

TEST(MembersTest, EveryNumberChangedAloneChangesTheDigestAndComesThroughTheCodec) {
  const BattleState base = BattleUnderWay();
  ASSERT_EQ(base.outcome, Outcome::Playing);
  ASSERT_TRUE(PlayableValue(base));
  const uint64_t base_digest = Digest(base);
  BattleState probe = base;
  size_t changed = 0;
  EachMember(probe, [&](const auto& field, const char* part, auto& member) {
    const size_t n = Elements(member);
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(std::string(part) + " " + field.name + " [" + std::to_string(i) + "]");
      BattleState changed_value = base;
      // The same member of the copy: its place in the value is the probe's.
      auto& same = *reinterpret_cast<std::remove_reference_t<decltype(member)>*>(
          reinterpret_cast<unsigned char*>(&changed_value) +
          (reinterpret_cast<unsigned char*>(&member) - reinterpret_cast<unsigned char*>(&probe)));
      ChangeWithinRange(field, same, i);
      ++changed;
      ASSERT_NE(Digest(changed_value), base_digest);
      // The codec is slower than the digest: its first and last element of each member.
      if (i != 0 && i + 1 != n) continue;
      BattleState read;
      std::string why;
      ASSERT_TRUE(UnpackValue(PackValue(changed_value), read, why)) << why;
      EXPECT_EQ(Digest(read), Digest(changed_value));
    }
  });
  EXPECT_GT(changed, static_cast<size_t>(5 * kShellPool));
}

// A number past its range, or not a number, where the range is narrower than the type's.
template <typename Field, typename Number>
std::vector<Number> OutOfRange(const Field& field) {
  std::vector<Number> out;
  if constexpr (std::is_floating_point_v<Number>) {
    out = {std::numeric_limits<Number>::quiet_NaN(), std::numeric_limits<Number>::infinity()};
    if (field.high < std::numeric_limits<Number>::max()) out.push_back(field.high * 2);
  } else if constexpr (std::is_enum_v<Number>) {
    using Under = std::underlying_type_t<Number>;
    out.push_back(static_cast<Number>(static_cast<Under>(field.high) + 1));
  } else {
    if (field.high < std::numeric_limits<Number>::max()) {
      out.push_back(static_cast<Number>(field.high + 1));
    }
    if (field.low > std::numeric_limits<Number>::lowest()) {
      out.push_back(static_cast<Number>(field.low - 1));
    }
  }
  return out;
}

TEST(MembersTest, ANumberOutsideItsRangeIsRefusedByName) {
  const BattleState base = BattleUnderWay();
  BattleState probe = base;
  size_t refused = 0;
  EachMember(probe, [&](const auto& field, const char* part, auto& member) {
    using Member = std::remove_reference_t<decltype(member)>;
    using Number = typename ElementOf<Member>::type;
    const std::string name = std::string(part) + (*part != '\0' ? "." : "") + field.name;
    const size_t offset = static_cast<size_t>(reinterpret_cast<unsigned char*>(&member) -
                                              reinterpret_cast<unsigned char*>(&probe));
    for (const Number bad : OutOfRange<decltype(field), Number>(field)) {
      SCOPED_TRACE(name);
      BattleState spoilt = base;
      // The last element of an array, so the whole of it is checked.
      auto* at = reinterpret_cast<Number*>(reinterpret_cast<unsigned char*>(&spoilt) + offset);
      at[Elements(member) - 1] = bad;
      EXPECT_FALSE(PlayableValue(spoilt));
      EXPECT_EQ(UnplayableMember(spoilt), name);
      BattleState read = base;
      std::string why;
      EXPECT_FALSE(UnpackValue(PackValue(spoilt), read, why));
      EXPECT_EQ(why, "its " + name + " holds what no battle could");
      EXPECT_EQ(Digest(read), Digest(base)) << "a refused value changes nothing";
      ++refused;
    }
  });
  EXPECT_GT(refused, 30U);
  BattleState read;
  std::string why;
  EXPECT_FALSE(UnpackValue("not packed at all", read, why));
  EXPECT_EQ(why, "not a packed battle");
}

}  // namespace
}  // namespace veltrach
