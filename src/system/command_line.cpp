// The command line's words.
#include "system/command_line.h"

namespace mxq {

namespace {
bool Separates(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}
}  // namespace

// Without a NUL, find returns npos and substr keeps the whole text.
CommandLine::CommandLine(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

CommandLine CommandLine::FromArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    // An argument that itself holds blanks is split again: "a b" becomes two words for
    // CommandParam.
    text += argv[i];
  }
  return CommandLine(text);
}

std::string CommandLine::CommandParam(int n) const {
  std::size_t pos = 0;
  // For "/c  -x" and n = 2, the first round passes over "/c" and the second returns "-x".
  for (int word = 1;; ++word) {
    while (pos < text_.size() && Separates(text_[pos])) ++pos;
    if (pos == text_.size()) return {};
    const std::size_t start = pos;
    while (pos < text_.size() && !Separates(text_[pos])) ++pos;
    if (word == n) return text_.substr(start, pos - start);
  }
}

}  // namespace mxq
