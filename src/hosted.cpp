// The hosted run: the window, the display, the saver, the end.
#include "hosted.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/settings.h"
#include "system/exit_codes.h"
#include "system/messages.h"
#include "system/quit_request.h"
#include "system/platform.h"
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
    SayLine(error.what());
    return kExitFailure;
  }
  if (!DesktopAnswers(Platform::kXcb)) return kExitCannotReachDesktop;
  const Settings settings = options.SettingsFor(SettingsFilePath(), false);
  try {
    // The request before the saver: a signal while it starts (xscreensaver may end a saver as
    // soon as it has started it) lets it finish its start and end in order, leaving nothing.
    const QuitRequest quit;
    const QuitSignals::Handling quitHandling(quitSignals, [&quit] { quit.Request(); });
    X11HostedSaver saver(settings, window, quit);
    saver.Run();
  } catch (const std::exception& error) {
    SayLine(error.what());  // the daemon shows no box: one line for its log
    return kExitFailure;
  }
  if (quitSignals.Received() != 0) QuitSignals::EndBy(quitSignals.Received());
  return kExitOrderly;
}

}  // namespace mxq
