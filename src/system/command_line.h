// The command line as the saver reads it: blank-separated words, no quoting, case counts.
#pragma once

#include <string>
#include <string_view>

namespace mxq {

class CommandLine {
 public:
  // The text after the program's name; it ends at its first NUL character.
  explicit CommandLine(std::string_view text);
  // The program's arguments joined by single blanks.
  static CommandLine FromArguments(int argc, const char* const* argv);

  // The n-th word (from 1), or the empty text when there are fewer words. Characters 1 to 32
  // separate words; every other character, quotes and bytes above 127 included, is part of one.
  std::string CommandParam(int n) const;

  // Setup mode: the first word is exactly "/c".
  bool IsSetupMode() const { return CommandParam(1) == "/c"; }

 private:
  std::string text_;
};

}  // namespace mxq
