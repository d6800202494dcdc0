// The helpers' places.
#include "system/helpers.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace mxq {

std::string HelperPath(const char* name) {
  std::error_code error;
  // The link names the running binary itself, so the search depends on neither PATH nor the
  // working folder.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  // The neighbour comes first, so a build uses its own helper even when another is installed.
  for (const std::filesystem::path& helper :
       {program.parent_path() / name, program.parent_path() / MXQ_LIBEXEC_FROM_BINDIR / name}) {
    if (::access(helper.c_str(), X_OK) == 0) return helper;
  }
  return "";
}

std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path helper = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  for (const std::filesystem::path& program :
       {helper.parent_path() / "mxq", helper.parent_path() / MXQ_BINDIR_FROM_LIBEXEC / "mxq"}) {
    // Leaves out the running file itself, which would otherwise be found as its own neighbour when
    // it is called mxq.
    if (program != helper && ::access(program.c_str(), X_OK) == 0) return program;
  }
  return "";
}

void ExecHelper(const char* name, char** argv) {
  const std::string helper = HelperPath(name);
  // execv returns only on failure, so the caller must be ready to go on either way.
  if (!helper.empty()) ::execv(helper.c_str(), argv);
}

}  // namespace mxq
