// The saver window: handlers and their mapping from Qt's events.
#include "ui/x11/saver_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "ui/application.h"

namespace mxq {

namespace {

// The key as the ending rule knows it; X gives Delete a character.
Ending::Key KeyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return Ending::Key::kTab;
    case Qt::Key_Delete:
      return Ending::Key::kDelete;
    default:
      return event.text().isEmpty() ? Ending::Key::kNone : Ending::Key::kCharacter;
  }
}

}  // namespace

ScreenPlace PlaceOfScreen(const QScreen& screen) {
  const QRect area = screen.geometry();
  const qreal ratio = screen.devicePixelRatio();
  return {area, QSize(qRound(area.width() * ratio), qRound(area.height() * ratio))};
}

Tf_patterns::Tf_patterns(Application& application, Scene& scene, Ending& ending, PlaceOf place)
    : application_(application), scene_(scene), ending_(ending), place_(std::move(place)) {
  setWindowTitle("Patterns");
  Timer1.setTimerType(Qt::PreciseTimer);
  Timer1.setInterval(Scene::kTickPeriod);
  connect(&Timer1, &QTimer::timeout, this, [this] { application_.Guard([this] { Timer1Timer(); }); });
  Timer1.start();
  placeCheck_.setSingleShot(true);
  placeCheck_.setInterval(kPlaceSettles);
  connect(&placeCheck_, &QTimer::timeout, this, [this] { application_.Guard([this] { CheckPlace(); }); });
  application_.Guard([this] { FormCreate(); });
}

Tf_patterns::~Tf_patterns() {
  scene_.Release();  // it may draw in sharedImage_'s memory
}

void Tf_patterns::FormCreate() {
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  const ScreenPlace place = place_();
  setGeometry(place.area);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowState(Qt::WindowFullScreen);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The platform window exists from here on, so that its exposures can be watched.
  create();
  windowHandle()->installEventFilter(this);
  stayOnTop_ = X11StayOnTop::Create(*this, [this](bool seen) { Seen(seen); });

  Buffer = &scene_.GetBitmap();
  MakeBuffer(place);

  application_.HidePointer();
  ending_.Watch();
}

void Tf_patterns::MakeBuffer(const ScreenPlace& place) {
  shown_ = QImage();
  scene_.Release();
  sharedImage_.reset();
  sharedImage_ = MakeImage(place.pixels);
  // Qt paints nothing of a window that shows a shared image (paintEngine() is none) and so
  // keeps no backing store for it.
  setAttribute(Qt::WA_PaintOnScreen, sharedImage_ != nullptr);
  if (sharedImage_) {
    scene_.MakeBitmap(place.pixels.width(), place.pixels.height(), sharedImage_->Pixels());
    return;
  }
  scene_.MakeBitmap(place.pixels.width(), place.pixels.height());
  shown_ = QImage(reinterpret_cast<const uchar*>(Buffer->Data()), Buffer->Width(), Buffer->Height(),
                  static_cast<qsizetype>(Buffer->Width()) * 4, QImage::Format_RGB32);
  shown_.setDevicePixelRatio(static_cast<qreal>(place.pixels.width()) / std::max(1, place.area.width()));
}

std::unique_ptr<X11Image> Tf_patterns::MakeImage(QSize pixels) {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  const auto window = static_cast<xcb_window_t>(winId());
  if (!imageConnection_) imageConnection_.reset(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(imageConnection_.get()) != 0) return nullptr;
  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(imageConnection_.get(), window, why);
  if (!format) return nullptr;  // Qt paints it
  return X11Image::Create(imageConnection_.get(), window, *format, pixels.width(), pixels.height());
}

void Tf_patterns::Refit(QScreen* screen) {
  if (closed_ || !Buffer) return;
  Place(screen);
  application_.Guard([&] {
    MakeBuffer(place_());
    scene_.Restart();  // black, and wholly shown at the next tick
  });
  KeepPlace();
}

void Tf_patterns::KeepPlace() {
  placeChecks_ = kPlaceChecks;
  placeCheck_.start();
}

void Tf_patterns::CheckPlace() {
  if (closed_ || placeChecks_ <= 0 || geometry() == place_().area) return;
  --placeChecks_;
  Place(windowHandle() != nullptr ? windowHandle()->screen() : nullptr);
  placeCheck_.start();
}

void Tf_patterns::Place(QScreen* screen) {
  const ScreenPlace place = place_();
  // Mapped anew, as a new window is: a window manager then places it by the geometry asked for,
  // where it may keep a window that only leaves full screen and comes back where it was.
  const bool shown = isVisible();
  hide();
  if (screen != nullptr && windowHandle() != nullptr) windowHandle()->setScreen(screen);
  setWindowState(Qt::WindowNoState);
  setGeometry(place.area);
  setWindowState(Qt::WindowFullScreen);
  if (shown) show();
}

void Tf_patterns::FormPaint() {
  if (setupPath_ && !setupPath_()) return;
  if (!Buffer) return;  // closed while the setup path waited
  if (sharedImage_) sharedImage_->WaitUntilShown();
  if (!Timer1.isActive() && !hiddenFromView_) Timer1.start();
  scene_.Restart();  // the next tick refreshes the whole window
}

void Tf_patterns::Timer1Timer() {
  if (!Buffer) return;
  if (sharedImage_ && !sharedImage_->Shown()) return;  // the server is behind: this tick rests
  scene_.Tick();
  CopyChanged();
}

void Tf_patterns::CopyChanged() {
  if (sharedImage_) {
    sharedImage_->Show(Buffer->Changed());
  } else {
    const qreal ratio = shown_.devicePixelRatio();
    for (const Rect& r : Buffer->Changed()) {
      update(QRectF(r.left / ratio, r.top / ratio, (r.right - r.left) / ratio, (r.bottom - r.top) / ratio)
                 .toAlignedRect());
    }
  }
  Buffer->ClearChanged();
}

void Tf_patterns::Seen(bool seen) {
  hiddenFromView_ = !seen;
  if (closed_) return;
  if (!seen) {
    Timer1.stop();
  } else if (!Timer1.isActive()) {
    Timer1.start();
  }
}

void Tf_patterns::FormMouseMove(int x, int y) {
  if (ending_.PointerAt(x, y)) CloseWindow();
}

void Tf_patterns::FormClick() { CloseWindow(); }

void Tf_patterns::FormKeyPress() { CloseWindow(); }

void Tf_patterns::FormClose() {
  shown_ = QImage();
  scene_.Release();
  Buffer = nullptr;
  sharedImage_.reset();
  imageConnection_.reset();
  application_.ShowPointer();
}

void Tf_patterns::CloseWindow() {
  if (closed_) return;
  closed_ = true;
  Timer1.stop();
  application_.Guard([this] { FormClose(); });
  application_.RequestQuit();
}

bool Tf_patterns::eventFilter(QObject* watched, QEvent* event) {
  // An exposure is the platform asking for a paint: the first show, or an area uncovered.
  // The window's own copies of Buffer are not paints.
  if (event->type() != QEvent::Expose || watched != windowHandle()) return QWidget::eventFilter(watched, event);
  if (windowHandle()->isExposed() && !closed_) application_.Guard([this] { FormPaint(); });
  return QWidget::eventFilter(watched, event);
}

QPaintEngine* Tf_patterns::paintEngine() const { return sharedImage_ ? nullptr : QWidget::paintEngine(); }

void Tf_patterns::paintEvent(QPaintEvent* event) {
  if (sharedImage_) {  // what the window shows comes straight from Buffer
    if (Buffer) {
      sharedImage_->WaitUntilShown();
      Buffer->MarkAllChanged();
      CopyChanged();
    }
    return;
  }
  QPainter painter(this);
  for (const QRect& area : event->region()) {
    if (shown_.isNull()) {
      painter.fillRect(area, Qt::black);
    } else {
      // Buffer's pixels one to one with the screen's, whatever scale Qt paints at.
      const qreal ratio = shown_.devicePixelRatio();
      painter.drawImage(QRectF(area), shown_,
                        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
      const QRect shownArea(QPoint(0, 0), shown_.deviceIndependentSize().toSize());
      if (!shownArea.contains(area)) {  // a window larger than Buffer
        for (const QRect& outside : QRegion(area).subtracted(shownArea)) painter.fillRect(outside, Qt::black);
      }
    }
  }
}

void Tf_patterns::mouseMoveEvent(QMouseEvent* event) {
  // In physical pixels of the desktop, so that a move of one pixel counts on every monitor.
  const QPoint at = (event->globalPosition() * devicePixelRatioF()).toPoint();
  application_.Guard([&] { FormMouseMove(at.x(), at.y()); });
}

void Tf_patterns::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ending_.LeftPressed();
}

void Tf_patterns::mouseReleaseEvent(QMouseEvent* event) {
  // The release comes to the window that took the press, wherever the pointer is.
  if (event->button() == Qt::LeftButton && ending_.LeftReleased(rect().contains(event->position().toPoint()))) {
    application_.Guard([this] { FormClick(); });
  }
}

void Tf_patterns::keyPressEvent(QKeyEvent* event) {
  if (ending_.KeyPressed(KeyOf(*event))) application_.Guard([this] { FormKeyPress(); });
}

void Tf_patterns::closeEvent(QCloseEvent* event) {
  // The platform's close request closes the window as the saver's own input does; the window
  // itself stays on the screen until the program ends.
  event->ignore();
  CloseWindow();
}

void Tf_patterns::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (placeChecks_ > 0) placeCheck_.start();  // looked at once the moves have settled
}

void Tf_patterns::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (placeChecks_ > 0) placeCheck_.start();
}

void Tf_patterns::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Nothing minimises the saver for long: a window manager's "show desktop", or the minimise of
  // the setup dialog that some managers apply to its owner too, brings it straight back.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !closed_) {
    QMetaObject::invokeMethod(this, [this] {
      if (!isMinimized()) return;
      setWindowState(Qt::WindowFullScreen);
      show();
    }, Qt::QueuedConnection);
  }
}

bool Tf_patterns::focusNextPrevChild(bool) { return false; }

}  // namespace mxq
