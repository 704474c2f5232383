// Names parameterised cases after their `name` member, so failures read as the case they are.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support {

template <typename T>
concept NamedCase = requires(const T& c) {
  std::string(c.name);
};

struct CaseName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& param_info) const {
    return param_info.param.name;
  }
};

// Prints a case as its name, so that gtest writes "GetParam() = PressDuringPlay" and not the
// case's raw bytes. A test file brings it into the namespace of its case types, where gtest's
// lookup finds it:  using testing_support::PrintTo;
template <NamedCase T>
void PrintTo(const T& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace testing_support
