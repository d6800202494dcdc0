// The saver drawn in a window that a screen-saver daemon made, or on the root window: one scene
// at the window's size in physical pixels, followed when the window is resized. It never maps,
// moves, resizes or grabs the window and takes no input: the daemon owns the end, by SIGTERM or
// by destroying the window, which ends the run quietly.
//
// A daemon runs one per monitor, for hours: so it speaks X11 itself, on a connection of its own,
// without the toolkit, and costs its frame and little more. Its loop waits on the connection and
// on a quit request, and, while some of the window can be seen, until the next tick; while the
// window is unmapped or wholly covered it does not wake at all, and once some of it shows it is
// drawn again at once.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/scene.h"
#include "core/settings.h"
#include "ui/x11/shared_image.h"

namespace mxq {

class X11HostedSaver {
 public:
  // Draws in the window (the root window when there is none) of the display $DISPLAY names.
  // Throws Exception with a line for the user when the window is not there or cannot be drawn in.
  X11HostedSaver(const Settings& settings, std::optional<std::uint32_t> window);
  ~X11HostedSaver();
  X11HostedSaver(const X11HostedSaver&) = delete;
  X11HostedSaver& operator=(const X11HostedSaver&) = delete;

  // Draws until the window goes or a quit is requested. The X server lost ends the program with
  // one line and exit code 1.
  void Run();

  // Asks Run to return; safe from any thread, the quit signals' included.
  void RequestQuit();

 private:
  // The shared image and the scene anew at the window's size.
  void Resize(int width, int height);
  void Tick();
  // Puts what changed in the scene onto the window.
  void ShowChanged();
  // Whether some of the window can be seen: the ticks stop and start with it.
  void Seen(bool seen);
  // One event of the connection; false when the window is gone.
  bool Handle(const xcb_generic_event_t& event);

  xcb_connection_t* xcb_;  // the saver's own
  xcb_window_t window_ = 0;
  Scene scene_;
  std::unique_ptr<X11SharedImage> image_;  // the scene draws in its memory
  int wake_ = -1;                          // an eventfd: a quit request
  bool seen_ = false;
  bool toldNoImage_ = false;  // that the window's size has no image: once
  std::chrono::steady_clock::time_point nextTick_;
};

}  // namespace mxq
