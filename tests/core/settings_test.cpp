// The six settings: defaults, loading each key on its own, saving in order, failing whole.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "core/errors.h"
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
  const ValueCase cases[] = {
      {"12", 12},          {"+12", 12},          {" 12", 12},        {"007", 7},          {"-12", -12},
      {"-0", 0},           {"12 ", 12},          {"1 2", 8},         {"- 12", 8},         {"12abc", 8},
      {"abc", 8},          {"+", 8},             {"", 8},            {"\t12", 12},        {"$1F", 31},
      {"$1f", 31},         {"-$1F", -31},        {"$", 8},           {"$1G", 8},          {"0x1F", 31},
      {"0X1f", 31},        {"0x", 8},            {"-0x1F", 8},       {"0x-1", 8},         {"99999", -31073},
      {"65536", 0},        {"32768", -32768},    {"2147483647", -1}, {"2147483648", 8},   {"-2147483648", 0},
      {"$FFFFFFFF", -1},   {"$100000000", 8},    {"$000000001F", 31}, {"300", 300},
  };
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

TEST_F(SettingsFileTest, StopsAtTheFirstWriteThatFails) {
  // The file grows with each key: 20 bytes after NumBugs, 31 after BugThick, 43 after
  // BugLength. A size limit of 35 bytes makes the third write fail, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 35;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    SaveSettings(Settings{}, file_);
  } catch (const Exception& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(message, "Unable to write to WUBL.INI");
  EXPECT_EQ(ReadText(file_), "[Options]\nNumBugs=8\nBugThick=9\n");
}

TEST(SettingsFilePathTest, FollowsTheXdgRules) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = savedConfig ? savedConfig : "";
  ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/home/u", 1);
  const std::string home = std::getenv("HOME");
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(SettingsFilePath(), "/x/conf/WUBL.INI");
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  EXPECT_EQ(SettingsFilePath(), std::filesystem::path(home) / ".config/WUBL.INI");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(SettingsFilePath(), std::filesystem::path(home) / ".config/WUBL.INI");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFilePath(), std::filesystem::path(home) / ".config/WUBL.INI");
  if (savedConfig) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

}  // namespace
}  // namespace mxq
