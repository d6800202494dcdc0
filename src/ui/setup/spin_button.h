// A spin button: two stacked halves, each a push-button face with a glyph, that step a value
// up or down. Holding a half repeats: a step 400 ms after the press, then one every 100 ms
// while the pointer is over it, and one more on a release over it.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace mxq {

class SpinButton : public QWidget {
  Q_OBJECT

 public:
  enum class Half { kNone, kUp, kDown };

  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  explicit SpinButton(QWidget* parent = nullptr);

  // The half under a point: the upper half takes rows 0 to height/2 - 1, the lower half rows
  // height/2 - 1 to the bottom, and lies above the upper half in the row they share.
  Half HalfAt(const QPoint& point) const;
  QRect HalfRect(Half half) const;

  // The half held down with the pointer over it, which looks pressed; kNone otherwise.
  Half PressedHalf() const;

  // The repeat timer and one of its ticks, for tests that must not wait on the clock.
  const QTimer& RepeatTimer() const { return repeat_; }
  void RepeatTick();

 signals:
  void UpClick();
  void DownClick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Click(Half half);
  bool PointerOverHeld() const;

  QImage upGlyph_;
  QImage downGlyph_;
  QTimer repeat_;
  Half held_ = Half::kNone;
  QPoint pointer_;
};

}  // namespace mxq
