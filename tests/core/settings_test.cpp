// The six settings: defaults, loading each key on its own, saving all of them or none.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "core/errors.h"
#include "file_size_limit.h"
#include "temp_dir.h"

namespace mxq {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

class SettingsFileTest : public ::testing::Test {
 protected:
  Settings Load(const std::string& options) {
    WriteText(file_, "[Options]\n" + options);
    Settings settings;
    settings.NumBugs = 1234;  // loading must overwrite every field
    LoadSettings(settings, file_);
    return settings;
  }

  TempDir dir_;
  std::filesystem::path file_ = dir_ / "WUBL.INI";
};

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
  Settings settings{1, 2, 3, 4, 5, 6};
  LoadSettings(settings, file_);
  EXPECT_EQ(settings, (Settings{8, 9, 9, 8, 0, 5}));
}

TEST_F(SettingsFileTest, BugSpeedDefaultsFromTheLoadedLength) {
  EXPECT_EQ(Load("BugLength=15\n"), (Settings{8, 9, 15, 14, 0, 5}));
  EXPECT_EQ(Load("BugLength=15\nBugSpeed=3\n"), (Settings{8, 9, 15, 3, 0, 5}));
  EXPECT_EQ(Load("BugLength=-32768\n").BugSpeed, 32767);
}

struct ValueCase {
  const char* text;
  std::int16_t value;  // NumBugs after loading; 8 is the default
};

TEST_F(SettingsFileTest, ValueTextsGiveTheFieldOrTheDefault) {
  // clang-format off
  const ValueCase cases[] = {
      {"12", 12},          {"+12", 12},          {" 12", 12},        {"007", 7},          {"-12", -12},
      {"-0", 0},           {"12 ", 12},          {"1 2", 8},         {"- 12", 8},         {"12abc", 8},
      {"abc", 8},          {"+", 8},             {"", 8},            {"\t12", 12},        {"$1F", 31},
      {"$1f", 31},         {"-$1F", -31},        {"$", 8},           {"$1G", 8},          {"0x1F", 31},
      {"0X1f", 31},        {"0x", 8},            {"-0x1F", 8},       {"0x-1", 8},         {"99999", -31073},
      {"65536", 0},        {"32768", -32768},    {"2147483647", -1}, {"2147483648", 8},   {"-2147483648", 0},
      {"$FFFFFFFF", -1},   {"$100000000", 8},    {"$000000001F", 31}, {"300", 300},
  };
  // clang-format on
  // Blanks around a value in the file are the file's, not the value's: " 12", "12 " and "\t12"
  // read as 12 there. Integer text itself refuses "12 " and "\t12" (see the integer text tests).
  for (const ValueCase& c : cases) EXPECT_EQ(Load(std::string("NumBugs=") + c.text + "\n").NumBugs, c.value) << c.text;
}

TEST_F(SettingsFileTest, QuotedBlanksReachTheIntegerText) {
  EXPECT_EQ(Load("NumBugs=\"12 \"\n").NumBugs, 8);
  EXPECT_EQ(Load("NumBugs=\" 12\"\n").NumBugs, 12);
  EXPECT_EQ(Load("NumBugs=\" 0x1F\"\n").NumBugs, 8);
  EXPECT_EQ(Load("NumBugs=\"\t12\"\n").NumBugs, 8);
}

TEST_F(SettingsFileTest, EachKeyLoadsOnItsOwn) {
  EXPECT_EQ(Load("NumBugs=x\nBugThick=3\nBugLength=y\nBugSpeed=2\nBugTrails=2\nBugBounce=-1\n"),
            (Settings{8, 3, 9, 2, 2, -1}));
}

TEST_F(SettingsFileTest, SavesInOrderInDecimal) {
  Load("BugLength=0x1F\nNumBugs=99999\n");
  Settings settings;
  LoadSettings(settings, file_);
  SaveSettings(settings, file_);
  EXPECT_EQ(ReadText(file_),
            "[Options]\nBugLength=31\nNumBugs=-31073\nBugThick=9\nBugSpeed=30\nBugTrails=0\nBugBounce=5\n");

  SaveSettings(Settings{}, dir_ / "new.ini");
  EXPECT_EQ(ReadText(dir_ / "new.ini"),
            "[Options]\nNumBugs=8\nBugThick=9\nBugLength=9\nBugSpeed=8\nBugTrails=0\nBugBounce=5\n");
}

TEST_F(SettingsFileTest, ASaveIsAllOrNothing) {
  // The new file is larger than the old one: a size limit between the two makes the one
  // replacement fail, as a full disk would, after the first keys were set in memory.
  const std::string old = "; mine\n[Options]\nNumBugs=3\n";
  WriteText(file_, old);
  std::string message;
  try {
    const testing::FileSizeLimit limit(40);
    SaveSettings(Settings{}, file_);
  } catch (const Exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "Unable to write to WUBL.INI");
  EXPECT_EQ(ReadText(file_), old);
}

TEST_F(SettingsFileTest, AFileTooLargeToReadIsNeverRewritten) {
  // A sparse gigabyte: its keys are not read, and a save neither rewrites nor fills it.
  WriteText(file_, "[Options]\nNumBugs=3\n");
  std::filesystem::resize_file(file_, std::uintmax_t{1} << 30);
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  Settings settings{1, 2, 3, 4, 5, 6};
  LoadSettings(settings, file_);
  EXPECT_EQ(settings, Settings{});
  EXPECT_THROW(SaveSettings(settings, file_), Exception);
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
}

// A save killed at any moment leaves the old file or the new one, byte for byte, and the next
// save removes whatever temporary file the killed one left.
TEST_F(SettingsFileTest, AKilledSaveLeavesTheOldFileOrTheNew) {
  const Settings first{1, 2, 3, 2, 0, 5};
  const Settings second{200, 100, 20, 19, 1, -32768};
  WriteText(file_, "; mine\n[Options]\nNumBugs=7\n[Other]\nk=v\n");
  SaveSettings(second, file_);
  const std::string secondText = ReadText(file_);
  SaveSettings(first, file_);
  const std::string firstText = ReadText(file_);
  ASSERT_NE(firstText, secondText);

  std::minstd_rand delays(7);
  int changed = 0;
  std::string previous = firstText;
  for (int kill = 0; kill < 300; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 0;; ++n) SaveSettings(n % 2 == 0 ? second : first, file_);
    }
    ::usleep(static_cast<useconds_t>(delays() % 4000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = ReadText(file_);
    ASSERT_TRUE(now == firstText || now == secondText) << "after kill " << kill << ":\n" << now;
    changed += now != previous;
    previous = now;
  }
  EXPECT_GT(changed, 0) << "no save ever completed: the test proves nothing";
  SaveSettings(first, file_);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "a temporary file stayed";
}

TEST(SettingsNowhereTest, NoPlaceLoadsTheDefaultsAndCannotSave) {
  Settings settings{1, 2, 3, 4, 5, 6};
  LoadSettings(settings, {});
  EXPECT_EQ(settings, Settings{});
  try {
    SaveSettings(settings, {});
    ADD_FAILURE() << "saved nowhere";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Unable to write to WUBL.INI");
  }
}

struct PathCase {
  const char* name;
  const char* configHome;  // nullptr: unset
  const char* home;        // nullptr: unset
  std::string expected;    // "passwd": under the home folder from the password database
};

class SettingsFilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsFilePathTest, TakesOnlyAbsoluteFolders) {
  const PathCase& c = GetParam();
  const testing::ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome);
  const testing::ScopedEnvironment home("HOME", c.home);
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::filesystem::path expected = c.expected == "passwd"
                                             ? std::filesystem::path(user->pw_dir) / ".config/WUBL.INI"
                                             : std::filesystem::path(c.expected);
  EXPECT_EQ(SettingsFilePath(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SettingsFilePathTest,
    ::testing::Values(PathCase{"config_home", "/x/conf", "/home/u", "/x/conf/WUBL.INI"},
                      PathCase{"relative_config_home", "relative/conf", "/home/u", "/home/u/.config/WUBL.INI"},
                      PathCase{"empty_config_home", "", "/home/u", "/home/u/.config/WUBL.INI"},
                      PathCase{"no_config_home", nullptr, "/home/u", "/home/u/.config/WUBL.INI"},
                      PathCase{"relative_home", nullptr, "u", "passwd"}, PathCase{"empty_home", "", "", "passwd"},
                      PathCase{"no_home", nullptr, nullptr, "passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxq
