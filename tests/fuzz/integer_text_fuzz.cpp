// Integer text from arbitrary bytes: the scan agrees with a plain reading of the grammar, the
// three conversions agree with each other, and every value formats to text that scans back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "core/integer_text.h"

namespace {

// The grammar read the slow way: blanks, one sign, then "$" and hex digits or decimal digits.
std::optional<std::int32_t> Reference(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  const bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  if (at == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > (hex ? 0xFFFFFFFFull : 2147483648ull)) return std::nullopt;
  }
  if (!hex && magnitude == 2147483648ull && !negative) return std::nullopt;
  const auto pattern = static_cast<std::uint32_t>(magnitude);
  return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> scanned = mxq::ScanInteger(text);
  if (scanned != Reference(text)) std::abort();
  const bool zeroX = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (mxq::ScanInteger(text, mxq::HexPrefix::kDollarOr0x) !=
      (zeroX ? Reference("$" + std::string(text.substr(2))) : scanned)) {
    std::abort();
  }
  try {
    if (mxq::ParseInteger(text) != scanned) std::abort();
  } catch (const mxq::EConvertError&) {
    if (scanned) std::abort();
  }
  if (scanned && mxq::ScanInteger(mxq::FormatInteger(*scanned)) != scanned) std::abort();
  return 0;
}
