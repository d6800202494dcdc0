// The one end of a run with one line of its own.
#include "system/exit_codes.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mxq {

void EndWithOneLine(std::string_view line, int exitCode) {
  static std::atomic_flag said;  // once per process, whichever thread comes first
  if (said.test_and_set()) {
    for (;;) ::pause();
  }
  std::fprintf(stderr, "mxq: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
  std::_Exit(exitCode);
}

}  // namespace mxq
