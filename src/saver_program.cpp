// The saver's run: the window or the lock, the desktop, the saver, the end.
#include "saver_program.h"

#include <cstdlib>
#include <optional>

#include "core/errors.h"
#include "core/settings.h"
#include "system/exit_codes.h"
#include "system/instance_lock.h"
#include "system/messages.h"
#include "system/platform.h"
#include "system/quit_request.h"
#include "wayland/wayland_saver.h"
#include "x11/saver.h"

namespace mxq {

bool IsSaverRun(const CommandLine& commandLine, const SaverOptions& options) {
  if (commandLine.IsSetupMode() || options.request != SaverOptions::Request::kRun) return false;
  if (options.idleSeconds) return false;
  return options.Hosted() || ChoosePlatform() != Platform::kOther;
}

int RunSaver(const SaverOptions& options, QuitSignals& quitSignals) {
  // A daemon runs one hosted saver per monitor and ends them itself: no lock for those, and the
  // daemon's signal is the death it expects. The saver on its own runs once per desktop. A
  // daemon's window is an X11 one, whatever the session.
  const bool hosted = options.Hosted();
  const Platform platform = hosted ? Platform::kXcb : ChoosePlatform();
  quitSignals.DieBySignal(hosted);
  std::optional<std::uint32_t> window;
  try {
    if (hosted) window = HostWindowId(options, std::getenv("XSCREENSAVER_WINDOW")).value_or(0);
  } catch (const UsageError& error) {
    SayLine(error.what());
    return kExitFailure;
  }
  QuietenDesktopLibraries();
  const InstanceLock lock = hosted ? InstanceLock::None() : InstanceLock::ForDesktop(DesktopIdentity(platform));
  if (lock.state() == InstanceLock::State::kTaken) return kExitOrderly;
  if (!DesktopAnswers(platform)) return kExitCannotReachDesktop;
  const Settings settings = options.SettingsFor(SettingsFilePath(), false);
  try {
    // The request before the saver: a signal while it starts (xscreensaver may end a saver as
    // soon as it has started it) lets it finish its start and end in order, leaving nothing.
    const QuitRequest quit;
    const QuitSignals::Handling quitHandling(quitSignals, [&quit] { quit.Request(); });
    if (platform == Platform::kWayland) {
      Ending ending;
      WaylandSaver saver(settings, ending, WaylandSaver::Mode::kSaver,
                         {[] {}, [](const std::string& message) { SayLine(message); }, [] {}});
      saver.Run(quit);
    } else {
      X11Saver saver(settings, quit, window);
      saver.Run();
    }
  } catch (const std::exception& error) {
    SayLine(error.what());  // no box without the toolkit: one line, for the user or the daemon's log
    return kExitFailure;
  }
  if (hosted && quitSignals.Received() != 0) QuitSignals::EndBy(quitSignals.Received());
  return kExitOrderly;
}

}  // namespace mxq
