// The version is set once, in the build's project line, and the about box shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "build_paths.h"
#include "frontend/dxfrmabout.h"

namespace {

std::string ProjectVersion() {
  // A path object, not string concatenation: GCC 12 warns falsely (array-bounds) about the
  // latter once inlined here.
  std::ifstream in(std::filesystem::path(testing_support::SourceDir()) / "CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  const std::string key = "project(veltrach VERSION ";
  const size_t at = s.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return s.substr(start, s.find_first_not_of("0123456789.", start) - start);
}

TEST(Version, TheAboutBoxShowsTheProjectsVersion) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty()) << "no version in the project line of CMakeLists.txt";
  EXPECT_EQ(std::string(VELTRACH_VERSION), version);
  EXPECT_EQ(veltrach::dxfrmabout.Label3.Caption(), "Version " + version);
}

}  // namespace
