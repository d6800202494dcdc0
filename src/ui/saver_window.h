// The saver window: a black full-screen window that shows the swarm, ticks every 10 ms and
// closes on the user's first character key, left click or mouse movement.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/bitmap.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "ui/x11_copy.h"
#include "ui/x11_stay_on_top.h"

namespace mxq {

class Application;

class Tf_patterns : public QWidget {
  Q_OBJECT

 public:
  // The size of the screen the saver covers, in physical pixels, asked afresh at each use.
  using ScreenSize = std::function<QSize()>;
  // Runs first on every paint; returns false to end the paint there.
  using PaintPath = std::function<bool()>;

  // Makes the window (its timer runs from now on) and runs FormCreate. The window is shown by
  // the caller.
  Tf_patterns(Application& application, Settings& settings, Swarm& swarm, RandomGenerator& random,
              std::filesystem::path settingsFile, ScreenSize screenSize);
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
  Point16 MouseOrigin{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Hands the window what changed in Buffer since the last copy.
  void CopyChanged();

  Application& application_;
  Settings& settings_;
  Swarm& swarm_;
  RandomGenerator& random_;
  std::filesystem::path settingsFile_;
  ScreenSize screenSize_;
  PaintPath setupPath_;
  QImage shown_;  // Buffer's pixels as the window paints them; no copy
  std::unique_ptr<X11Copy> x11Copy_;  // the per-tick copy, where X11 allows it
  std::unique_ptr<X11StayOnTop> stayOnTop_;  // where no window manager keeps it on top
  bool leftPressed_ = false;
  bool closed_ = false;
};

// The primary screen's size in physical pixels.
QSize PrimaryScreenSize();

}  // namespace mxq
