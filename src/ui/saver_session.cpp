// The saver session: which host a run has, and how its windows start and end together.
#include "ui/saver_session.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#include "ui/application.h"

namespace mxq {

SaverSession::SaverSession(Application& application, const CommandLine& commandLine, const SaverOptions& options,
                           std::filesystem::path settingsFile)
    : application_(application),
      setupMode_(commandLine.IsSetupMode()),
      settings_(options.SettingsFor(settingsFile, setupMode_)) {
  if (QGuiApplication::platformName() == "wayland") {
    StartWayland(commandLine, std::move(settingsFile));
  } else {
    StartX11(commandLine, std::move(settingsFile));
  }
}

SaverSession::~SaverSession() {
  // The dialog before the window that it stands above.
  setupPath_.reset();
  form_.reset();
  waylandReader_.reset();  // before the connection it watches
}

void SaverSession::StartWayland(const CommandLine& commandLine, std::filesystem::path settingsFile) {
  // The hooks run inside the saver's dispatch: each hands its word to the event loop. The first
  // picture asked for is the first paint, where the setup path begins (out of the event: the
  // dialog's modal loop runs from the event loop).
  WaylandSaver::Hooks hooks{
      [this] { application_.RequestQuit(); },
      [this](const std::string& message) {
        QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(message)] { application_.ShowError(text); },
                                  Qt::QueuedConnection);
      },
      [this] {
        QMetaObject::invokeMethod(this, [this] { PostSetupPath(); }, Qt::QueuedConnection);
      }};
  wayland_ = std::make_unique<WaylandSaver>(
      settings_, ending_, setupMode_ ? WaylandSaver::Mode::kBehindDialog : WaylandSaver::Mode::kSaver, std::move(hooks));
  waylandReader_ = std::make_unique<QSocketNotifier>(wayland_->Fd(), QSocketNotifier::Read);
  connect(waylandReader_.get(), &QSocketNotifier::activated, this, [this] {
    wayland_->ReadAvailable();
    DriveWayland();
  });
  waylandTicks_.setTimerType(Qt::PreciseTimer);
  waylandTicks_.setInterval(Scene::kTickPeriod);
  connect(&waylandTicks_, &QTimer::timeout, this, [this] {
    application_.Guard([this] { wayland_->Tick(); });
    DriveWayland();
  });
  DriveWayland();
  if (!setupMode_) return;
  form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile));
  setupPath_ = std::make_unique<SetupPath>(commandLine, application_, *form_);
}

bool SaverSession::PostSetupPath() {
  if (!setupPath_) return true;
  if (!setupPosted_) {
    setupPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { application_.Guard([this] { setupPath_->Run(); }); },
                              Qt::QueuedConnection);
  }
  return false;
}

void SaverSession::DriveWayland() {
  const bool ticking = wayland_->WantsTicks();
  if (ticking && !waylandTicks_.isActive()) waylandTicks_.start();
  if (!ticking) waylandTicks_.stop();
  waylandReader_->setEnabled(!ticking);
}

void SaverSession::StartX11(const CommandLine& commandLine, std::filesystem::path settingsFile) {
  Cover(QGuiApplication::primaryScreen());
  if (setupMode_) {  // the dialog only where it is shown: the saver alone spends nothing on it
    Tf_patterns& f_patterns = *monitors_.front()->window;
    form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile), &f_patterns);
    setupPath_ = std::make_unique<SetupPath>(commandLine, application_, *form_);
    f_patterns.SetSetupPath([this] { return PostSetupPath(); });
  }
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) Cover(screen);
  }
  const auto changed = [this] {
    if (recovering_) return;
    recovering_ = true;
    QMetaObject::invokeMethod(this, [this] { application_.Guard([this] { Recover(); }); }, Qt::QueuedConnection);
  };
  const auto watch = [this, changed](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, changed);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed);
  connect(&application_, &Application::QuitRequested, this, [this] { CloseAll(); });
}

void SaverSession::Show() {
  for (const auto& monitor : monitors_) monitor->window->show();
  if (!monitors_.empty()) monitors_.front()->window->activateWindow();
}

namespace {

bool SamePlace(const ScreenPlace& a, const ScreenPlace& b) { return a.area == b.area && a.pixels == b.pixels; }

}  // namespace

void SaverSession::Cover(QScreen* screen) {
  // Mirrored monitors show the same area: one window covers them all, and two would fight over
  // which stays on top.
  const ScreenPlace place = screen != nullptr ? PlaceOfScreen(*screen) : ScreenPlace{};
  const bool covered = std::any_of(monitors_.begin(), monitors_.end(),
                                   [&](const auto& monitor) { return monitor->place.area == place.area; });
  if (screen != nullptr && covered) return;
  auto monitor = std::make_unique<Monitor>(settings_, scenesMade_++);
  monitor->place = place;
  monitor->window = std::make_unique<Tf_patterns>(application_, monitor->scene, ending_,
                                                  [where = monitor.get()] { return where->place; });
  if (screen != nullptr && monitor->window->windowHandle() != nullptr) monitor->window->windowHandle()->setScreen(screen);
  monitors_.push_back(std::move(monitor));
}

void SaverSession::Recover() {
  recovering_ = false;
  if (ending_.Ended()) return;
  // The places to cover, each once, the primary monitor's first.
  std::vector<std::pair<ScreenPlace, QScreen*>> wanted;
  QList<QScreen*> screens = QGuiApplication::screens();
  std::stable_partition(screens.begin(), screens.end(), [](QScreen* s) { return s == QGuiApplication::primaryScreen(); });
  for (QScreen* screen : screens) {
    const ScreenPlace place = PlaceOfScreen(*screen);
    const bool known = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first.area == place.area; });
    if (!known && !place.area.isEmpty()) wanted.emplace_back(place, screen);
  }
  // Windows that already cover a place keep it; the others move to a place left over, or go.
  std::vector<bool> taken(wanted.size(), false);
  std::vector<Monitor*> moving;
  for (const auto& monitor : monitors_) {
    const auto at = std::find_if(wanted.begin(), wanted.end(), [&](const auto& w) {
      return !taken[static_cast<std::size_t>(&w - wanted.data())] && SamePlace(w.first, monitor->place);
    });
    if (at == wanted.end()) {
      moving.push_back(monitor.get());
    } else {
      taken[static_cast<std::size_t>(at - wanted.begin())] = true;
    }
  }
  std::vector<Monitor*> leftOver;
  for (Monitor* monitor : moving) {
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) {
      leftOver.push_back(monitor);
      continue;
    }
    *free = true;
    const auto& [place, screen] = wanted[static_cast<std::size_t>(free - taken.begin())];
    monitor->place = place;
    monitor->window->Refit(screen);
  }
  // f_patterns stays, whatever happens: the dialog stands above it.
  const Monitor* f_patterns = monitors_.front().get();
  std::erase_if(monitors_, [&](const auto& monitor) {
    return monitor.get() != f_patterns && std::find(leftOver.begin(), leftOver.end(), monitor.get()) != leftOver.end();
  });
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (taken[i]) continue;
    Cover(wanted[i].second);
    monitors_.back()->window->show();
    monitors_.back()->window->KeepPlace();
  }
}

void SaverSession::CloseAll() {
  for (const auto& monitor : monitors_) monitor->window->CloseWindow();
}

}  // namespace mxq
