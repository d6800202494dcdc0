// The setup session: the saver behind the dialog, driven by the toolkit's loop.
#include "ui/saver_session.h"

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "saver_program.h"
#include "ui/application.h"
#include "ui/setup/main_icon.h"

namespace mxq {

namespace {

// The icon as _NET_WM_ICON has it: width, height, then ARGB pixels row by row.
std::vector<std::uint32_t> IconCardinals(const QImage& icon) {
  const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> cardinals{static_cast<std::uint32_t>(argb.width()),
                                       static_cast<std::uint32_t>(argb.height())};
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
    cardinals.insert(cardinals.end(), row, row + argb.width());
  }
  return cardinals;
}

}  // namespace

SaverSession::SaverSession(Application& application, Platform platform, const SaverOptions& options,
                           std::filesystem::path settingsFile)
    : application_(application), settings_(options.SettingsFor(settingsFile, true)) {
  // The saver's words, handed to the event loop: a box is not shown from inside its reading.
  SaverHooks hooks{[this](const std::string& message) {
                     QMetaObject::invokeMethod(
                         this, [this, text = QString::fromStdString(message)] { application_.ShowError(text); },
                         Qt::QueuedConnection);
                   },
                   [this] { PostSetupPath(); }};
  if (platform != Platform::kOther) {
    saver_ = OpenSaver(platform, SaverPlace::kBehindDialog, std::nullopt, settings_, std::move(hooks));
    saver_->SetIcon(IconCardinals(MainIcon()));
  }
  form_ = std::make_unique<TForm1>(application_, settings_, std::move(settingsFile));
  setupPath_ = std::make_unique<SetupPath>(application_, *form_);
  if (!saver_) {  // nothing to paint: the dialog at once
    PostSetupPath();
    return;
  }
  reader_ = std::make_unique<QSocketNotifier>(saver_->Fd(), QSocketNotifier::Read);
  connect(reader_.get(), &QSocketNotifier::activated, this, [this] {
    application_.Guard([this] { saver_->ReadAvailable(); });
    Drive();
  });
  ticks_.setTimerType(Qt::PreciseTimer);
  ticks_.setInterval(kTickPeriod);
  connect(&ticks_, &QTimer::timeout, this, [this] {
    application_.Guard([this] { saver_->Tick(); });
    Drive();
  });
  Drive();
}

SaverSession::~SaverSession() {
  // The dialog before the window that it stands above, the notifier before the connection.
  setupPath_.reset();
  form_.reset();
  owner_.reset();
  reader_.reset();
}

void SaverSession::KeepOwner() {
  const std::uint32_t first = saver_->FirstWindow();
  if (first == 0 || (owner_ && owner_->winId() == first)) return;
  // Transient for it: a window manager keeps the dialog above that window.
  std::unique_ptr<QWindow> owner(QWindow::fromWinId(first));
  form_->winId();
  form_->windowHandle()->setTransientParent(owner.get());
  owner_ = std::move(owner);
}

void SaverSession::PostSetupPath() {
  if (setupPosted_) return;
  setupPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { application_.Guard([this] { setupPath_->Run(); }); }, Qt::QueuedConnection);
}

void SaverSession::Drive() {
  if (saver_->Ended()) {
    ticks_.stop();
    reader_->setEnabled(false);
    if (!endAsked_) application_.RequestQuit();
    endAsked_ = true;
    return;
  }
  KeepOwner();
  const bool ticking = saver_->WantsTicks();
  if (ticking && !ticks_.isActive()) ticks_.start();
  if (!ticking) ticks_.stop();
  reader_->setEnabled(!ticking);
}

}  // namespace mxq
