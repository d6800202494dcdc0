// The saver session: which windows a run has, and how they start and end together.
#include "ui/saver_session.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "ui/application.h"

namespace mxq {

namespace {
// Seeds for the monitors' generators: the clock, and a stream of its own for each monitor so
// that two swarms started in the same nanosecond still differ.
RandomGenerator::SeedSource SeedsFor(std::uint64_t stream) {
  return [stream] { return TimeOfDaySeed() + stream * 0x9E3779B97F4A7C15ull; };
}
}  // namespace

SaverSession::Monitor::Monitor(Settings& settings, std::uint64_t stream)
    : random(SeedsFor(stream)), swarm(settings, random) {}

SaverSession::SaverSession(Application& application, const CommandLine& commandLine, const SaverOptions& options,
                           std::filesystem::path settingsFile)
    : application_(application), setupMode_(commandLine.IsSetupMode()) {
  // The dialog shows and saves the file's values; the saver may be told to start from the
  // defaults instead, and the options given apply on top.
  if (setupMode_ || !options.defaults) LoadSettings(settings_, settingsFile);
  if (!setupMode_) options.ApplyTo(settings_);

  if (!setupMode_ && options.Hosted()) {
    hosted_ = std::make_unique<X11HostedSaver>(application_, settings_,
                                               HostWindowId(options, std::getenv("XSCREENSAVER_WINDOW")));
    return;
  }
  if (QGuiApplication::platformName() == "wayland") {
    wayland_ = std::make_unique<WaylandSaver>(application_, settings_,
                                              setupMode_ ? WaylandSaver::Mode::kBehindDialog : WaylandSaver::Mode::kSaver);
    if (setupMode_) {
      form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile));
      setupPath_ = std::make_unique<SetupPath>(commandLine, application_, *form_);
      QTimer::singleShot(0, this, [this] { setupPath_->Run(); });
    }
    return;
  }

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

SaverSession::~SaverSession() {
  // The dialog before the window that it stands above.
  setupPath_.reset();
  form_.reset();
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
  auto monitor = std::make_unique<Monitor>(settings_, monitors_.size());
  monitor->screen = screen;
  monitor->window = std::make_unique<Tf_patterns>(application_, settings_, monitor->swarm, monitor->random,
                                                  mouseOrigin_, [guard = monitor->screen]() {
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
