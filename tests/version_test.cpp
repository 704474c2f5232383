// The version is set once, in the build's project line, and the about box shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "frontend/dxfrmabout.h"

namespace {

std::string ProjectVersion() {
  std::ifstream in(std::string(VELTRACH_SOURCE_DIR) + "/CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::smatch match;
  if (!std::regex_search(s, match, std::regex(R"(project\(veltrach VERSION ([0-9.]+))"))) return "";
  return match[1];
}

TEST(Version, TheAboutBoxShowsTheProjectsVersion) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty()) << "no version in the project line of CMakeLists.txt";
  EXPECT_EQ(std::string(VELTRACH_VERSION), version);
  EXPECT_EQ(veltrach::dxfrmabout.Label3.Caption(), "Version " + version);
}

}  // namespace
