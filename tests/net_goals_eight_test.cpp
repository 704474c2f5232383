// The online goals for eight machines, every round trip, jitter and loss of the table.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/net_goals.h"

namespace {

using testing_support::NetCase;
using testing_support::PrintTo;  // cases print as their names

class EightMachines : public ::testing::TestWithParam<NetCase> {};

TEST_P(EightMachines, MeetTheGoals) {
  testing_support::CheckNetGoals(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Links, EightMachines,
                         ::testing::ValuesIn(testing_support::NetCases(8, {0, 50, 150, 300})),
                         testing_support::CaseName());

}  // namespace
