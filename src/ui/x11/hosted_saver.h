// The saver drawn in a window that a screen-saver daemon made, or on the root window: one scene
// at the window's size in physical pixels, followed when the window is resized. While the window
// is unmapped or wholly covered it does not tick at all; once some of it shows, it is drawn
// again at once and ticks on. It never maps,
// moves, resizes or grabs the window and takes no input: the daemon owns the end, by SIGTERM or
// by destroying the window, which ends the program quietly with 0.
#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/scene.h"
#include "core/settings.h"
#include "ui/x11/shared_image.h"

namespace mxq {

class Application;

class X11HostedSaver : public QAbstractNativeEventFilter {
 public:
  // Draws in the window (the root window when there is none). Throws Exception with a line for
  // the user when the window is not there or cannot be drawn in.
  X11HostedSaver(Application& application, const Settings& settings, std::optional<std::uint32_t> window);
  ~X11HostedSaver() override;
  X11HostedSaver(const X11HostedSaver&) = delete;
  X11HostedSaver& operator=(const X11HostedSaver&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  // The shared image and the scene anew at the window's size.
  void Resize(int width, int height);
  void Tick();
  // Whether some of the window can be seen: the ticks stop and start with it.
  void Seen(bool seen);
  // Puts what changed in the scene onto the window.
  void ShowChanged();

  Application& application_;
  xcb_connection_t* xcb_;  // Qt's
  xcb_window_t window_ = 0;
  Scene scene_;
  std::unique_ptr<X11SharedImage> image_;  // the scene draws in its memory
  QTimer timer_;
  bool seen_ = false;
  bool toldNoImage_ = false;  // that the window's size has no image: once
};

}  // namespace mxq
