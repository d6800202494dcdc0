// The saver's run: the window or the lock, the desktop, the saver, the end.
#include "saver_program.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/settings.h"
#include "system/exit_codes.h"
#include "system/heartbeat.h"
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
  const X11Host host = daemonWindow                         ? X11Host::kDaemonWindow
                       : place == SaverPlace::kBehindDialog ? X11Host::kBehindDialog
                                                            : X11Host::kOwnWindows;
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
  InstanceLock lock = hosted ? InstanceLock::None() : InstanceLock::ForDesktop(DesktopIdentity(platform));
  if (lock.state() == InstanceLock::State::kTaken) return kExitOrderly;
  if (const std::string refusal = lock.Refusal("the saver"); !refusal.empty()) {
    SayLine(refusal);
    return kExitFailure;
  }
  lock.SetNote(std::to_string(::getpid()));  // whom mxq --end ends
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
    Heartbeat heartbeat;
    RunSaverLoop(*saver, quit, heartbeat);
  } catch (const std::exception& error) {
    SayLine(error.what());  // no box without the toolkit: one line, for the user or the daemon's log
    return kExitFailure;
  }
  if (hosted && quitSignals.Received() != 0) QuitSignals::EndBy(quitSignals.Received());
  return kExitOrderly;
}

namespace {

// Whether the lock is free (taken and let go again here) within the time.
bool FreedWithin(const std::filesystem::path& path, std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  for (;;) {
    if (InstanceLock(path).state() != InstanceLock::State::kTaken) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int EndRunningSaver() {
  const Platform platform = ChoosePlatform();
  if (platform == Platform::kOther) return kExitOrderly;  // no saver of ours runs there
  const InstanceLock lock = InstanceLock::ForDesktop(DesktopIdentity(platform));
  if (lock.state() != InstanceLock::State::kTaken) return kExitOrderly;
  const std::string& note = lock.Note();
  char* end = nullptr;
  const long pid = std::strtol(note.c_str(), &end, 10);
  if (end == note.c_str() || *end != '\0' || pid <= 1) return kExitOrderly;  // the setup's: it is the user's
  // The saver ends in order within its quit signals' grace; a stopped or hung one is killed.
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ::kill(static_cast<pid_t>(pid), SIGCONT);
  if (!FreedWithin(lock.Path(), 2 * QuitSignals::kGrace)) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    FreedWithin(lock.Path(), QuitSignals::kGrace);
  }
  return kExitOrderly;
}

}  // namespace mxq
