// Integer text: the one grammar of numbers in the settings file, the setup dialog and the
// command line.
//
//   blanks (space only)  [+|-]  ( decimal digits | "$" hexadecimal digits )  end
//
// Where "0x" is also taken (the settings file, the command line), "0x" or "0X" at the very start
// of the text stands for "$".
//
// Decimal magnitudes go up to 2147483647 (2147483648 after "-"); hexadecimal digits give a
// 32-bit two's-complement pattern, negated without a range test after "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mxq {

// Whether "0x" at the very start means "$".
enum class HexPrefix { kDollar, kDollarOr0x };

// The scanned value, or nothing when the text is not integer text.
std::optional<std::int32_t> ScanInteger(std::string_view text, HexPrefix prefix = HexPrefix::kDollar);

// Throws EConvertError "'<text>' is not a valid integer value" on text that is not integer text.
std::int32_t ParseInteger(std::string_view text);

// Plain decimal, "-" before a negative value, no leading zeros.
std::string FormatInteger(std::int32_t value);

// The low 16 bits of a 32-bit value, read as signed: how a value is stored into a setting.
constexpr std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace mxq
