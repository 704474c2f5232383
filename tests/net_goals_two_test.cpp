// The online goals for two machines, every round trip, jitter and loss of the table.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/net_goals.h"

namespace {

using testing_support::NetCase;
using testing_support::PrintTo;  // cases print as their names

class TwoMachines : public ::testing::TestWithParam<NetCase> {};

TEST_P(TwoMachines, MeetTheGoals) {
  testing_support::CheckNetGoals(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Links, TwoMachines,
                         ::testing::ValuesIn(testing_support::NetCases(2, {0, 50, 150, 300})),
                         testing_support::CaseName());

}  // namespace
