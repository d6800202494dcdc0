// The program's exit codes, said once: main ends with them, --help and the manual page list them.
#pragma once

#include <string_view>

namespace mxq {

// What each means is kExitCodes' below.
enum ExitCode : int {
  kExitOrderly = 0,
  kExitFailure = 1,
  kExitCannotReachDesktop = 255,
};

struct ExitCodeInfo {
  ExitCode code;
  std::string_view meaning;  // a sentence without its full stop
};

inline constexpr ExitCodeInfo kExitCodes[] = {
    {kExitOrderly, "every orderly end, also when another instance already runs"},
    {kExitFailure,
     "a bad option or value, an unusable window to draw in, an error at start-up, or the X server or the Wayland "
     "compositor gone"},
    {kExitCannotReachDesktop, "the X display or the Wayland compositor cannot be reached"},
};

}  // namespace mxq
