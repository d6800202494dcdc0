// The saver session: which host a run has, and how its windows start and end together.
#include "ui/saver_session.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "ui/application.h"

namespace mxq {

SaverSession::SaverSession(Application& application, const CommandLine& commandLine, const SaverOptions& options,
                           std::optional<std::uint32_t> hostWindow, std::filesystem::path settingsFile)
    : application_(application), setupMode_(commandLine.IsSetupMode()) {
  // The dialog shows and saves the file's values; the saver may be told to start from the
  // defaults instead, and the options given apply on top.
  if (setupMode_ || !options.defaults) LoadSettings(settings_, settingsFile);
  if (!setupMode_) options.ApplyTo(settings_);

  if (!setupMode_ && options.Hosted()) {
    hosted_ = std::make_unique<X11HostedSaver>(application_, settings_, hostWindow);
  } else if (QGuiApplication::platformName() == "wayland") {
    StartWayland(commandLine, std::move(settingsFile));
  } else {
    StartX11(commandLine, std::move(settingsFile));
  }
}

SaverSession::~SaverSession() {
  // The dialog before the window that it stands above.
  setupPath_.reset();
  form_.reset();
}

void SaverSession::StartWayland(const CommandLine& commandLine, std::filesystem::path settingsFile) {
  wayland_ = std::make_unique<WaylandSaver>(application_, settings_, ending_,
                                            setupMode_ ? WaylandSaver::Mode::kBehindDialog : WaylandSaver::Mode::kSaver);
  if (!setupMode_) return;
  form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile));
  setupPath_ = std::make_unique<SetupPath>(commandLine, application_, *form_);
  // Out of the event that asked for the surfaces: the dialog's modal loop runs from the event loop.
  QTimer::singleShot(0, this, [this] { setupPath_->Run(); });
}

void SaverSession::StartX11(const CommandLine& commandLine, std::filesystem::path settingsFile) {
  Cover(QGuiApplication::primaryScreen());
  Tf_patterns& f_patterns = *monitors_.front()->window;
  form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile), &f_patterns);
  setupPath_ = std::make_unique<SetupPath>(commandLine, application_, *form_);
  f_patterns.SetSetupPath([this] { return setupPath_->Run(); });
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) Cover(screen);
  }
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    const std::size_t before = monitors_.size();
    Cover(screen);
    if (monitors_.size() > before) monitors_.back()->window->show();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { Uncover(screen); });
  connect(&application_, &Application::QuitRequested, this, [this] { CloseAll(); });
}

void SaverSession::Show() {
  for (const auto& monitor : monitors_) monitor->window->show();
  if (!monitors_.empty()) monitors_.front()->window->activateWindow();
}

void SaverSession::Cover(QScreen* screen) {
  // Mirrored monitors show the same area: one window covers them all, and two would fight over
  // which stays on top.
  const bool covered = screen != nullptr && std::any_of(monitors_.begin(), monitors_.end(), [screen](const auto& monitor) {
                         return monitor->screen && monitor->screen->geometry() == screen->geometry();
                       });
  if (covered) return;
  auto monitor = std::make_unique<Monitor>(settings_, scenesMade_++);
  monitor->screen = screen;
  monitor->window = std::make_unique<Tf_patterns>(application_, monitor->scene, ending_, [guard = monitor->screen]() {
    return guard ? PlaceOfScreen(*guard) : ScreenPlace{};
  });
  if (screen != nullptr && monitor->window->windowHandle() != nullptr) monitor->window->windowHandle()->setScreen(screen);
  monitors_.push_back(std::move(monitor));
}

void SaverSession::Uncover(QScreen* screen) {
  // f_patterns stays: the dialog stands above it.
  const auto gone = std::find_if(monitors_.begin() + 1, monitors_.end(),
                                 [screen](const auto& monitor) { return monitor->screen == screen; });
  if (gone != monitors_.end()) monitors_.erase(gone);
}

void SaverSession::CloseAll() {
  for (const auto& monitor : monitors_) monitor->window->CloseWindow();
}

}  // namespace mxq
