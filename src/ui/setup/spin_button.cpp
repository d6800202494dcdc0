// The spin button's faces, keys and press-and-repeat.
#include "ui/setup/spin_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "ui/setup/spin_glyphs.h"

namespace mxq {

// Turns mouse and key input into UpClick and DownClick signals and paints both halves. A left
// press stores its half in held_ and starts repeat_; moves update pointer_, and a tick or the
// release steps only if that point lies in the held half. Keys bypass this state and step at once.
// Painting reads the same held_ and pointer_, so the half that looks pressed is the one that would
// step.
SpinButton::SpinButton(QWidget* parent) : QWidget(parent), upGlyph_(UpGlyph()), downGlyph_(DownGlyph()) {
  // No tab stop, and a click leaves the focus where it was; the dialog's arrow keys can still
  // hand it the focus.
  setFocusPolicy(Qt::NoFocus);
  repeat_.setTimerType(Qt::PreciseTimer);
  connect(&repeat_, &QTimer::timeout, this, &SpinButton::RepeatTick);
}

SpinButton::Half SpinButton::HalfAt(const QPoint& point) const {
  // The lower half is tested first, as it owns the row that both rectangles contain.
  if (HalfRect(Half::kDown).contains(point)) return Half::kDown;
  if (HalfRect(Half::kUp).contains(point)) return Half::kUp;
  return Half::kNone;
}

QRect SpinButton::HalfRect(Half half) const {
  const int middle = height() / 2;
  switch (half) {
    case Half::kUp:
      return {0, 0, width(), middle};
    case Half::kDown:
      // At height 25, middle is 12: the upper half has rows 0 to 11, the lower rows 11 to 24.
      return {0, middle - 1, width(), height() - (middle - 1)};
    case Half::kNone:
      break;
  }
  return {};
}

bool SpinButton::PointerOverHeld() const { return held_ != Half::kNone && HalfAt(pointer_) == held_; }

SpinButton::Half SpinButton::PressedHalf() const { return PointerOverHeld() ? held_ : Half::kNone; }

void SpinButton::Click(Half half) {
  if (half == Half::kUp) emit UpClick();
  if (half == Half::kDown) emit DownClick();
}

void SpinButton::RepeatTick() {
  // The timer keeps running while the pointer is off the half, so coming back resumes the steps
  // without a new press.
  repeat_.setInterval(kRepeatMs);
  if (PointerOverHeld()) Click(held_);
}

void SpinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || held_ != Half::kNone) return;
  pointer_ = event->position().toPoint();
  held_ = HalfAt(pointer_);
  if (held_ == Half::kNone) return;
  // No step yet: a click shorter than this delay steps just once, on release.
  repeat_.start(kFirstRepeatMs);
  update();
}

void SpinButton::mouseMoveEvent(QMouseEvent* event) {
  if (held_ == Half::kNone) return;
  const bool wasOver = PointerOverHeld();
  pointer_ = event->position().toPoint();
  if (PointerOverHeld() != wasOver) update();
}

void SpinButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || held_ == Half::kNone) return;
  pointer_ = event->position().toPoint();
  // Must be read before held_ is cleared. The signal goes out last, so its handlers find the
  // button released and the timer stopped.
  const Half released = PointerOverHeld() ? held_ : Half::kNone;
  held_ = Half::kNone;
  repeat_.stop();
  update();
  Click(released);
}

void SpinButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Space:
      Click(Half::kUp);
      return;
    case Qt::Key_Down:
      Click(Half::kDown);
      return;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Left accepted; QWidget's handler would pass them on to the parent.
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void SpinButton::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void SpinButton::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void SpinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const Half half : {Half::kUp, Half::kDown}) {
    QStyleOptionButton face;
    face.initFrom(this);
    face.rect = HalfRect(half);
    const bool pressed = PressedHalf() == half;
    face.state = QStyle::State_Enabled | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, &painter, this);
    const QImage& glyph = half == Half::kUp ? upGlyph_ : downGlyph_;
    // In a 20 x 12 upper half the centre is (9, 5), so the 9 x 6 glyph starts at (5, 2).
    QPoint at = face.rect.center() - QPoint(glyph.width() / 2, glyph.height() / 2);
    if (pressed) at += QPoint(1, 1);
    painter.drawImage(at, glyph);
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = HalfRect(Half::kUp).adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

}  // namespace mxq
