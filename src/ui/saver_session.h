// One run of the saver, assembled in one place.
//
// Start: the settings are loaded once and the command line's overrides applied (they never
// reach the file). Hosted in a daemon's window, the saver then draws there and nothing else
// happens until SIGTERM or the window's end. On Wayland, the Wayland saver covers every output
// (behind the setup dialog in setup mode, which opens at once). Otherwise each monitor gets a
// saver window with a Buffer and a swarm of its own; the first, on the primary monitor, is
// f_patterns, and the setup dialog Form1 is made hidden above it.
// First paint of a window: in setup mode, f_patterns's first paint opens Form1 modally and,
// once it has closed, asks the program to end; every window then wipes its Buffer, resets its
// swarm and ticks.
// Tick, every 10 ms per window: the wipe unless trails are on, one step of the swarm, the
// changed areas to the screen. A window that no one can see does not tick.
// Close: the first character key, left click or pointer move on any window closes every window
// and asks the program to end; so does a quit signal, through the event loop.
// Monitors that come are covered; those that go take their window with them (f_patterns stays).
#pragma once

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "system/command_line.h"
#include "system/saver_options.h"
#include "ui/saver_window.h"
#include "ui/setup_dialog.h"
#include "ui/wayland_saver.h"
#include "ui/x11_hosted_saver.h"

namespace mxq {

class Application;

class SaverSession : public QObject {
  Q_OBJECT

 public:
  // Loads the settings and makes the windows, or starts drawing in the host window. Throws
  // Exception when the host window cannot be used.
  SaverSession(Application& application, const CommandLine& commandLine, const SaverOptions& options,
               std::filesystem::path settingsFile);
  ~SaverSession() override;

  // Shows the saver windows; the message loop then runs the rest.
  void Show();

 private:
  // One monitor's saver: its generator, its swarm, its window.
  struct Monitor {
    QPointer<QScreen> screen;
    RandomGenerator random;
    Swarm swarm;
    std::unique_ptr<Tf_patterns> window;
    Monitor(Settings& settings, std::uint64_t stream);
  };

  void Cover(QScreen* screen);
  void Uncover(QScreen* screen);
  void CloseAll();

  Application& application_;
  const bool setupMode_;
  Settings settings_;
  Point16 mouseOrigin_{-1, -1};
  std::vector<std::unique_ptr<Monitor>> monitors_;  // the first is f_patterns's
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<SetupPath> setupPath_;
  std::unique_ptr<X11HostedSaver> hosted_;
  std::unique_ptr<WaylandSaver> wayland_;
};

}  // namespace mxq
