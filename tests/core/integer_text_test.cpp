// Integer text: the grammar, the 32-bit limits and the error message.
#include "core/integer_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/errors.h"

namespace mxq {
namespace {

// Checks the conversions between text and 32-bit integers in both directions. Each row of the scan
// table is a text and the value it gives, with nullopt for a text that is refused, and nearly all
// rows are scanned in both prefix modes. ParseInteger is tested for the exception it throws where
// a scan fails, FormatInteger for its decimal text and Low16 for its wrap to a signed 16-bit
// value.
struct ScanCase {
  const char* name;
  const char* text;
  std::optional<std::int32_t> value;
};

class ScanIntegerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanIntegerTest, GivesValueOrFails) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(ScanInteger(c.text), c.value) << "text: '" << c.text << "'";
  const std::string_view text(c.text);
  // Allowing 0x must change nothing for other texts, so each of them is scanned again in that
  // mode. A text that starts with 0x is left out because there the two modes differ.
  if (text.substr(0, 2) != "0x") {
    EXPECT_EQ(ScanInteger(c.text, HexPrefix::kDollarOr0x), c.value) << "text: '" << c.text << "'";
  }
}

TEST(ScanIntegerTest, ZeroXStandsForTheDollarAtTheVeryStartOnly) {
  // After 0x only hex digits may follow: no sign, blank or second prefix. A blank or sign before
  // it is refused too, although "-$1F" is accepted with the dollar.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {{"0x1F", 31},
                                                                       {"0X1f", 31},
                                                                       {"0xFFFFFFFF", -1},
                                                                       {"0x", std::nullopt},
                                                                       {" 0x1F", std::nullopt},
                                                                       {"-0x1F", std::nullopt},
                                                                       {"0x-1", std::nullopt},
                                                                       {"0x$1", std::nullopt},
                                                                       {"0x 1", std::nullopt},
                                                                       {"$1F", 31},
                                                                       {"12", 12}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ScanInteger(text, HexPrefix::kDollarOr0x), value) << text;
  EXPECT_EQ(ScanInteger("0x1F"), std::nullopt) << "the dialog takes no 0x";
}

// The accepted order is blanks, one sign, a dollar for hex, then at least one digit and nothing
// after it. Decimal is held to the signed range, so 2147483648 fails, while hex may fill all 32
// bits: $80000000 is INT32_MIN and $FFFFFFFF is -1. Negating $80000000 wraps to INT32_MIN again.
// Width counts from the first nonzero digit, so the ten digits of $000000001F still give 31.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ScanIntegerTest,
    ::testing::Values(
        ScanCase{"plain", "12", 12}, ScanCase{"plus", "+12", 12}, ScanCase{"leading_blank", " 12", 12},
        ScanCase{"leading_zeros", "007", 7}, ScanCase{"minus", "-12", -12}, ScanCase{"minus_zero", "-0", 0},
        ScanCase{"trailing_blank", "12 ", std::nullopt}, ScanCase{"inner_blank", "1 2", std::nullopt},
        ScanCase{"blank_after_sign", "- 12", std::nullopt}, ScanCase{"letters_after", "12abc", std::nullopt},
        ScanCase{"letters", "abc", std::nullopt}, ScanCase{"lone_plus", "+", std::nullopt},
        ScanCase{"lone_minus", "-", std::nullopt}, ScanCase{"empty", "", std::nullopt},
        ScanCase{"blanks_only", "   ", std::nullopt}, ScanCase{"leading_tab", "\t12", std::nullopt},
        ScanCase{"two_signs", "+-1", std::nullopt}, ScanCase{"hex_upper", "$1F", 31}, ScanCase{"hex_lower", "$1f", 31},
        ScanCase{"hex_negated", "-$1F", -31}, ScanCase{"lone_dollar", "$", std::nullopt},
        ScanCase{"bad_hex_digit", "$1G", std::nullopt}, ScanCase{"c_hex_prefix", "0x1F", std::nullopt},
        ScanCase{"hex_all_ones", "$FFFFFFFF", -1}, ScanCase{"hex_sign_bit", "$80000000", INT32_MIN},
        ScanCase{"hex_too_wide", "$100000000", std::nullopt}, ScanCase{"hex_leading_zeros", "$000000001F", 31},
        ScanCase{"hex_negated_min", "-$80000000", INT32_MIN}, ScanCase{"max", "2147483647", INT32_MAX},
        ScanCase{"max_plus_one", "2147483648", std::nullopt}, ScanCase{"min", "-2147483648", INT32_MIN},
        ScanCase{"below_min", "-2147483649", std::nullopt}, ScanCase{"huge", "99999999999999999999999", std::nullopt},
        ScanCase{"many_zeros", "0000000000000000000000012", 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseIntegerTest, ReportsTheTextExactlyAsGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"12 ", "'12 ' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {"0x1F", "'0x1F' is not a valid integer value"},
      {" -", "' -' is not a valid integer value"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseInteger(text);
      // Reached only if ParseInteger returns, so a missing exception cannot pass unnoticed.
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
  // Blank, sign and dollar together: hex 10 is 16, negated to -16.
  EXPECT_EQ(ParseInteger(" -$10"), -16);
}

TEST(FormatIntegerTest, WritesPlainDecimal) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(-1), "-1");
  EXPECT_EQ(FormatInteger(-32768), "-32768");
  // Its magnitude, 2147483648, does not fit in 32 signed bits, so negating the value first would
  // overflow.
  EXPECT_EQ(FormatInteger(INT32_MIN), "-2147483648");
  EXPECT_EQ(FormatInteger(31), "31");
}

TEST(Low16Test, KeepsTheLowBitsAsSigned) {
  // 99999 - 65536 leaves 34463, which has bit 15 set and so reads as 34463 - 65536 = -31073.
  EXPECT_EQ(Low16(99999), -31073);
  EXPECT_EQ(Low16(65536), 0);
  EXPECT_EQ(Low16(32768), -32768);
  // The low half of 0x7FFFFFFF is 0xFFFF, which is -1 when signed. The low half of INT32_MIN is
  // all zeros, so its sign is lost.
  EXPECT_EQ(Low16(INT32_MAX), -1);
  EXPECT_EQ(Low16(INT32_MIN), 0);
  EXPECT_EQ(Low16(-1), -1);
}

}  // namespace
}  // namespace mxq
