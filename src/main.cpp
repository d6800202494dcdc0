// The program's entry: the options that need no desktop, one instance per user, the platform,
// the saver session, one message loop, and the exit code (system/exit_codes.h).
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "core/settings.h"
#include "system/command_line.h"
#include "system/exit_codes.h"
#include "system/instance_lock.h"
#include "system/quit_signals.h"
#include "system/saver_options.h"
#include "ui/application.h"
#include "ui/setup/main_icon.h"
#include "ui/saver_session.h"

namespace {

enum class Platform { kXcb, kWayland, kOther };

// The saver speaks Wayland where a Wayland session runs, X11 elsewhere (and under XWayland when
// the user asks for xcb); the user's own choice of a Qt platform stands. A hosted saver draws in
// an X11 window, whatever the session.
Platform ChoosePlatform(bool hosted) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    return chosen == "xcb" ? Platform::kXcb : chosen == "wayland" ? Platform::kWayland : Platform::kOther;
  }
  return hosted || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? Platform::kXcb : Platform::kWayland;
}

// Whether the display (X11) or the compositor (Wayland) can be reached; says which it tried
// when it cannot.
bool DisplayReachable(Platform platform) {
  if (platform == Platform::kWayland) {
    wl_display* display = wl_display_connect(nullptr);
    if (display != nullptr) {
      wl_display_disconnect(display);
      return true;
    }
    std::fprintf(stderr, "mxq: cannot reach the Wayland compositor '%s'\n", qgetenv("WAYLAND_DISPLAY").constData());
    return false;
  }
  if (platform != Platform::kXcb) return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!reached) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "mxq: cannot open display '%s'\n", display ? display : "");
  }
  return reached;
}

// Nothing is logged, with two exceptions that end the program with one line of its own: a fatal
// error of the platform layer (255, never Qt's abort), and Qt's word that the X server or the
// Wayland compositor is gone (1; Xlib would add lines of its own).
void EndOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith("The Wayland connection")) {
    mxq::EndWithOneLine("lost the connection to the Wayland compositor", mxq::kExitFailure);
  }
  if (type == QtFatalMsg) mxq::EndWithOneLine(message.section('\n', 0, 0), mxq::kExitCannotReachDesktop);
  if (message.startsWith("The X11 connection broke")) {
    mxq::EndWithOneLine(QString("lost the connection to display '%1'").arg(qEnvironmentVariable("DISPLAY")),
                        mxq::kExitFailure);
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

  std::optional<std::uint32_t> hostWindow;
  if (hosted) {
    try {
      hostWindow = mxq::HostWindowId(options, std::getenv("XSCREENSAVER_WINDOW"));
    } catch (const mxq::UsageError& error) {
      std::fprintf(stderr, "mxq: %s\n", error.what());
      return mxq::kExitFailure;
    }
  }

  const Platform platform = ChoosePlatform(hosted);
  if (!DisplayReachable(platform)) return mxq::kExitCannotReachDesktop;
  // Window pixels are the screen's physical pixels: the dialog scales itself.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qInstallMessageHandler(EndOnFatal);

  // The toolkit gets the program's name and the platform chosen, nothing of the command line,
  // which is the program's own (no -reverse, -style or -display of Qt's).
  char platformOption[] = "-platform";
  char xcbName[] = "xcb";
  char waylandName[] = "wayland";
  char* toolkitArgv[] = {argv[0], platformOption, platform == Platform::kWayland ? waylandName : xcbName, nullptr};
  int toolkitArgc = platform == Platform::kOther ? 1 : 3;
  if (toolkitArgc == 1) toolkitArgv[1] = nullptr;
  mxq::Application application(toolkitArgc, toolkitArgv);
  application.SetTitle("TORV");
  application.setWindowIcon(QIcon(QPixmap::fromImage(mxq::MainIcon())));
  const mxq::QuitSignals::Handling quitHandling(quitSignals, [&application] {
    QMetaObject::invokeMethod(&application, [&application] { application.RequestQuit(); }, Qt::QueuedConnection);
  });

  std::unique_ptr<mxq::SaverSession> session;
  try {
    session = std::make_unique<mxq::SaverSession>(application, commandLine, options, hostWindow, mxq::SettingsFilePath());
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
