// The program's entry: one instance per user, the windows in their order, one message loop,
// and the exit code (0 for every orderly end, 1 after an error that escaped start-up, 255 when
// the desktop cannot be reached).
#include <xcb/xcb.h>

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "system/command_line.h"
#include "system/instance_lock.h"
#include "system/quit_signals.h"
#include "ui/application.h"
#include "ui/main_icon.h"
#include "ui/saver_window.h"
#include "ui/setup_dialog.h"

namespace {

constexpr int kCannotSetUp = 255;

// The saver runs on X11 (also under XWayland) unless the user chose another Qt platform.
// Window pixels are the screen's physical pixels: the dialog scales itself.
void ChoosePlatform() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

// On X11, whether the display can be reached; says which it tried when it cannot.
bool DisplayReachable() {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") return true;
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
  std::fprintf(stderr, "mxq: %s\n", line.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(exitCode);
}

// Nothing is logged, with two exceptions that end the program with one line of its own: a fatal
// error of the platform layer (255, never Qt's abort), and the loss of the X server, which Qt
// reports as a warning before it exits with 1 (and Xlib would add lines of its own).
void EndOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) EndWithLine(message.section('\n', 0, 0), kCannotSetUp);
  if (message.startsWith("The X11 connection broke")) {
    EndWithLine(QString("lost the connection to display '%1'").arg(qEnvironmentVariable("DISPLAY")), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  mxq::QuitSignals quitSignals;
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const mxq::InstanceLock lock = mxq::InstanceLock::ForThisUser();
  if (lock.state() == mxq::InstanceLock::State::kTaken) return 0;

  ChoosePlatform();
  if (!DisplayReachable()) return kCannotSetUp;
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

  mxq::Settings settings;
  mxq::RandomGenerator random;
  mxq::Swarm swarm(settings, random);
  const std::filesystem::path settingsFile = mxq::SettingsFilePath();
  try {
    mxq::Tf_patterns f_patterns(application, settings, swarm, random, settingsFile, mxq::PrimaryScreenSize);
    mxq::TForm1 Form1(application, settings, settingsFile, &f_patterns);
    mxq::SetupPath setupPath(commandLine, application, Form1);
    f_patterns.SetSetupPath([&] { return setupPath.Run(); });

    f_patterns.show();
    f_patterns.activateWindow();
    application.exec();
    application.ShowPointer();
  } catch (const std::exception& error) {
    application.ShowStartupError(error);
    return 1;
  }
  return 0;
}
