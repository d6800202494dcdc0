// Command-line words and the setup test.
#include "system/command_line.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

TEST(CommandLineTest, SplitsOnControlCharactersAndBlanks) {
  // The byte 0x01 parts "/c" from "two" with no blank between them, and a run of separators yields
  // no empty word. Quotes stay in the word. The byte 0xE9 is negative where char is signed, yet it
  // must not count as a control character. Asking past the last word gives an empty string.
  const CommandLine line(" \t/c\x01two  \x1f\"three\"\xe9 ");
  EXPECT_EQ(line.CommandParam(1), "/c");
  EXPECT_EQ(line.CommandParam(2), "two");
  EXPECT_EQ(line.CommandParam(3), "\"three\"\xe9");
  EXPECT_EQ(line.CommandParam(4), "");
  // The explicit length 3 carries the NUL and the "b" into the string; from a bare literal the
  // copy would stop at the NUL.
  EXPECT_EQ(CommandLine(std::string("a\0b", 3)).CommandParam(2), "") << "a NUL ends the line";
}

TEST(CommandLineTest, OnlyAFirstWordOfExactlySlashCIsSetup) {
  // The comparison is with the whole first word and minds case: "/c\t1234" is setup because the
  // tab ends the word, while "/c:1234" is a single longer word.
  const std::pair<const char*, bool> cases[] = {
      {"", false},        {" \t ", false}, {"/c", true},       {"  \t/c", true},  {"/c /s", true},
      {"/c\t1234", true}, {"/C", false},   {"/s", false},      {"/S", false},     {"-c", false},
      {"c", false},       {"/cs", false},  {"/c:1234", false}, {"\"/c\"", false}, {"/s /c", false},
  };
  for (const auto& [text, setup] : cases) EXPECT_EQ(CommandLine(text).IsSetupMode(), setup) << "'" << text << "'";
}

TEST(CommandLineTest, ArgumentsAreJoinedBySingleBlanks) {
  const char* argv[] = {"mxq", "/c", "x y"};
  // The program name is left out, so the line is "/c x y" and its third word is "y". The bounds of
  // the original arguments are lost, which is why "/c x" passed as one argument also means setup.
  const CommandLine line = CommandLine::FromArguments(3, argv);
  EXPECT_TRUE(line.IsSetupMode());
  EXPECT_EQ(line.CommandParam(3), "y");
  const char* quoted[] = {"mxq", "/c x"};
  EXPECT_TRUE(CommandLine::FromArguments(2, quoted).IsSetupMode());
  const char* none[] = {"mxq"};
  EXPECT_FALSE(CommandLine::FromArguments(1, none).IsSetupMode());
}

}  // namespace
}  // namespace mxq
