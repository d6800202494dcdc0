// The saver window: a black full-screen window that shows the swarm, ticks every 10 ms and
// closes on the user's first character key, left click or mouse movement.
#pragma once

#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/bitmap.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "ui/x11_shared_image.h"
#include "ui/x11_stay_on_top.h"

namespace mxq {

class Application;

// Where a saver window goes: its monitor's area in Qt's coordinates, and the size of that area
// in physical pixels, which Buffer has.
struct ScreenPlace {
  QRect area;
  QSize pixels;
};

class Tf_patterns : public QWidget {
  Q_OBJECT

 public:
  // The place of the monitor the window covers, asked afresh at each use.
  using PlaceOf = std::function<ScreenPlace()>;
  // Runs first on every paint; returns false to end the paint there.
  using PaintPath = std::function<bool()>;

  // Makes the window (its timer runs from now on) and runs FormCreate. The settings are the
  // program's, loaded already; mouseOrigin is the pointer's first position, one for all the
  // program's windows, in physical pixels of the desktop. The window is shown by the caller.
  Tf_patterns(Application& application, Settings& settings, Swarm& swarm, RandomGenerator& random,
              Point16& mouseOrigin, PlaceOf place);
  ~Tf_patterns() override;

  void SetSetupPath(PaintPath setupPath) { setupPath_ = std::move(setupPath); }

  // The handlers, each as the platform runs it.
  void FormCreate();
  void FormPaint();
  void Timer1Timer();
  void FormMouseMove(int x, int y);
  void FormClick();
  void FormKeyPress();
  void FormClose();

  // Closing the window: FormClose, then the quit request. Once only.
  void CloseWindow();

  QTimer Timer1;
  std::unique_ptr<Bitmap> Buffer;
  Point16& MouseOrigin;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPaintEngine* paintEngine() const override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Shows on the window what changed in Buffer since it last did.
  void CopyChanged();
  // Whether the window can be seen: a window that no one can see does not tick.
  void Seen(bool seen);

  Application& application_;
  Settings& settings_;
  Swarm& swarm_;
  RandomGenerator& random_;
  PlaceOf place_;
  PaintPath setupPath_;
  // Buffer's pixels shown straight on the X11 window, where X11 allows it: Buffer draws in its
  // shared memory, and Qt keeps no backing store for the window.
  std::unique_ptr<X11SharedImage> sharedImage_;
  QImage shown_;  // elsewhere, Buffer's pixels as the window paints them; no copy
  std::unique_ptr<X11StayOnTop> stayOnTop_;  // where no window manager keeps it on top
  bool leftPressed_ = false;
  bool closed_ = false;
  bool hiddenFromView_ = false;  // wholly covered or unmapped: the timer rests
};

// The place of the screen: its geometry, and that times its device pixel ratio.
ScreenPlace PlaceOfScreen(const QScreen& screen);

}  // namespace mxq
