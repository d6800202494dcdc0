// mxq --idle SECONDS: the screen saver of a desktop that has no saver daemon. It stays on the
// desktop and, each time the desktop has been idle for SECONDS (or at once when it is idle so
// long at the start), runs the saver (mxq-saver, else mxq, the settings file counting), then
// waits again once the saver has ended. Never while an application holds the screen saver off
// (org.freedesktop.ScreenSaver, which it serves where no other program does, else the holds KDE
// publishes; GNOME's session inhibitors, where gnome-session runs; on Wayland the compositor's
// idle inhibitors; on X11 the server's own saver turned off since the start), and never under
// the desktop's own screen shield, which ends a saver that it covers. It learns of idleness from
// the desktop itself (idle/idle_source.h) and wakes for nothing else while nothing holds.
//
// One per user and desktop: a second one says in one line which one runs, and ends with 0.
// SIGTERM, SIGINT and SIGHUP end it and the saver it runs; the desktop gone is one line and exit
// code 1.
#pragma once

#include "system/quit_signals.h"
#include "system/saver_options.h"

namespace mxq {

// Runs the watcher until a quit signal; the exit code. argv: the program's own words, which
// the saver is run with, --idle and its value left out.
int RunIdleWatcher(const SaverOptions& options, char** argv, QuitSignals& quitSignals);

}  // namespace mxq
