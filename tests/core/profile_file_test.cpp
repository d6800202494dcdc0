// The settings file's line syntax and its edits in place.
#include "core/profile_file.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

// Checks reading and writing one key of an INI text held in memory, with no file on disk.
// ProfileValue returns the key's value, or an empty string where none is found; ProfileWithValue
// returns the text with that key set. Two tables, one of reads and one of edits, pin the syntax
// case by case. The plain tests at the end chain both functions and feed the reader texts of
// several megabytes.
struct ReadCase {
  const char* name;
  std::string content;
  std::string expected;  // the value of Options/NumBugs
};

class ProfileValueTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileValueTest, ReadsAsUsersExpect) {
  EXPECT_EQ(ProfileValue(GetParam().content, "Options", "NumBugs"), GetParam().expected);
}

// The search ends with the first matching section: a NumBugs in a second [Options] is not found.
// Text behind the bracket is ignored but the section still opens, so a key on the header line is
// lost while one on the next line counts. One matching pair of quotes is removed, after trimming,
// which is how ' 12' keeps its blank and ""12"" becomes "12". The explicit lengths in nul_bytes
// keep the NUL bytes; a plain literal would stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    LineSyntax, ProfileValueTest,
    ::testing::Values(
        ReadCase{"plain", "[Options]\nNumBugs=12\n", "12"},
        ReadCase{"names_ignore_case", "[oPTIONS]\nnumbugs=12\n", "12"},
        ReadCase{"blanks_trimmed", "  [ Options\t]  \n \tNumBugs \t=  12 \t\n", "12"},
        ReadCase{"comment_line", "[Options]\n;NumBugs=3\nNumBugs=12\n", "12"},
        ReadCase{"semicolon_in_value", "[Options]\nNumBugs=12;3\n", "12;3"},
        ReadCase{"double_quotes", "[Options]\nNumBugs=\"12\"\n", "12"},
        ReadCase{"single_quotes", "[Options]\nNumBugs=' 12'\n", " 12"},
        ReadCase{"mismatched_quotes", "[Options]\nNumBugs=\"12'\n", "\"12'"},
        ReadCase{"one_pair_only", "[Options]\nNumBugs=\"\"12\"\"\n", "\"12\""},
        ReadCase{"first_key_wins", "[Options]\nNumBugs=1\nNumBugs=2\n", "1"},
        ReadCase{"first_section_wins", "[Options]\nX=1\n[Options]\nNumBugs=2\n", ""},
        ReadCase{"other_section", "[Other]\nNumBugs=1\n[Options]\nBugThick=2\n", ""},
        ReadCase{"text_after_bracket", "[Options]NumBugs=4\n", ""},
        ReadCase{"section_after_bracket_text", "[Options] trailing\nNumBugs=4\n", "4"},
        ReadCase{"crlf", "[Options]\r\nNumBugs=12\r\n", "12"}, ReadCase{"cr", "[Options]\rNumBugs=12\r", "12"},
        ReadCase{"no_last_line_end", "[Options]\nNumBugs=12", "12"},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF[Options]\nNumBugs=12\n", "12"},
        ReadCase{"empty_value", "[Options]\nNumBugs=\n", ""},
        ReadCase{"line_without_equals", "[Options]\nNumBugs\nNumBugs=5\n", "5"},
        ReadCase{"key_before_any_section", "NumBugs=1\n[Options]\n", ""},
        ReadCase{"long_value_cut", "[Options]\nNumBugs=" + std::string(300, '7') + "\n", std::string(255, '7')},
        ReadCase{"nul_bytes", std::string("[Options]\nNum\0Bugs=1\nNumBugs=2\0\n", 31), std::string("2\0", 2)},
        ReadCase{"empty_file", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
  const char* name;
  std::string before;
  // The whole text is compared, so a change to any other line fails the case too.
  std::string after;  // after setting Options/NumBugs to 7
};

class ProfileWithValueTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWithValueTest, EditsInPlace) {
  EXPECT_EQ(ProfileWithValue(GetParam().before, "Options", "NumBugs", "7"), GetParam().after);
}

// A replaced line keeps the key's spelling but loses its indent, its blanks around the equals sign
// and the rest of its value. A new key goes directly after the section's last key, ahead of the
// blank lines that part it from the next section, or after the header if there are no keys. Added
// lines take the line end in use, and a last line without one gets it first, or the two lines
// would join.
INSTANTIATE_TEST_SUITE_P(
    Edits, ProfileWithValueTest,
    ::testing::Values(
        WriteCase{"new_file", "", "[Options]\nNumBugs=7\n"},
        WriteCase{"replaces_keeping_spelling", "[options]\n  numbugs = 12 ; x\nZ=1\n", "[options]\nnumbugs=7\nZ=1\n"},
        WriteCase{"keeps_everything_else", "; top\n\n[A]\nk=v\n\n[Options]\n;c\nNumBugs=1\nodd line\n[B]\nx=y\n",
                  "; top\n\n[A]\nk=v\n\n[Options]\n;c\nNumBugs=7\nodd line\n[B]\nx=y\n"},
        WriteCase{"new_key_after_last_key", "[Options]\nA=1\n\n; gap\nB=2\n\n[Other]\n",
                  "[Options]\nA=1\n\n; gap\nB=2\nNumBugs=7\n\n[Other]\n"},
        WriteCase{"new_key_in_empty_section", "[Options]\n[Other]\nx=1\n", "[Options]\nNumBugs=7\n[Other]\nx=1\n"},
        WriteCase{"new_section_at_end", "[Other]\nx=1\n", "[Other]\nx=1\n[Options]\nNumBugs=7\n"},
        WriteCase{"new_section_no_last_line_end", "[Other]\nx=1", "[Other]\nx=1\n[Options]\nNumBugs=7\n"},
        WriteCase{"key_on_last_line_without_end", "[Options]\nA=1", "[Options]\nA=1\nNumBugs=7\n"},
        WriteCase{"crlf_file", "[Other]\r\nx=1\r\n", "[Other]\r\nx=1\r\n[Options]\r\nNumBugs=7\r\n"},
        WriteCase{"crlf_new_key", "[Options]\r\nA=1\r\n", "[Options]\r\nA=1\r\nNumBugs=7\r\n"},
        WriteCase{"cr_file", "[Options]\rNumBugs=1\rA=2\r", "[Options]\rNumBugs=7\rA=2\r"},
        WriteCase{"byte_order_mark_kept", "\xEF\xBB\xBF[Options]\nNumBugs=1\n", "\xEF\xBB\xBF[Options]\nNumBugs=7\n"},
        WriteCase{"first_of_repeats", "[Options]\nNumBugs=1\nNumBugs=2\n", "[Options]\nNumBugs=7\nNumBugs=2\n"},
        // The file's line end is CR, but a CR before the LF that follows would make one CRLF.
        WriteCase{"mixed_line_ends_keep_every_line", "[Options]\rb=1\r\n\n[Next]\rz=2\r",
                  "[Options]\rb=1\r\nNumBugs=7\r\n\n[Next]\rz=2\r"},
        WriteCase{"cr_before_a_cr_line", "[Options]\rb=1\r\r[Next]\r", "[Options]\rb=1\rNumBugs=7\r\r[Next]\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWithValueTest, AWrittenValueReadsBack) {
  std::string text = "garbage\x01\xFF\n[Options]\nNumBugs=1\n";
  // Each pass edits the result of the one before: the first replaces a value, the other two add
  // keys. Reading back only afterwards shows that later edits leave earlier ones intact.
  for (const char* key : {"NumBugs", "BugThick", "BugLength"}) text = ProfileWithValue(text, "Options", key, key);
  for (const char* key : {"NumBugs", "BugThick", "BugLength"}) EXPECT_EQ(ProfileValue(text, "Options", key), key);
  // The line before the section is 10 bytes: seven letters, two bytes that are not plain text, and
  // the line end.
  EXPECT_EQ(text.substr(0, 10), "garbage\x01\xFF\n");
}

TEST(ProfileValueTest, HostileTextsGiveShortValues) {
  const std::string megabytes(8 << 20, 'x');
  const std::string cases[] = {
      megabytes,                                              // no line end at all
      "[Options]\nNumBugs=" + megabytes + "\n",               // one huge value
      std::string(4 << 20, '\n') + "[Options]\nNumBugs=5\n",  // millions of empty lines
      std::string(4 << 20, '\0'),                             // NUL bytes
      std::string(4 << 20, '['),                              // one endless section name
  };
  for (const std::string& content : cases) {
    EXPECT_LE(ProfileValue(content, "Options", "NumBugs").size(), kMaxProfileValue);
  }
  // The size check above would also pass on an empty result; this shows that the reader gets past
  // 4194304 empty lines to the key.
  EXPECT_EQ(ProfileValue(cases[2], "Options", "NumBugs"), "5");
}

}  // namespace
}  // namespace mxq
