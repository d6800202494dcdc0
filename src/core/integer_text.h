// Integer text: the one grammar of numbers in the settings file and the setup dialog.
//
//   blanks (space only)  [+|-]  ( decimal digits | "$" hexadecimal digits )  end
//
// Decimal magnitudes go up to 2147483647 (2147483648 after "-"); hexadecimal digits give a
// 32-bit two's-complement pattern, negated without a range test after "-".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mxq {

// The scanned value, or nothing when the text is not integer text.
std::optional<std::int32_t> ScanInteger(std::string_view text);

// Throws EConvertError "'<text>' is not a valid integer value" on text that is not integer text.
std::int32_t ParseInteger(std::string_view text);

std::int32_t ParseIntegerOr(std::string_view text, std::int32_t fallback);

// Plain decimal, "-" before a negative value, no leading zeros.
std::string FormatInteger(std::int32_t value);

// The low 16 bits of a 32-bit value, read as signed: how a value is stored into a setting.
constexpr std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace mxq
