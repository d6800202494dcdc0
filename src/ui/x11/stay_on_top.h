// Keeps a window above every other on X11, also where no window manager does it: whenever
// another program's window covers it, it is raised again, unless one of the program's own modal
// windows (the setup dialog, an error box) is up; the program's own saver windows never raise
// themselves over each other. Also says when the window can be seen at all.
#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <functional>
#include <memory>

namespace mxq {

class X11StayOnTop : public QAbstractNativeEventFilter {
 public:
  // Called with false when the window is wholly covered or unmapped, with true when some of it
  // shows again.
  using Seen = std::function<void(bool)>;

  // Nothing where the window is not on X11.
  static std::unique_ptr<X11StayOnTop> Create(const QWidget& window, Seen seen);
  ~X11StayOnTop() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // Whether a window of another program's, or a window manager's frame, lies above it.
  bool CoveredByAnother() const;

  X11StayOnTop(xcb_connection_t* connection, xcb_window_t window, Seen seen)
      : connection_(connection), window_(window), seen_(std::move(seen)) {}

  xcb_connection_t* connection_;
  xcb_window_t window_;
  Seen seen_;
};

}  // namespace mxq
