// Where the program finds its pictures and keeps its settings: beside itself in a portable copy,
// in the installed layout otherwise, and what a player sees when neither holds them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_paths.h"
#include "frontend/dxfrmmenu.h"
#include "frontend/dxfrmoptions.h"
#include "support/case_name.h"
#include "support/harness.h"
#include "toolkit/folders.h"

namespace {

using testing_support::PrintTo;  // cases print as their names

namespace fs = std::filesystem;
using veltrach::dxfrmmenu;
using veltrach::dxfrmoptions;
using veltrach::game;
using veltrach::options;

// A temporary folder standing for an install prefix; paths given relative to it.
class TempTree {
 public:
  TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "veltrach-folders-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl + "/";
  }
  ~TempTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string operator()(const std::string& relative) const { return root_ + relative; }
  void Folder(const std::string& relative) const { fs::create_directories(root_ + relative); }
  void File(const std::string& relative, const std::string& content = "") const {
    fs::create_directories(fs::path(root_ + relative).parent_path());
    std::ofstream(root_ + relative, std::ios::binary) << content;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& relative) const { return fs::exists(root_ + relative); }

 private:
  std::string root_;
};

// ---- The data folder ------------------------------------------------------------------------

struct DataCase {
  const char* name;
  std::vector<const char*> folders;  // made under the prefix
  std::vector<const char*> files;
  const char* expected;  // relative to the prefix; "" for none
};

class DataFolderTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataFolderTest, LooksBesideTheProgramThenInTheInstalledLayout) {
  const DataCase& c = GetParam();
  TempTree tree;
  tree.Folder("bin");
  for (const char* folder : c.folders) tree.Folder(folder);
  for (const char* file : c.files) tree.File(file);
  const tk::DataFolderSearch search = tk::FindDataFolder(tree("bin/"));
  EXPECT_EQ(search.folder, std::string(c.expected).empty() ? "" : tree(c.expected));
  // Both places are named, without "..", whatever was found.
  const std::vector<std::string> places = {tree("bin/"), tree("share/veltrach/")};
  const std::vector<std::string> looked_at_most(places.begin(),
                                                places.begin() + search.looked.size());
  EXPECT_EQ(search.looked, looked_at_most);
  if (search.folder.empty()) {
    EXPECT_EQ(search.looked, places);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DataFolderTest,
    ::testing::Values(
        DataCase{"BesideTheProgram", {"bin/pics"}, {}, "bin/"},
        DataCase{"Installed", {"share/veltrach/pics"}, {}, "share/veltrach/"},
        DataCase{"BesideWinsOverInstalled", {"bin/pics", "share/veltrach/pics"}, {}, "bin/"},
        DataCase{
            "AFileCalledPicsIsNoFolder", {"share/veltrach/pics"}, {"bin/pics"}, "share/veltrach/"},
        DataCase{"InstalledFolderWithoutPics", {"share/veltrach"}, {}, ""},
        DataCase{"Missing", {}, {}, ""}),
    testing_support::CaseName());

// ---- The settings file ----------------------------------------------------------------------

struct SettingsCase {
  const char* name;
  bool file_beside;           // a dxinfo.dat beside the program
  const char* xdg_data_home;  // "@" stands for the temporary prefix; nullptr for unset
  const char* home;           // likewise
  const char* expected;       // relative to the prefix
};

class SettingsPathTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsPathTest, PortableFileElseTheUsersDataFolder) {
  const SettingsCase& c = GetParam();
  TempTree tree;
  tree.Folder("bin");
  if (c.file_beside) tree.File("bin/dxinfo.dat", "0\r\n300\r\n20\r\n");
  auto expand = [&](const char* value) -> std::string {
    if (value == nullptr) return "";
    const std::string v = value;
    return v.rfind('@', 0) == 0 ? tree(v.substr(1)) : v;
  };
  const std::string xdg = expand(c.xdg_data_home);
  const std::string home = expand(c.home);
  const std::string user = tk::UserDataFolderFor(c.xdg_data_home ? xdg.c_str() : nullptr,
                                                 c.home ? home.c_str() : nullptr);
  EXPECT_EQ(tk::ChooseSettingsPath(tree("bin/"), user, "dxinfo.dat"), tree(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPathTest,
    ::testing::Values(
        SettingsCase{"PortableWithAFile", true, "@data", "@home", "bin/dxinfo.dat"},
        SettingsCase{"XdgDataHomeSet", false, "@data", "@home", "data/veltrach/dxinfo.dat"},
        SettingsCase{"XdgDataHomeWithSlash", false, "@data/", "@home", "data/veltrach/dxinfo.dat"},
        SettingsCase{"XdgDataHomeUnset", false, nullptr, "@home",
                     "home/.local/share/veltrach/dxinfo.dat"},
        SettingsCase{"XdgDataHomeEmpty", false, "", "@home",
                     "home/.local/share/veltrach/dxinfo.dat"},
        SettingsCase{"XdgDataHomeRelativeIsIgnored", false, "data", "@home",
                     "home/.local/share/veltrach/dxinfo.dat"},
        SettingsCase{"NoUserFolderAtAllStaysBeside", false, nullptr, nullptr, "bin/dxinfo.dat"}),
    testing_support::CaseName());

TEST(SettingsPath, AFolderCalledDxinfoBesideTheProgramIsNoSettingsFile) {
  TempTree tree;
  tree.Folder("bin/dxinfo.dat");
  EXPECT_EQ(tk::ChooseSettingsPath(tree("bin/"), tree("user/"), "dxinfo.dat"),
            tree("user/dxinfo.dat"));
}

TEST(CreateFolderFor, MakesParentsAndAcceptsAFolderThatIsThere) {
  TempTree tree;
  EXPECT_TRUE(tk::CreateFolderFor(tree("a/b/c/dxinfo.dat")));
  EXPECT_TRUE(fs::is_directory(tree("a/b/c")));
  EXPECT_TRUE(tk::CreateFolderFor(tree("a/b/c/dxinfo.dat")));
  tree.File("blocker");
  EXPECT_FALSE(tk::CreateFolderFor(tree("blocker/sub/dxinfo.dat")));
}

// ---- The whole program in the installed layout ----------------------------------------------

// bin/ holds only the program; the pictures are in share/veltrach/pics and the user's settings
// under a data folder of their own.
class InstalledProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProgram();
    tree.Folder("usr/bin");
    tree.Folder("usr/share/veltrach");
    fs::create_directory_symlink(testing_support::PicsDir(), tree("usr/share/veltrach/pics"));
    headless::SetProgramFolder(tree("usr/bin/"));
    headless::SetUserDataFolder(tree("home/.local/share/veltrach/"));
  }
  void TearDown() override {
    testing_support::ResetProgram();
    headless::SetUserDataFolder("");
  }
  bool StartProgram() {
    return headless::Call([] { dxfrmmenu.Show(); });
  }
  void Save() {
    headless::Click(dxfrmmenu, "cmdoptions");
    tk::DoEvents();
    headless::Click(dxfrmoptions, "Command1");  // reload time 300 -> 400
    headless::Click(dxfrmoptions, "cmdsave");
    tk::DoEvents();
  }

  TempTree tree;
  const std::string user_file = "home/.local/share/veltrach/dxinfo.dat";
};

TEST_F(InstalledProgramTest, StartsWithDefaultsAndTheFirstSaveMakesTheUsersFolder) {
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(dxfrmmenu.picp1.picture_path(), tree("usr/share/veltrach/pics/p1h.bmp"));
  EXPECT_EQ(options.moderatespeed, 0);
  EXPECT_EQ(game.reloadtime, 300);
  EXPECT_EQ(game.armoursetting, 20);
  EXPECT_FALSE(tree.Exists("home/.local/share/veltrach")) << "nothing is made before Save";
  Save();
  EXPECT_TRUE(headless::Messages().empty());
  EXPECT_EQ(tree.Read(user_file), "0\r\n400\r\n20\r\n");
  EXPECT_FALSE(tree.Exists("usr/bin/dxinfo.dat"));
  EXPECT_FALSE(tree.Exists("usr/bin/dxinfo.dat.new"));
}

TEST_F(InstalledProgramTest, TheUsersFileIsReadAtStart) {
  tree.File(user_file, "1\r\n100\r\n60\r\n");
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(options.moderatespeed, 1);
  EXPECT_EQ(game.reloadtime, 100);
  EXPECT_EQ(game.armoursetting, 60);
}

TEST_F(InstalledProgramTest, AFileBesideTheProgramWinsAndIsSavedThere) {
  tree.File(user_file, "1\r\n100\r\n60\r\n");
  tree.File("usr/bin/dxinfo.dat", "0\r\n300\r\n40\r\n");
  ASSERT_TRUE(StartProgram());
  EXPECT_EQ(game.armoursetting, 40);
  Save();
  EXPECT_EQ(tree.Read("usr/bin/dxinfo.dat"), "0\r\n400\r\n40\r\n");
  EXPECT_EQ(tree.Read(user_file), "1\r\n100\r\n60\r\n");
}

TEST_F(InstalledProgramTest, ABadUsersFileNamesItsFullPathAndIsLeftAlone) {
  tree.File(user_file, "0\r\nlots\r\n20\r\n");
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find(tree(user_file) + " cannot be used: line 2"), std::string::npos) << text;
  EXPECT_EQ(tree.Read(user_file), "0\r\nlots\r\n20\r\n");
}

TEST_F(InstalledProgramTest, NoPicturesAnywhereNamesBothPlacesAndEnds) {
  fs::remove(tree("usr/share/veltrach/pics"));
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find(tree("usr/bin/")), std::string::npos) << text;
  EXPECT_NE(text.find(tree("usr/share/veltrach/")), std::string::npos) << text;
}

}  // namespace
