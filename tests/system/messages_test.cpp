// Our lines stay one line: control bytes and broken UTF-8 in a value are written escaped.
#include "system/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace mxq {
namespace {

// Both texts are std::string because a case may hold a NUL byte, at which a C string would end.
struct Case {
  const char* name;
  std::string text;
  std::string line;
};

class OneLineTest : public testing::TestWithParam<Case> {};

TEST_P(OneLineTest, EscapesWhatWouldBreakTheLine) { EXPECT_EQ(OneLine(GetParam().text), GetParam().line); }

// A backslash is doubled so that a real newline, written \n, differs from a typed backslash and n,
// written \\n. A well-formed control character is escaped by its code point: the bytes c2 9b
// become \x9b. Malformed input is escaped byte by byte, so the cut sequence e2 82 becomes
// \xe2\x82. That literal with c2 9b is split because "2" would otherwise be read as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(
    Values, OneLineTest,
    testing::Values(Case{"plain", "cannot open display ':0'", "cannot open display ':0'"},
                    Case{"newline", "a\nmxq: b", "a\\nmxq: b"}, Case{"carriage_return_and_tab", "a\rb\tc", "a\\rb\\tc"},
                    Case{"escape", "\x1b[31mred", "\\x1b[31mred"}, Case{"bell_and_delete", "\a\x7f", "\\x07\\x7f"},
                    Case{"nul", std::string("a\0b", 3), "a\\x00b"}, Case{"backslash", "a\\n", "a\\\\n"},
                    Case{"utf8_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9b",
                         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9b"},
                    Case{"c1_in_utf8",
                         "\xc2\x9b"
                         "2J",
                         "\\x9b2J"},
                    Case{"lone_continuation", "a\x80z", "a\\x80z"}, Case{"cut_sequence", "\xe2\x82", "\\xe2\\x82"},
                    Case{"overlong", "\xc0\xaf", "\\xc0\\xaf"}, Case{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                    Case{"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace mxq
