// Where the program finds its pictures and keeps its settings: beside itself in a portable copy,
// in the installed layout otherwise, and what a player sees when neither holds them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
  // mkdtemp replaces the trailing X's in place and creates the folder with owner-only access, so
  // tmpl.data() must be writable. A failure throws, so no test runs without a prefix. root_ ends
  // in a slash so that operator() can join relative names by plain concatenation.
  TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "veltrach-folders-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl + "/";
  }
  // Removes the whole tree through the error_code overload, so a removal that fails does not throw
  // out of a destructor.
  ~TempTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Joins the prefix and a relative name as they stand. For example, tree("bin/") gives
  // "<root>/bin/" with the trailing slash the code under test receives, and tree("") gives the
  // root itself.
  std::string operator()(const std::string& relative) const { return root_ + relative; }
  void Folder(const std::string& relative) const { fs::create_directories(root_ + relative); }
  // Makes any missing parent folders first, then writes in binary mode so "\r\n" line ends reach
  // the file unchanged. Empty content leaves an empty file.
  void File(const std::string& relative, const std::string& content = "") const {
    fs::create_directories(fs::path(root_ + relative).parent_path());
    std::ofstream(root_ + relative, std::ios::binary) << content;
  }
  // Reads in binary mode, so the bytes come back exactly as the program wrote them, "\r\n"
  // included.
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
  // FindDataFolder is given the program's folder with its trailing slash and reports both the
  // folder it chose and each place it examined, in order.
  const tk::DataFolderSearch search = tk::FindDataFolder(tree("bin/"));
  // An empty expected name means no place qualified, and the result must then be the empty string,
  // not tree(""), the bare root.
  EXPECT_EQ(search.folder, std::string(c.expected).empty() ? "" : tree(c.expected));
  // Both places are named, without "..", whatever was found.
  const std::vector<std::string> places = {tree("bin/"), tree("share/veltrach/")};
  // The search may stop at the first place that holds pics, so looked must match the first
  // looked.size() entries of places. When bin/ wins, looked is just {bin/}.
  const std::vector<std::string> looked_at_most(places.begin(),
                                                places.begin() + search.looked.size());
  EXPECT_EQ(search.looked, looked_at_most);
  // Only a search that found nothing must have examined both places, so that its failure can name
  // them.
  if (search.folder.empty()) {
    EXPECT_EQ(search.looked, places);
  }
}

// A place qualifies only by holding a folder called pics. A plain file bin/pics is passed over,
// and share/veltrach without pics finds nothing.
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
  // The file's presence beside the program, not what it holds, is what selects the portable path.
  // NotAFileBesideTest shows that even a folder by that name is chosen.
  if (c.file_beside) tree.File("bin/dxinfo.dat", "0\r\n300\r\n20\r\n");
  // Turns a case value into an environment value. nullptr becomes "", and a leading "@" is
  // replaced by the prefix, so "@data/" becomes "<root>/data/". Anything else, such as "data" or
  // "", is kept as written.
  auto expand = [&](const char* value) -> std::string {
    if (value == nullptr) return "";
    const std::string v = value;
    return v.rfind('@', 0) == 0 ? tree(v.substr(1)) : v;
  };
  const std::string xdg = expand(c.xdg_data_home);
  const std::string home = expand(c.home);
  // Whether the case field is null, not the expanded string, decides if an unset variable is
  // passed, so unset and empty stay distinct cases.
  const std::string user = tk::UserDataFolderFor(c.xdg_data_home ? xdg.c_str() : nullptr,
                                                 c.home ? home.c_str() : nullptr);
  // In the cases, veltrach/ goes under an absolute XDG_DATA_HOME whether or not it ends in a
  // slash. An empty or relative XDG_DATA_HOME falls back to HOME's .local/share. With neither
  // variable set, the path stays beside the program.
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

// Something beside the program by the settings file's name, yet no file: a portable copy's
// settings that went wrong, never a reason to read another file instead.
struct NotAFileCase {
  const char* name;
  const char* why;  // a piece of the message at start
};
// Each name selects what MakeNotAFile builds. The why text is checked only by
// NotAFileBesideProgramTest, where the refusal message must contain it.
const NotAFileCase kNotAFile[] = {{"Folder", "it is a directory"},
                                  {"Fifo", "it is a named pipe"},
                                  {"LinkToDevice", "it is a device"},
                                  {"LinkToNothing", "to a file that does not exist"}};

// Puts the case's thing at `relative` in the tree.
void MakeNotAFile(const TempTree& tree, const std::string& relative, const std::string& name) {
  // Each name matches at most one branch, so an unknown name makes nothing. A failed ASSERT_EQ
  // returns from this helper only, and the calling test goes on.
  const std::string at = tree(relative);
  if (name == "Folder") tree.Folder(relative);
  if (name == "Fifo") {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
  }
  // Followed, the link reaches a character device, so a check that follows links sees a device,
  // not a regular file.
  if (name == "LinkToDevice") fs::create_symlink("/dev/zero", at);
  // The link points at its own path plus ".nowhere", which is never made, so the link dangles and
  // fs::exists on it is false.
  if (name == "LinkToNothing") fs::create_symlink(at + ".nowhere", at);
}

class NotAFileBesideTest : public ::testing::TestWithParam<NotAFileCase> {};

// tree("user/") is never created, yet the path beside the program is still returned, whatever sits
// there.
TEST_P(NotAFileBesideTest, IsTheOneChosen) {
  TempTree tree;
  tree.Folder("bin");
  MakeNotAFile(tree, "bin/dxinfo.dat", GetParam().name);
  EXPECT_EQ(tk::ChooseSettingsPath(tree("bin/"), tree("user/"), "dxinfo.dat"),
            tree("bin/dxinfo.dat"));
}

INSTANTIATE_TEST_SUITE_P(Things, NotAFileBesideTest, ::testing::ValuesIn(kNotAFile),
                         testing_support::CaseName());

TEST(CreateFolderFor, MakesParentsAndAcceptsAFolderThatIsThere) {
  TempTree tree;
  std::string why;
  // why is streamed after the expectation so that a failure shows the reason given.
  EXPECT_TRUE(tk::CreateFolderFor(tree("a/b/c/dxinfo.dat"), why)) << why;
  EXPECT_TRUE(fs::is_directory(tree("a/b/c")));
  // A second call, with every folder already there, must still succeed.
  EXPECT_TRUE(tk::CreateFolderFor(tree("a/b/c/dxinfo.dat"), why)) << why;
  tree.File("blocker");
  // A regular file where a folder must go fails the call, and the reason names that file rather
  // than the deeper path.
  EXPECT_FALSE(tk::CreateFolderFor(tree("blocker/sub/dxinfo.dat"), why));
  EXPECT_EQ(why, tree("blocker") + " is a file, not a folder");
}

TEST(CreateFolderFor, NamesANameTooLongBeforeTryingIt) {
  TempTree tree;
  std::string why;
  // A single name of 4000 characters is refused with the limit of 255 named, before any folder is
  // attempted.
  EXPECT_FALSE(tk::CreateFolderFor(tree(std::string(4000, 'a') + "/veltrach/dxinfo.dat"), why));
  EXPECT_EQ(why, "a name in the path is 4000 characters long, longer than the system allows (255)");
  // Every name here is short, but the string is 1 + 200 + 4000 + 1 = 4202 characters long. The run
  // of slashes counts toward the length even though it adds no names.
  EXPECT_FALSE(
      tk::CreateFolderFor("/" + std::string(200, 'b') + std::string(4000, '/') + "x", why));
  EXPECT_NE(why.find("the path is 4202 characters long"), std::string::npos) << why;
}

// The system's own reason for the folder it could not make, not what creating a file in it later
// says. A folder that only its owner may enter stands in for someone else's; as root, the check
// runs as nobody in a process of its own.
TEST(CreateFolderFor, SaysPermissionDeniedWhereThatIsTheCause) {
  TempTree tree;
  // mkdtemp left the root owner-only. Opening it to 0755 lets the child running as uid 65534 pass
  // through it when the test runs as root.
  ASSERT_EQ(::chmod(tree("").c_str(), 0755), 0);
  tree.Folder("locked");
  // As root, the child runs as another user and cannot enter an owner-only folder. Otherwise, 0500
  // below removes the owner's own write permission, so nothing can be made inside locked.
  ASSERT_EQ(::chmod(tree("locked").c_str(), 0700), 0);
  if (::getuid() != 0) {
    ASSERT_EQ(::chmod(tree("locked").c_str(), 0500), 0);
  }
  const std::string path = tree("locked/data/veltrach/dxinfo.dat");
  // EXPECT_EXIT runs the block in a child process, so setuid there leaves the test process as it
  // was. The child exits 1 on failure, 0 on success and 3 if it could not drop root. The regex
  // requires the reason for the first folder that could not be made, locked/data.
  EXPECT_EXIT(
      {
        if (::getuid() == 0 && ::setuid(65534) != 0) std::_Exit(3);
        std::string why;
        const bool made = tk::CreateFolderFor(path, why);
        std::fputs(why.c_str(), stderr);
        std::_Exit(made ? 0 : 1);
      },
      ::testing::ExitedWithCode(1), "^Permission denied, making the folder .*/locked/data$");
  ::chmod(tree("locked").c_str(), 0700);
}

// ---- The whole program in the installed layout ----------------------------------------------

// bin/ holds only the program; the pictures are in share/veltrach/pics and the user's settings
// under a data folder of their own.
class InstalledProgramTest : public ::testing::Test {
 protected:
  // pics is a symlink to the source pictures, so the installed layout shares them rather than
  // copying them.
  void SetUp() override {
    testing_support::ResetProgram();
    tree.Folder("usr/bin");
    tree.Folder("usr/share/veltrach");
    fs::create_directory_symlink(testing_support::PicsDir(), tree("usr/share/veltrach/pics"));
    // usr/bin/ holds no pics, so pictures must come from usr/share/veltrach/. The user data folder
    // is set directly rather than derived from the environment.
    headless::SetProgramFolder(tree("usr/bin/"));
    headless::SetUserDataFolder(tree("home/.local/share/veltrach/"));
  }
  // Clears the user data folder so it does not point into this test's tree once TempTree removes
  // it.
  void TearDown() override {
    testing_support::ResetProgram();
    headless::SetUserDataFolder("");
  }
  // The failing tests below pair a false result with exit code 1 and one message.
  bool StartProgram() {
    return headless::Call([] { dxfrmmenu.Show(); });
  }
  // DoEvents after opening the options and after saving lets each step finish before the next
  // click or check.
  void Save() {
    headless::Click(dxfrmmenu, "cmdoptions");
    tk::DoEvents();
    headless::Click(dxfrmoptions, "Command1");  // reload time 300 -> 400
    headless::Click(dxfrmoptions, "cmdsave");
    tk::DoEvents();
  }

  // The fixture constructs the tree before SetUp and destroys it after TearDown, so each test gets
  // a fresh prefix.
  TempTree tree;
  const std::string user_file = "home/.local/share/veltrach/dxinfo.dat";
};

TEST_F(InstalledProgramTest, StartsWithDefaultsAndTheFirstSaveMakesTheUsersFolder) {
  ASSERT_TRUE(StartProgram());
  // The picture path shows that pictures came through usr/share/veltrach/pics, not bin/.
  EXPECT_EQ(dxfrmmenu.picp1.picture_path(), tree("usr/share/veltrach/pics/p1h.bmp"));
  // With no settings file anywhere, the values are 0, 300 and 20.
  EXPECT_EQ(options.moderatespeed, 0);
  EXPECT_EQ(game.reloadtime, 300);
  EXPECT_EQ(game.armoursetting, 20);
  EXPECT_FALSE(tree.Exists("home/.local/share/veltrach")) << "nothing is made before Save";
  Save();
  EXPECT_TRUE(headless::Messages().empty());
  // The file holds one value per line with "\r\n" ends: moderatespeed, reloadtime, then
  // armoursetting. The next test reads them in that order.
  EXPECT_EQ(tree.Read(user_file), "0\r\n400\r\n20\r\n");
  // Neither the settings nor a .new file appears in the program folder, so saving wrote only under
  // the user's folder.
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
  // Armour 40 comes from the file beside the program, not 60 from the user's file.
  EXPECT_EQ(game.armoursetting, 40);
  Save();
  // Save writes back to the file that was read, and the user's file keeps its bytes.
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
  // The bad file is not overwritten with defaults.
  EXPECT_EQ(tree.Read(user_file), "0\r\nlots\r\n20\r\n");
}

// The same at start: the player is told what is wrong beside the program, as for the user's own
// file, and the user's file is neither read nor touched.
class NotAFileBesideProgramTest : public InstalledProgramTest,
                                  public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileBesideProgramTest, IsRefusedByNameAndTheUsersFileIsLeftAlone) {
  tree.File(user_file, "1\r\n100\r\n60\r\n");
  // The user's file is valid and would load. A start that fails anyway shows it was not tried in
  // place of the thing beside the program.
  MakeNotAFile(tree, "usr/bin/dxinfo.dat", GetParam().name);
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find("The settings file " + tree("usr/bin/dxinfo.dat") + " cannot be used: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
  EXPECT_EQ(tree.Read(user_file), "1\r\n100\r\n60\r\n");
  // The menu stays hidden after the refusal.
  EXPECT_FALSE(dxfrmmenu.Visible());
}

INSTANTIATE_TEST_SUITE_P(Things, NotAFileBesideProgramTest, ::testing::ValuesIn(kNotAFile),
                         testing_support::CaseName());

// XDG_DATA_HOME that cannot hold a folder: the game starts with the design values, and Save says
// why it cannot keep them, the reason first, a long path shortened in the box and whole on
// standard error.
TEST_F(InstalledProgramTest, AUserFolderUnderAFileStartsAndSaveSaysWhy) {
  // A regular file named xdg sits where the user data folder's parent would have to be, so
  // veltrach/ under it can never be made.
  tree.File("xdg", "someone's notes\n");
  headless::SetUserDataFolder(tree("xdg/veltrach/"));
  ::testing::internal::CaptureStderr();
  // The warning comes at start, on standard error only, before any Save, while no box is shown.
  ASSERT_TRUE(StartProgram());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Save cannot keep settings, as " + tree("xdg") +
                      " is a file, not a folder: " + tree("xdg/veltrach/dxinfo.dat")),
            std::string::npos)
      << said;
  EXPECT_TRUE(headless::Messages().empty());
  // The design values are in force, although no file could be read or made.
  EXPECT_EQ(game.reloadtime, 300);
  Save();
  ASSERT_EQ(headless::Messages().size(), 1U);
  EXPECT_EQ(headless::Messages()[0].text,
            "The settings were not saved: " + tree("xdg") + " is a file, not a folder (for " +
                tree("xdg/veltrach/dxinfo.dat") + "). They stay in force until the game ends.");
  EXPECT_FALSE(headless::Ended());
  // After the failed save the game keeps running with the new reload time.
  EXPECT_EQ(game.reloadtime, 400) << "the change stays in force";
  // The file that blocked the folder keeps its content.
  EXPECT_EQ(tree.Read("xdg"), "someone's notes\n");
}

TEST_F(InstalledProgramTest, AUserFolderWithAVeryLongNameStaysReadable) {
  const std::string long_name = std::string(4000, 'a');
  // The 4000-character name exceeds the 255 limit, so the folder is refused at start and again at
  // Save.
  headless::SetUserDataFolder(tree(long_name + "/veltrach/"));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(StartProgram());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "Save cannot keep settings, as a name in the path is 4000 characters long"),
            std::string::npos);
  ::testing::internal::CaptureStderr();
  // Capturing again around Save separates what Save writes from what the start wrote.
  Save();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& box = headless::Messages()[0].text;
  // rfind at position 0 checks that the box text begins with the reason.
  EXPECT_EQ(box.rfind("The settings were not saved: a name in the path is 4000 characters long, "
                      "longer than the system allows (255) (for ",
                      0),
            0U)
      << box;
  // Under 400 characters means most of the 4000 a's were cut, keeping a few at each end around
  // "...".
  EXPECT_LT(box.size(), 400U) << box;
  EXPECT_NE(box.find("aaa...aaa"), std::string::npos) << box;
  EXPECT_NE(box.find("aaa/veltrach/dxinfo.dat). They stay in force until the game ends."),
            std::string::npos)
      << box;
  EXPECT_NE(said.find(tree(long_name + "/veltrach/dxinfo.dat")), std::string::npos)
      << "standard error has the path whole";
}

TEST_F(InstalledProgramTest, NoPicturesAnywhereNamesBothPlacesAndEnds) {
  // fs::remove deletes only the symlink, not the pictures it points to, leaving neither place with
  // pics.
  fs::remove(tree("usr/share/veltrach/pics"));
  EXPECT_FALSE(StartProgram());
  EXPECT_EQ(headless::ExitCode(), 1);
  ASSERT_EQ(headless::Messages().size(), 1U);
  const std::string& text = headless::Messages()[0].text;
  EXPECT_NE(text.find(tree("usr/bin/")), std::string::npos) << text;
  EXPECT_NE(text.find(tree("usr/share/veltrach/")), std::string::npos) << text;
}

}  // namespace
