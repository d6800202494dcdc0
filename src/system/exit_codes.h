// The program's exit codes, said once: main ends with them, --help and the manual page list them.
#pragma once

#include <string_view>

namespace mxq {

enum ExitCode : int {
  kExitOrderly = 0,          // every orderly end, also when another instance already runs
  kExitFailure = 1,          // a bad command line, an unusable host window, an error at start-up, a lost display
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

// Ends the process at once with one line "mxq: LINE" on standard error and the exit code: how a
// run ends when the X server or the Wayland compositor is lost, or the platform cannot start.
// Safe from any thread; when two threads see the same end at the same moment (Qt's Wayland
// thread and the saver's own connection), the first says it and the other waits for the end.
[[noreturn]] void EndWithOneLine(std::string_view line, int exitCode);

}  // namespace mxq
