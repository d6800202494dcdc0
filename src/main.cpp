// The program's entry: the options that need no desktop, one instance per user, the platform,
// the saver session, one message loop, and the exit code (system/exit_codes.h).
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <memory>

#include "core/settings.h"
#include "system/command_line.h"
#include "system/exit_codes.h"
#include "system/instance_lock.h"
#include "system/quit_signals.h"
#include "system/saver_options.h"
#include "ui/application.h"
#include "ui/main_icon.h"
#include "ui/saver_session.h"

namespace {

// The saver speaks Wayland where a Wayland session runs, X11 elsewhere (and under XWayland when
// the user asks for xcb); the user's own choice of a Qt platform stands. A hosted saver draws in
// an X11 window, whatever the session. Window pixels are the screen's physical pixels: the
// dialog scales itself.
void ChoosePlatform(bool hosted) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", hosted || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland");
  }
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

// Whether the display (X11) or the compositor (Wayland) can be reached; says which it tried
// when it cannot.
bool DisplayReachable() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform == "wayland") {
    wl_display* display = wl_display_connect(nullptr);
    if (display != nullptr) {
      wl_display_disconnect(display);
      return true;
    }
    std::fprintf(stderr, "mxq: cannot reach the Wayland compositor '%s'\n", qgetenv("WAYLAND_DISPLAY").constData());
    return false;
  }
  if (platform != "xcb") return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!reached) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "mxq: cannot open display '%s'\n", display ? display : "");
  }
  return reached;
}

[[noreturn]] void EndWithLine(const QString& line, int exitCode) {
  // Qt's Wayland thread and the saver's own connection can see the compositor go at the same
  // moment: the first says it and ends the process, a second only waits for that end.
  static std::atomic_flag said;
  if (said.test_and_set()) {
    for (;;) ::pause();
  }
  std::fprintf(stderr, "mxq: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(exitCode);
}

// Nothing is logged, with two exceptions that end the program with one line of its own: a fatal
// error of the platform layer (255, never Qt's abort), and the loss of the X server or the
// Wayland compositor (1), which Qt reports as a warning or a fatal error (and Xlib would add
// lines of its own).
void EndOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith("The Wayland connection")) EndWithLine("lost the connection to the Wayland compositor", mxq::kExitFailure);
  if (type == QtFatalMsg) EndWithLine(message.section('\n', 0, 0), mxq::kExitCannotReachDesktop);
  if (message.startsWith("The X11 connection broke")) {
    EndWithLine(QString("lost the connection to display '%1'").arg(qEnvironmentVariable("DISPLAY")), mxq::kExitFailure);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mxq::QuitSignals quitSignals;
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  mxq::SaverOptions options;
  try {
    options = mxq::ParseSaverOptions(commandLine);
  } catch (const mxq::UsageError& error) {
    std::fprintf(stderr, "mxq: %s\n", error.what());
    return mxq::kExitFailure;
  }
  if (options.request == mxq::SaverOptions::Request::kHelp) {
    std::fputs(mxq::UsageText().c_str(), stdout);
    return mxq::kExitOrderly;
  }
  if (options.request == mxq::SaverOptions::Request::kVersion) {
    std::printf("mxq %s\n", MXQ_VERSION);
    return mxq::kExitOrderly;
  }

  // A daemon runs one hosted saver per monitor and ends them itself: no lock for those.
  const bool hosted = options.Hosted() && !commandLine.IsSetupMode();
  const mxq::InstanceLock lock = hosted ? mxq::InstanceLock::None() : mxq::InstanceLock::ForThisUser();
  if (lock.state() == mxq::InstanceLock::State::kTaken) return mxq::kExitOrderly;

  ChoosePlatform(hosted);
  if (!DisplayReachable()) return mxq::kExitCannotReachDesktop;
  qInstallMessageHandler(EndOnFatal);

  // The toolkit gets the program's name and nothing else: the command line is the program's own
  // (no -reverse, -platform, -style or -display of Qt's).
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  mxq::Application application(toolkitArgc, toolkitArgv);
  application.SetTitle("TORV");
  application.setWindowIcon(QIcon(QPixmap::fromImage(mxq::MainIcon())));
  const mxq::QuitSignals::Handling quitHandling(quitSignals, [&application] {
    QMetaObject::invokeMethod(&application, [&application] { application.RequestQuit(); }, Qt::QueuedConnection);
  });

  std::unique_ptr<mxq::SaverSession> session;
  try {
    session = std::make_unique<mxq::SaverSession>(application, commandLine, options, mxq::SettingsFilePath());
  } catch (const std::exception& error) {
    if (hosted) {  // the daemon shows no box: one line for its log
      std::fprintf(stderr, "mxq: %s\n", error.what());
    } else {
      application.ShowStartupError(error);
    }
    return mxq::kExitFailure;
  }
  session->Show();
  application.exec();
  session.reset();
  application.ShowPointer();
  // A daemon that ends its saver by a signal reads a normal end as the saver dying by it.
  if (hosted && quitSignals.Received() != 0) mxq::QuitSignals::EndBy(quitSignals.Received());
  return mxq::kExitOrderly;
}
