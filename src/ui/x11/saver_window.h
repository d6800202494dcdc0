// The saver window: a black full-screen window on one monitor that shows its scene, ticks every
// Scene::kTickPeriod and closes when the run's Ending says so (the user's first character key,
// left click or mouse movement on any of the run's windows).
#pragma once

#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "core/bitmap.h"
#include "core/ending.h"
#include "core/scene.h"
#include "x11/image.h"
#include "ui/x11/stay_on_top.h"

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

  // Makes the window (its timer runs from now on) and runs FormCreate. The scene is the
  // window's, the ending the run's, one for all its windows. The window is shown by the caller.
  Tf_patterns(Application& application, Scene& scene, Ending& ending, PlaceOf place);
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

  // Moves the window onto its place as it is now (the monitor it covers changed, or it covers
  // another one now), on the screen given, with Buffer anew at the place's size, black.
  void Refit(QScreen* screen);
  // For a while, puts the window back on its place whenever it lands elsewhere: a window
  // manager that reacts to the same change of monitors may move it after the saver has.
  void KeepPlace();

  QTimer Timer1;
  // The scene's bitmap while the window holds it: from FormCreate to FormClose.
  Bitmap* Buffer = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPaintEngine* paintEngine() const override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The window on its place, mapped anew, on the screen given.
  void Place(QScreen* screen);
  void CheckPlace();
  // The shared image (where X11 gives one) and Buffer in it, white, at the place's size.
  void MakeBuffer(const ScreenPlace& place);
  // The image for the window, where it is on X11 and its visual can be drawn in.
  std::unique_ptr<X11Image> MakeImage(QSize pixels);
  // Shows on the window what changed in Buffer since it last did.
  void CopyChanged();
  // Whether the window can be seen: a window that no one can see does not tick.
  void Seen(bool seen);

  Application& application_;
  Scene& scene_;
  Ending& ending_;
  PlaceOf place_;
  PaintPath setupPath_;
  // Buffer's pixels shown straight on the X11 window, where X11 allows it, and Qt keeps no
  // backing store for the window. The image speaks over a connection of the window's own, which
  // no thread watches: neither its puts nor the server's answers wake Qt's reader thread.
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> imageConnection_{nullptr, xcb_disconnect};
  std::unique_ptr<X11Image> sharedImage_;
  QImage shown_;  // elsewhere, Buffer's pixels as the window paints them; no copy
  std::unique_ptr<X11StayOnTop> stayOnTop_;  // where no window manager keeps it on top
  bool closed_ = false;
  // Keeping the place: how often more it is put back, and a check once its moves have settled.
  static constexpr int kPlaceChecks = 5;
  static constexpr std::chrono::milliseconds kPlaceSettles{250};
  int placeChecks_ = 0;
  QTimer placeCheck_;
  bool hiddenFromView_ = false;  // wholly covered or unmapped: the timer rests
};

// The place of the screen: its geometry, and that times its device pixel ratio.
ScreenPlace PlaceOfScreen(const QScreen& screen);

}  // namespace mxq
