// Integer text: scanning and formatting.
#include "core/integer_text.h"

#include "core/errors.h"

namespace mxq {

namespace {

// Turns text into 32-bit integers and back. ScanInteger settles prefix, blanks and sign, then
// reads digits of one base to the end of the text, giving nothing at the first misfit;
// ParseInteger turns that nothing into an exception.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ScanInteger(std::string_view text, HexPrefix prefix) {
  std::size_t i = 0;
  bool negative = false;
  bool hex =
      prefix == HexPrefix::kDollarOr0x && text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    i = 2;  // "0x" stands for "$" before any blank or sign
  } else {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative = text[i] == '-';
      ++i;
    }
    hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
  }
  // A sign or prefix without digits is no number, nor is empty text.
  if (i == text.size()) return std::nullopt;

  std::uint32_t value = 0;
  if (hex) {
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      // A value using its top four bits has no room for another digit; leading zeros still pass.
      if (digit < 0 || (value >> 28) != 0) return std::nullopt;
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
  } else {
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return std::nullopt;
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text.
      if (magnitude > limit) return std::nullopt;
    }
    value = static_cast<std::uint32_t>(magnitude);
  }
  // Unsigned negation wraps without undefined behaviour: "-$FFFFFFFF" gives 1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t ParseInteger(std::string_view text) {
  if (const auto value = ScanInteger(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string FormatInteger(std::int32_t value) { return std::to_string(value); }

}  // namespace mxq
