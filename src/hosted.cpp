// The hosted run: the window, the display, the saver, the end.
#include "hosted.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/settings.h"
#include "system/exit_codes.h"
#include "ui/platform.h"
#include "ui/x11/hosted_saver.h"

namespace mxq {

void ExecHostedProgram(char** argv) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  for (const std::filesystem::path& helper : {program.parent_path() / "mxq-hosted",
                                              program.parent_path() / MXQ_HOSTED_FROM_BINDIR}) {
    if (::access(helper.c_str(), X_OK) == 0) ::execv(helper.c_str(), argv);
  }
}

int RunHosted(const SaverOptions& options, QuitSignals& quitSignals) {
  quitSignals.DieBySignal(true);
  std::optional<std::uint32_t> window;
  try {
    window = HostWindowId(options, std::getenv("XSCREENSAVER_WINDOW"));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "mxq: %s\n", error.what());
    return kExitFailure;
  }
  if (!DesktopAnswers(Platform::kXcb)) return kExitCannotReachDesktop;
  const Settings settings = options.SettingsFor(SettingsFilePath(), false);
  try {
    X11HostedSaver saver(settings, window);
    const QuitSignals::Handling quitHandling(quitSignals, [&saver] { saver.RequestQuit(); });
    saver.Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mxq: %s\n", error.what());  // the daemon shows no box: one line for its log
    return kExitFailure;
  }
  if (quitSignals.Received() != 0) QuitSignals::EndBy(quitSignals.Received());
  return kExitOrderly;
}

}  // namespace mxq
