// One run of the toolkit's saver: setup mode, the dialog above the black saver (the saver itself,
// and a daemon's, run without the toolkit: saver_program.h), and the saver on a Qt platform that
// is neither X11 nor Wayland.
//
// Start: the settings are loaded once (or left at the defaults with --defaults) and the command
// line's overrides applied; they never reach the file. One Ending serves the whole run. Then
// exactly one host shows the saver:
//   Wayland     a surface with a scene of its own on every output
//   X11         a saver window with a scene of its own on every monitor; the first, on the
//               primary monitor, is f_patterns
// In setup mode the dialog Form1 stands above the black saver, and one way on every platform
// opens it: the first paint of the first saver surface (on X11 f_patterns's paint handler, on
// Wayland the compositor's first configure of a surface) posts the setup path, which the event
// loop then runs, out of the paint: it shows the dialog modally and, once it has closed, ends the
// program. In setup mode a paint ends there: the rest of it (the wipe, the swarm anew) would only
// come once the dialog has closed, as the program ends.
// Tick, every Scene::kTickPeriod per scene: the wipe unless trails are on, one step of the swarm,
// the changed areas to the screen. A surface that no one can see does not tick.
// Close: the input that the Ending takes as the end, on any surface, closes every window and
// asks the program to end; so does a quit signal, through the event loop.
// Monitors: after any change of monitors or of the screen's size, every monitor is covered by
// exactly one window whose Buffer has the monitor's physical size; mirrored monitors share one.
// A window whose monitor changed is refitted (Buffer anew, black), one left over goes, and
// f_patterns stays, refitted to another monitor when its own went.
#pragma once

#include <QObject>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/ending.h"
#include "core/scene.h"
#include "core/settings.h"
#include "system/command_line.h"
#include "system/saver_options.h"
#include "ui/setup/setup_dialog.h"
#include "wayland/wayland_saver.h"
#include "ui/x11/saver_window.h"

namespace mxq {

class Application;

class SaverSession : public QObject {
  Q_OBJECT

 public:
  // Loads the settings and makes the host.
  SaverSession(Application& application, const CommandLine& commandLine, const SaverOptions& options,
               std::filesystem::path settingsFile);
  ~SaverSession() override;

  // Shows the saver windows; the message loop then runs the rest.
  void Show();

 private:
  // One monitor's saver on X11: where it is, its scene and its window.
  struct Monitor {
    Monitor(const Settings& settings, std::uint64_t stream) : scene(settings, Scene::StreamSeeds(stream)) {}
    ScreenPlace place;
    Scene scene;
    std::unique_ptr<Tf_patterns> window;
  };

  void StartWayland(const CommandLine& commandLine, std::filesystem::path settingsFile);
  // The event loop drives the Wayland saver: its ticks while some output wants them, else its
  // connection.
  void DriveWayland();
  // What a paint runs first in setup mode: the setup path posted, once; false, so that the paint
  // ends there.
  bool PostSetupPath();
  void StartX11(const CommandLine& commandLine, std::filesystem::path settingsFile);
  // A window for the monitor, on top of those there are.
  void Cover(QScreen* screen);
  // Every monitor covered once, as the screens are now; asked for after every change, and run
  // once the changes of one moment are all in.
  void Recover();
  void CloseAll();

  Application& application_;
  const bool setupMode_;
  Settings settings_;  // the run's: the dialog changes them in place
  Ending ending_;
  std::uint64_t scenesMade_ = 0;
  std::vector<std::unique_ptr<Monitor>> monitors_;  // the first is f_patterns's
  std::unique_ptr<WaylandSaver> wayland_;
  std::unique_ptr<QSocketNotifier> waylandReader_;
  QTimer waylandTicks_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<SetupPath> setupPath_;
  bool recovering_ = false;  // a Recover is queued
  bool setupPosted_ = false;
};

}  // namespace mxq
