// The saver's run: the window or the lock, the desktop, the saver, the end.
#include "saver_program.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/settings.h"
#include "system/exit_codes.h"
#include "system/instance_lock.h"
#include "system/messages.h"
#include "system/platform.h"
#include "system/quit_request.h"
#include "system/saver_loop.h"
#include "wayland/wayland_saver.h"
#include "x11/saver.h"

namespace mxq {

std::unique_ptr<DrivenSaver> OpenSaver(Platform platform, SaverPlace place, std::optional<std::uint32_t> daemonWindow,
                                       const Settings& settings, SaverHooks hooks, xcb_connection_t* connection) {
  if (platform == Platform::kWayland && !daemonWindow) {
    return std::make_unique<WaylandSaver>(settings, place, std::move(hooks));
  }
  const X11Saver::Host host = daemonWindow                         ? X11Saver::Host::kDaemonWindow
                              : place == SaverPlace::kBehindDialog ? X11Saver::Host::kBehindDialog
                                                                   : X11Saver::Host::kOwnWindows;
  return std::make_unique<X11Saver>(settings, host, daemonWindow.value_or(0), std::move(hooks), connection);
}

int RunSaver(const SaverOptions& options, QuitSignals& quitSignals) {
  // A daemon runs one hosted saver per monitor and ends them itself: no lock for those, and the
  // daemon's signal is the death it expects. The saver on its own runs once per desktop. A
  // daemon's window is an X11 one, whatever the session.
  const bool hosted = options.Hosted();
  const Platform platform = hosted ? Platform::kXcb : ChoosePlatform();
  quitSignals.DieBySignal(hosted);
  if (platform == Platform::kOther) {
    SayLine("cannot start on this desktop: the saver speaks X11 or Wayland, and QT_QPA_PLATFORM chooses '" +
            std::string(std::getenv("QT_QPA_PLATFORM")) + "'");
    return kExitCannotReachDesktop;
  }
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
  // On X11 the connection that answered is the saver's: one connection made, not two.
  xcb_connection_t* connection = nullptr;
  if (platform == Platform::kXcb) {
    connection = X11DisplayAnswering();
    if (connection == nullptr) return kExitCannotReachDesktop;
  } else if (!DesktopAnswers(platform)) {
    return kExitCannotReachDesktop;
  }
  const Settings settings = options.SettingsFor(SettingsFilePath(), false);
  try {
    // The request before the saver: a signal while it starts (xscreensaver may end a saver as
    // soon as it has started it) lets it finish its start and end in order, leaving nothing.
    const QuitRequest quit;
    const QuitSignals::Handling quitHandling(quitSignals, [&quit] { quit.Request(); });
    const SaverHooks hooks{[](const std::string& message) { SayLine(message); }, {}};
    const std::unique_ptr<DrivenSaver> saver =
        OpenSaver(platform, SaverPlace::kAboveAll, window, settings, hooks, std::exchange(connection, nullptr));
    RunSaverLoop(*saver, quit);
  } catch (const std::exception& error) {
    SayLine(error.what());  // no box without the toolkit: one line, for the user or the daemon's log
    return kExitFailure;
  }
  if (hosted && quitSignals.Received() != 0) QuitSignals::EndBy(quitSignals.Received());
  return kExitOrderly;
}

}  // namespace mxq
