// The saver window: handlers and their mapping from Qt's events.
#include "ui/saver_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "core/saver_frame.h"
#include "ui/application.h"

namespace mxq {

namespace {

std::int16_t Wrap16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// Keys that yield a character close the saver; Tab moves the focus and Delete, though X gives
// it a character, is an editing key that yields none.
bool YieldsCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return false;
    default:
      return !event.text().isEmpty();
  }
}

}  // namespace

QSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
}

Tf_patterns::Tf_patterns(Application& application, Settings& settings, Swarm& swarm, RandomGenerator& random,
                         std::filesystem::path settingsFile, ScreenSize screenSize)
    : application_(application),
      settings_(settings),
      swarm_(swarm),
      random_(random),
      settingsFile_(std::move(settingsFile)),
      screenSize_(std::move(screenSize)) {
  setWindowTitle("Patterns");
  Timer1.setTimerType(Qt::PreciseTimer);
  Timer1.setInterval(10);
  connect(&Timer1, &QTimer::timeout, this, [this] { application_.Guard([this] { Timer1Timer(); }); });
  Timer1.start();
  application_.Guard([this] { FormCreate(); });
}

Tf_patterns::~Tf_patterns() = default;

void Tf_patterns::FormCreate() {
  LoadSettings(settings_, settingsFile_);
  random_.Randomize();

  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  const QSize screen = screenSize_();
  setGeometry(0, 0, screen.width(), screen.height());
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowState(Qt::WindowFullScreen);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The platform window exists from here on, so that its exposures can be watched.
  create();
  windowHandle()->installEventFilter(this);
  stayOnTop_ = X11StayOnTop::Create(*this);

  Buffer = std::make_unique<Bitmap>();
  Buffer->SetSize(screen.width(), screen.height());
  shown_ = QImage(reinterpret_cast<const uchar*>(Buffer->Data()), Buffer->Width(), Buffer->Height(),
                  static_cast<qsizetype>(Buffer->Width()) * 4, QImage::Format_RGB32);
  x11Copy_ = X11Copy::Create(*this, Buffer->Width(), Buffer->Height());

  application_.HidePointer();
  MouseOrigin = {-1, -1};
}

void Tf_patterns::FormPaint() {
  if (setupPath_ && !setupPath_()) return;
  if (!Buffer) return;  // closed while the setup path waited
  WipeBuffer(*Buffer);
  if (!Timer1.isActive()) Timer1.start();
  const QSize screen = screenSize_();
  swarm_.ResetScene(screen.width(), screen.height());
  Buffer->MarkAllChanged();  // the next copy refreshes the whole window
}

void Tf_patterns::Timer1Timer() {
  if (!Buffer) return;
  const QSize screen = screenSize_();
  StepFrame(*Buffer, settings_, swarm_, screen.width(), screen.height());
  CopyChanged();
}

void Tf_patterns::CopyChanged() {
  if (x11Copy_) {
    x11Copy_->Copy(*Buffer, Buffer->Changed());
  } else {
    for (const Rect& r : Buffer->Changed()) update(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  Buffer->ClearChanged();
}

void Tf_patterns::FormMouseMove(int x, int y) {
  if (MouseOrigin.x == -1) {
    MouseOrigin = {Wrap16(x), Wrap16(y)};
  } else if (Wrap16(x) != MouseOrigin.x || Wrap16(y) != MouseOrigin.y) {
    CloseWindow();
  }
}

void Tf_patterns::FormClick() { CloseWindow(); }

void Tf_patterns::FormKeyPress() { CloseWindow(); }

void Tf_patterns::FormClose() {
  x11Copy_.reset();
  Buffer.reset();
  shown_ = QImage();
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
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && !closed_) {
    application_.Guard([this] { FormPaint(); });
  }
  return QWidget::eventFilter(watched, event);
}

void Tf_patterns::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& area : event->region()) {
    if (shown_.isNull()) {
      painter.fillRect(area, Qt::black);
    } else {
      painter.drawImage(area.topLeft(), shown_, area);
      if (!shown_.rect().contains(area)) {  // a window larger than Buffer
        for (const QRect& outside : QRegion(area).subtracted(shown_.rect())) painter.fillRect(outside, Qt::black);
      }
    }
  }
}

void Tf_patterns::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  application_.Guard([&] { FormMouseMove(at.x(), at.y()); });
}

void Tf_patterns::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) leftPressed_ = true;
}

void Tf_patterns::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool click = leftPressed_ && rect().contains(event->position().toPoint());
  leftPressed_ = false;
  if (click) application_.Guard([this] { FormClick(); });
}

void Tf_patterns::keyPressEvent(QKeyEvent* event) {
  if (YieldsCharacter(*event)) application_.Guard([this] { FormKeyPress(); });
}

void Tf_patterns::closeEvent(QCloseEvent* event) {
  // The platform's close request closes the window as the saver's own input does; the window
  // itself stays on the screen until the program ends.
  event->ignore();
  CloseWindow();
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
