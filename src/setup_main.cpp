// mxq-setup: setup mode, as mxq hands it over, and the one program that loads the toolkit: the
// platform, one instance per user and desktop, the toolkit, the saver session (the dialog above
// the saver), one message loop; and the exit code (system/exit_codes.h).
#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QtGlobal>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "system/command_line.h"
#include "system/exit_codes.h"
#include "system/instance_lock.h"
#include "system/messages.h"
#include "system/platform.h"
#include "system/quit_signals.h"
#include "system/saver_options.h"
#include "ui/application.h"
#include "ui/saver_session.h"
#include "ui/setup/main_icon.h"

namespace {

// Nothing of the toolkit's is logged. Where it has something to say, what the program sees
// itself decides: the desktop gone is our line of a lost desktop (1), before the toolkit ends
// the program on its own; a fatal error of the platform layer ends it with one line of ours and
// the toolkit's first sentence after it (255, never its abort).
void OnToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const mxq::Platform platform = mxq::ChoosePlatform();
  if (mxq::DesktopGone(platform)) {
    if (platform == mxq::Platform::kWayland) mxq::LostTheCompositor();
    mxq::LostTheDisplay();
  }
  if (type != QtFatalMsg) return;
  // Its advice to reinstall is left out.
  const QString first = message.section('\n', 0, 0).section(". ", 0, 0);
  mxq::EndWithOneLine("cannot start on this desktop: " + first.toLocal8Bit().toStdString(),
                      mxq::kExitCannotReachDesktop);
}

}  // namespace

int main(int argc, char** argv) {
  mxq::QuitSignals quitSignals;
  const mxq::CommandLine commandLine = mxq::CommandLine::FromArguments(argc, argv);
  const std::optional<mxq::SaverOptions> read = mxq::ReadSaverOptions(commandLine);
  if (!read) return mxq::kExitFailure;
  const mxq::SaverOptions& options = *read;
  if (mxq::KindOfRun(commandLine, options) != mxq::RunKind::kSetup) {
    mxq::SayLine("mxq-setup only shows the setup dialog (/c); run mxq");
    return mxq::kExitFailure;
  }

  const mxq::Platform platform = mxq::ChoosePlatform();
  const mxq::InstanceLock lock = mxq::InstanceLock::ForDesktop(mxq::DesktopIdentity(platform));
  if (lock.state() == mxq::InstanceLock::State::kTaken) return mxq::kExitOrderly;
  if (const std::string refusal = lock.Refusal("the setup"); !refusal.empty()) {
    mxq::SayLine(refusal);
    return mxq::kExitFailure;
  }

  mxq::QuietenDesktopLibraries();
  if (!mxq::DesktopAnswers(platform)) return mxq::kExitCannotReachDesktop;
  // Nothing of the saver needs a session bus: where there is none, none is started for it (the
  // bus library would launch one that outlives the saver).
  if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  // Window pixels are the screen's physical pixels: the dialog scales itself.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qInstallMessageHandler(OnToolkitMessage);

  // The toolkit gets the program's name and the platform chosen, nothing of the command line,
  // which is the program's own (no -reverse, -style or -display of Qt's).
  std::string platformOption = "-platform";
  std::string platformName = platform == mxq::Platform::kWayland ? "wayland" : "xcb";
  std::vector<char*> toolkitArgv{argv[0]};
  if (platform != mxq::Platform::kOther)
    toolkitArgv.insert(toolkitArgv.end(), {platformOption.data(), platformName.data()});
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = static_cast<int>(toolkitArgv.size()) - 1;
  mxq::Application application(toolkitArgc, toolkitArgv.data());
  application.SetTitle("TORV");
  application.setWindowIcon(QIcon(QPixmap::fromImage(mxq::MainIcon())));
  const mxq::QuitSignals::Handling quitHandling(quitSignals, [&application] {
    QMetaObject::invokeMethod(
        &application, [&application] { application.RequestQuit(); }, Qt::QueuedConnection);
  });

  std::unique_ptr<mxq::SaverSession> session;
  try {
    session = std::make_unique<mxq::SaverSession>(application, platform, options, mxq::SettingsFilePath());
  } catch (const std::exception& error) {
    application.ShowStartupError(error);
    return mxq::kExitFailure;
  }
  application.exec();
  return mxq::kExitOrderly;
}
