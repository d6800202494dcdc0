// The saver drawn in a window that a screen-saver daemon made, or on the root window: the same
// settings and swarm, at the window's size in physical pixels, followed when the window is
// resized. It never maps, moves, resizes or grabs the window and takes no input: the daemon owns
// the end, by SIGTERM or by destroying the window, which ends the program quietly with 0.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/bitmap.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/swarm.h"
#include "ui/x11_shared_image.h"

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
  // Buffer anew at the window's size, black, and the scene reset on it.
  void Resize(int width, int height);
  void Tick();

  Application& application_;
  const Settings& settings_;
  void* xcb_ = nullptr;  // xcb_connection_t, Qt's
  std::uint32_t window_ = 0;
  RandomGenerator random_;
  Swarm swarm_{settings_, random_};
  std::unique_ptr<X11SharedImage> copy_;
  Bitmap Buffer;
  QTimer timer_;
};

}  // namespace mxq
