// The saver without the toolkit, shared by mxq and mxq-saver: a daemon's hosted saver, and the
// saver on its own on X11 and on Wayland. mxq runs it itself, mapping what it needs and no more;
// mxq-saver is the same saver for the idle watcher.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/settings.h"
#include "system/platform.h"
#include "system/quit_signals.h"
#include "system/saver_loop.h"
#include "system/saver_options.h"

namespace mxq {

// The saver on the platform given (X11 or Wayland), in its place: in the daemon's window when one
// is given (0: the root window; X11 only, above all), else on surfaces of its own; on X11 over
// the connection given (which it then owns), or one of its own. Throws Exception with a line for
// the user when the desktop cannot show it.
// The settings are held by reference down to every swarm: they must outlive the saver, and a
// temporary is refused.
std::unique_ptr<DrivenSaver> OpenSaver(Platform platform, SaverPlace place, std::optional<std::uint32_t> daemonWindow,
                                       const Settings& settings, SaverHooks hooks,
                                       xcb_connection_t* connection = nullptr);
std::unique_ptr<DrivenSaver> OpenSaver(Platform platform, SaverPlace place, std::optional<std::uint32_t> daemonWindow,
                                       const Settings&& settings, SaverHooks hooks,
                                       xcb_connection_t* connection = nullptr) = delete;

// Runs the saver until the daemon, the user or a quit signal ends it; the exit code. A hosted run
// that a quit signal ended dies by that signal instead; a standalone one ends with 0. The saver
// speaks X11 or Wayland: a Qt platform of another kind chosen is one line and exit code 255.
int RunSaver(const SaverOptions& options, QuitSignals& quitSignals);

// mxq --end: ends the saver that runs on this desktop (its lock names it), as SIGTERM does, and
// returns once its lock is free; one that has not gone by then is killed. 0 also when none runs.
int EndRunningSaver();

}  // namespace mxq
