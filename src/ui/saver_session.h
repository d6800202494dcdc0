// Setup mode: the dialog above the black saver, which the toolkit's loop drives (the saver alone,
// and a daemon's, run without the toolkit: saver_program.h).
//
// Start: the settings are loaded once from the file (the command line's options do not count
// here: the dialog shows and saves the file's); the dialog changes them in place, and only its
// "Save" writes them. The saver behind the dialog is the one the saver runs (OpenSaver), in its
// place behind the dialog (SaverPlace::kBehindDialog), which leaves the input to the dialog: a
// surface with a scene of its own on every monitor, black, or white with trails. One way on
// every platform opens the dialog: the first paint of the first saver surface posts the setup
// path, which the event loop then runs, out of the paint: it shows the dialog modally and, once
// it has closed, ends the program. (On a Qt platform that is neither X11 nor Wayland, the dialog
// alone.) The loop ticks the saver every kTickPeriod while it wants ticks, else watches
// its connection; the saver's end (a window manager's close of a saver window) asks the program
// to end, and so does a quit signal.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "core/settings.h"
#include "system/platform.h"
#include "system/saver_loop.h"
#include "system/saver_options.h"
#include "ui/setup/setup_dialog.h"

namespace mxq {

class Application;

class SaverSession : public QObject {
  Q_OBJECT

 public:
  // Loads the settings, shows the saver and makes the dialog (shown at the first paint). Throws
  // Exception when the desktop cannot show the saver.
  // The saver on the platform that main chose (none behind the dialog on another Qt platform).
  SaverSession(Application& application, Platform platform, const SaverOptions& options,
               std::filesystem::path settingsFile);
  ~SaverSession() override;

 private:
  // On X11: the dialog stands above the saver's first window, also when a change of monitors
  // replaced it.
  void KeepOwner();
  // What the saver's first paint asks for: the setup path, once.
  void PostSetupPath();
  // After each of the saver's steps: its ticks while it wants them, else its connection; its end
  // asks the program to end, once.
  void Drive();

  Application& application_;
  Settings settings_;  // the run's: the dialog changes them in place
  std::unique_ptr<DrivenSaver> saver_;
  std::unique_ptr<QSocketNotifier> reader_;
  QTimer ticks_;
  std::unique_ptr<QWindow> owner_;  // its first window, which the dialog stands above
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<SetupPath> setupPath_;
  bool setupPosted_ = false;
  bool endAsked_ = false;
};

}  // namespace mxq
