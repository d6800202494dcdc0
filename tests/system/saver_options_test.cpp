// The saver's options: settings for one run, the host window, help and version, and the errors
// that name the option.
#include "system/saver_options.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

// The numbers in a Settings stand for bugs, thickness, length, speed, trails and bounce, in that
// order; the defaults are 8, 9, 9, 8, 0, 5. A case that sets only the bounce to 2 therefore
// expects 8, 9, 9, 8, 0, 2.
struct OptionsCase {
  const char* name;
  const char* commandLine;
  Settings expected;  // the defaults with the options applied
  // These two have defaults so that a case names them only when it expects something other than a
  // plain run in a window of its own.
  SaverOptions::Request request = SaverOptions::Request::kRun;
  bool hosted = false;
};

class SaverOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// Applies the parsed options to default settings and compares the whole result, so an option that
// touched a setting it does not name would show too.
TEST_P(SaverOptionsTest, OverrideSettingsForTheRun) {
  const SaverOptions options = ParseSaverOptions(CommandLine(GetParam().commandLine));
  Settings settings;
  options.ApplyTo(settings);
  EXPECT_EQ(settings, GetParam().expected);
  EXPECT_EQ(options.request, GetParam().request);
  EXPECT_EQ(options.Hosted(), GetParam().hosted);
}

// Numbers may be decimal, or hexadecimal after $ or 0x: $1F is 31. They are kept in 16 bits and
// wrap, so 99999 becomes 99999 - 131072 = -31073. Unknown words with a slash, one dash or no dash
// are passed over, since whatever starts a saver may add its own; two dashes make an unknown word
// an error, as the error cases below show. Of repeated options the last one counts.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SaverOptionsTest,
    ::testing::Values(
        OptionsCase{"nothing", "", Settings{}},
        OptionsCase{"other_words_alone", "/s /C hello /c x -c -frobnicate - -num-bug", Settings{}},
        OptionsCase{"every_number", "--num-bugs 20 --bug-thick 3 --bug-length 12 --bug-speed 4 --bug-bounce -7",
                    Settings{20, 3, 12, 4, 0, -7}},
        OptionsCase{"one_dash", "-num-bugs $10 -trails", Settings{16, 9, 9, 8, 1, 5}},
        OptionsCase{"integer_text", "--num-bugs $1F --bug-thick +5 --bug-bounce 99999",
                    Settings{31, 5, 9, 8, 0, -31073}},
        OptionsCase{"zero_x_as_in_the_file", "--num-bugs 0x10 --bug-thick 0X1f", Settings{16, 31, 9, 8, 0, 5}},
        OptionsCase{"value_after_equals", "--num-bugs=200 -bug-thick=3 --bug-bounce=-2", Settings{200, 3, 9, 8, 0, -2}},
        OptionsCase{"window_id_after_equals", "--window-id=0x1e00003", Settings{}, SaverOptions::Request::kRun, true},
        OptionsCase{"later_wins", "--trails --no-trails --num-bugs 3 --num-bugs 4", Settings{4, 9, 9, 8, 0, 5}},
        OptionsCase{"among_other_words", "/s --num-bugs 3 junk", Settings{3, 9, 9, 8, 0, 5}},
        OptionsCase{"help", "--num-bugs 3 --help", Settings{3, 9, 9, 8, 0, 5}, SaverOptions::Request::kHelp},
        OptionsCase{"version", "-version", Settings{}, SaverOptions::Request::kVersion},
        OptionsCase{"help_wins_over_version", "--version --help", Settings{}, SaverOptions::Request::kHelp},
        OptionsCase{"root", "-root --bug-bounce 2", Settings{8, 9, 9, 8, 0, 2}, SaverOptions::Request::kRun, true},
        OptionsCase{"window_id", "--window-id 0x1e00003", Settings{}, SaverOptions::Request::kRun, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The message spells the option with two dashes even when it was typed with one: "-bug-thick 0x"
// is reported as --bug-thick. An empty value after "=" counts as missing. --idle is stricter than
// the bug numbers: "+5" is refused here but accepted by --bug-thick, and 99999999999, too large
// for 32 bits, must be refused and not wrapped into range.
TEST(SaverOptionsErrorTest, NameTheOption) {
  const std::pair<const char*, const char*> cases[] = {
      {"--num-bugs abc", "--num-bugs: 'abc' is not a valid integer value"},
      {"-bug-thick 0x", "--bug-thick: '0x' is not a valid integer value"},
      {"--bug-speed 12abc", "--bug-speed: '12abc' is not a valid integer value"},
      {"--num-bugs 0x", "--num-bugs: '0x' is not a valid integer value"},
      {"--num-bugs=abc", "--num-bugs: 'abc' is not a valid integer value"},
      {"--bug-length", "--bug-length needs a value"},
      {"--num-bugs=", "--num-bugs needs a value"},
      {"--trails --window-id", "--window-id needs a value"},
      {"--num-bug 5", "unknown option '--num-bug' (mxq --help lists them)"},
      {"--trail", "unknown option '--trail' (mxq --help lists them)"},
      {"/s --frobnicate", "unknown option '--frobnicate' (mxq --help lists them)"},
      {"--", "unknown option '--' (mxq --help lists them)"},
      {"--trails=1", "--trails takes no value"},
      {"-root=yes", "--root takes no value"},
      {"--idle", "--idle needs a value"},
      {"--idle 0", "--idle: '0' is not a number of seconds from 1 to 86400"},
      {"--idle -5", "--idle: '-5' is not a number of seconds from 1 to 86400"},
      {"--idle +5", "--idle: '+5' is not a number of seconds from 1 to 86400"},
      {"--idle 1.5", "--idle: '1.5' is not a number of seconds from 1 to 86400"},
      {"--idle 86401", "--idle: '86401' is not a number of seconds from 1 to 86400"},
      {"--idle 99999999999", "--idle: '99999999999' is not a number of seconds from 1 to 86400"},
      {"--idle=abc", "--idle: 'abc' is not a number of seconds from 1 to 86400"},
  };
  for (const auto& [commandLine, message] : cases) {
    try {
      ParseSaverOptions(CommandLine(commandLine));
      // Reached only when the parser did not throw; without it a command line wrongly accepted
      // would pass unnoticed.
      ADD_FAILURE() << commandLine << " was taken";
    } catch (const UsageError& error) {
      // One side is made a std::string so that the texts are compared and not the addresses of two
      // C strings.
      EXPECT_EQ(error.what(), std::string(message));
    }
  }
}

// Both ends of the range are taken; the error cases refuse their neighbours 0 and 86401. Without
// the option the value is absent, which is how a run without an idle watch can be told apart.
TEST(SaverOptionsTest, IdleTakesWholeSecondsFromOneToADay) {
  EXPECT_EQ(ParseSaverOptions(CommandLine("--idle 1")).idleSeconds, 1);
  EXPECT_EQ(ParseSaverOptions(CommandLine("-idle=300 --num-bugs 3")).idleSeconds, 300);
  EXPECT_EQ(ParseSaverOptions(CommandLine("--idle 86400")).idleSeconds, 86400);
  EXPECT_FALSE(ParseSaverOptions(CommandLine("--num-bugs 3")).idleSeconds);
}

TEST(RunKindTest, DecidedOnceFromTheWordsAndTheOptions) {
  const struct {
    const char* commandLine;
    RunKind kind;
  } cases[] = {
      {"", RunKind::kSaver},
      {"/s --num-bugs 3", RunKind::kSaver},
      {"--root", RunKind::kSaver},
      {"/c", RunKind::kSetup},
      {"/c --idle 300", RunKind::kSetup},
      {"x /c", RunKind::kSaver},
      {"--idle 300", RunKind::kIdleWatcher},
      {"--idle 300 --root", RunKind::kIdleWatcher},
      {"/c --help", RunKind::kHelp},
      {"--idle 5 --version", RunKind::kVersion},
      {"/c --end", RunKind::kEnd},
      {"--idle 300 --end", RunKind::kEnd},
      {"--end --version", RunKind::kVersion},
  };
  for (const auto& [commandLine, kind] : cases) {
    const CommandLine words(commandLine);
    EXPECT_EQ(KindOfRun(words, ParseSaverOptions(words)), kind) << commandLine;
  }
}

TEST(SaverOptionsTest, DefaultsLeaveTheFileUnread) {
  EXPECT_FALSE(ParseSaverOptions(CommandLine("--root --num-bugs 3")).defaults);
  EXPECT_TRUE(ParseSaverOptions(CommandLine("--root --defaults --num-bugs 3")).defaults);
}

TEST(WindowIdTest, AsDaemonsWriteThem) {
  EXPECT_EQ(ParseWindowId("0x1e00003"), 0x1e00003u);
  EXPECT_EQ(ParseWindowId("0X1E00003"), 0x1e00003u);
  EXPECT_EQ(ParseWindowId("31457283"), 31457283u);
  EXPECT_EQ(ParseWindowId("0x1FFFFFFF"), 0x1FFFFFFFu) << "the largest X resource id";
  EXPECT_EQ(ParseWindowId("2147483647"), 2147483647u);
  // The largest id taken is 2147483647, so one more is refused. 4294967296 and 0x100000000 would
  // both become 0 if cut to 32 bits and must fail before that. The signs and the $ that the bug
  // numbers allow are not allowed here.
  for (const char* bad : {"", "0", "0x", "0x0", "-5", "+5", "12a", "0x1G", "0x-1", "0x$1", "0xFFFFFFFF", "2147483648",
                          "4294967296", "0x100000000", " 5", "$1F"}) {
    EXPECT_EQ(ParseWindowId(bad), std::nullopt) << bad;
  }
}

TEST(WindowIdTest, TheExplicitIdThenTheDaemonsThenTheRoot) {
  // The variable's value is passed in as an argument, so no case depends on the environment.
  const auto host = [](const char* commandLine, const char* variable) {
    return HostWindowId(ParseSaverOptions(CommandLine(commandLine)), variable);
  };
  EXPECT_EQ(host("--root", "0x400001"), 0x400001u);
  // The same id as in the line before, in decimal: 0x400001 is 4194304 + 1.
  EXPECT_EQ(host("--root", "4194305"), 4194305u);
  EXPECT_EQ(host("--root", nullptr), std::nullopt) << "the root window";
  EXPECT_EQ(host("--root", ""), std::nullopt) << "the root window";
  EXPECT_EQ(host("--window-id 77 --root", "0x400001"), 77u);
  // A value that cannot be read is an error; only a null or empty one means the root window.
  EXPECT_THROW(host("--root", "garbage"), UsageError);
  EXPECT_THROW(host("--window-id nope", nullptr), UsageError);
}

TEST(UsageTest, EveryOptionOnALineOfItsOwnWithinEightyColumns) {
  const std::string usage = UsageText();
  // Each text includes the indent and the line break, so both the column where the description
  // starts and the place where it wraps are fixed. Rewording the help means changing these too.
  for (const char* line :
       {"  /c                as the first word: open the setup dialog, which saves the\n",
        "  --num-bugs N      how many bugs crawl (at most 200 are drawn) (default 8;\n",
        "  --trails          keep what the bugs draw instead of wiping it every frame\n",
        "  --no-trails       the opposite of --trails.\n",
        "  --bug-bounce N    how far a bug jumps back when its step lands on something\n",
        "  --root            draw in the window that $XSCREENSAVER_WINDOW names, or on\n",
        "  --window-id ID    draw in window ID (hexadecimal after 0x, or decimal).\n",
        "  --defaults        start from the built-in defaults, not the settings file: the\n",
        "  --help            print this text and end.\n", "  --version         print the version and end.\n",
        "  255               the X display or the Wayland compositor cannot be reached.\n"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line << "in\n" << usage;
  }
  for (const char* option : {"--bug-thick N ", "--bug-length N ", "--bug-speed N "}) {
    EXPECT_NE(usage.find("\n  " + std::string(option)), std::string::npos) << option;
  }
  std::size_t start = 0;
  // The condition finds the next line break and the step moves past it. The length leaves the
  // break out, so a line of exactly 80 passes.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace mxq
