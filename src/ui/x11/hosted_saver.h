// The saver drawn in a window that a screen-saver daemon made, or on the root window: one scene
// at the window's size in physical pixels, followed when the window is resized. It never maps,
// moves, resizes or grabs the window and takes no input: the daemon owns the end, by SIGTERM or
// by destroying the window, which ends the run quietly.
//
// A daemon runs one per monitor, for hours: so it speaks X11 itself, on one connection of its own
// for everything (the image included), without the toolkit, and costs its frame and little more.
// Its loop reads every event already queued before it acts on them (of a burst of resizes only the
// last size is made; a window destroyed meanwhile ends the run at once). While some of the
// window can be seen it wakes once a tick, on the tick, and reads then what the server sent; while
// the window is unmapped or wholly covered it waits on the connection and wakes for nothing else,
// and once some of it shows it is drawn again at once. A quit request wakes it at any time.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/scene.h"
#include "core/settings.h"
#include "system/quit_request.h"
#include "ui/x11/image.h"
#include "ui/x11/pixel_format.h"

namespace mxq {

class X11HostedSaver {
 public:
  // Draws in the window (the root window when there is none) of the display $DISPLAY names,
  // until the quit request is made. Throws Exception with a line for the user when the window is
  // not there or cannot be drawn in.
  X11HostedSaver(const Settings& settings, std::optional<std::uint32_t> window, const QuitRequest& quit);
  ~X11HostedSaver();
  X11HostedSaver(const X11HostedSaver&) = delete;
  X11HostedSaver& operator=(const X11HostedSaver&) = delete;

  // Draws until the window goes or the quit is requested (also before Run). The X server lost
  // ends the program with one line and exit code 1.
  void Run();

 private:
  // What one batch of queued events asks for, acted on once all are read.
  struct Batch {
    std::optional<std::pair<int, int>> size;  // the last size the window was given
    std::optional<bool> seen;                 // the last word on whether it can be seen
    bool exposed = false;
    bool gone = false;
  };

  void Take(const xcb_generic_event_t& event, Batch& batch) const;
  void Act(const Batch& batch);
  // The image and the scene anew at the window's size.
  void Resize(int width, int height);
  void Tick();
  // The whole scene again, once the server has done the last frame: an exposure, or seen again.
  void ShowAll();
  // Puts what changed in the scene onto the window.
  void ShowChanged();

  xcb_connection_t* xcb_;  // the saver's own
  xcb_window_t window_ = 0;
  PixelFormat format_;
  Scene scene_;
  std::unique_ptr<X11Image> image_;  // the scene draws in its memory
  const QuitRequest& quit_;
  bool seen_ = false;
  bool toldNoImage_ = false;  // that the window's size has no image: once
  std::chrono::steady_clock::time_point nextTick_;
};

}  // namespace mxq
