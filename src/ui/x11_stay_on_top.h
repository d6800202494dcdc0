// Keeps a window above every other on X11, also where no window manager does it: whenever
// another window covers it, it is raised again, unless one of the program's own modal windows
// (the setup dialog, an error box) is up.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <memory>

namespace mxq {

class X11StayOnTop : public QAbstractNativeEventFilter {
 public:
  // Nothing where the window is not on X11.
  static std::unique_ptr<X11StayOnTop> Create(const QWidget& window);
  ~X11StayOnTop() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  X11StayOnTop(void* connection, unsigned window) : connection_(connection), window_(window) {}

  void* connection_;  // xcb_connection_t
  unsigned window_;   // xcb_window_t
};

}  // namespace mxq
