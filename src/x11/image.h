// Shows areas of the saver's bitmap on an X11 window, on a connection that the image borrows
// from the saver it serves (so that one saver speaks over one connection).
//
// Three ways, the fastest the server and the window allow:
//   shared memory, the bitmap's words   the scene draws in the segment itself: no copy at all
//                                        (24-bit and 32-bit TrueColor windows with the usual masks)
//   shared memory, converted            the scene draws in memory of the image's; the areas shown
//                                        are converted into the segment (16-bit, 30-bit windows)
//   plain puts                          the areas are converted into requests: a server without
//                                        MIT-SHM, a remote one, or one in another IPC namespace
// The segment is a memory file handed to the server where it takes one (MIT-SHM 1.2), or else a
// System V segment that is marked for removal before the server is asked to attach it: either
// way no segment outlives the process, however it ends.
//
// The answer that says the server is done with the last Show is read when the next tick asks for
// it, without waiting, so a server that is slow or frozen never holds up the saver's loop.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/rect.h"
#include "x11/pixel_format.h"

namespace mxq {

// "window 0x..." as our lines name a window.
std::string WindowName(xcb_window_t window);

// The format of the window's visual; nothing when it has none that the saver can draw in, with
// why in `why` (pseudo-colour, an InputOnly window, a window that is not there).
std::optional<PixelFormat> WindowPixelFormat(xcb_connection_t* xcb, xcb_window_t window, std::string& why);

class X11Image {
 public:
  // An image of width x height pixels at the top-left corner of the window, in the window's
  // format. Nothing when the size cannot be had (empty, larger than X11 allows, no memory).
  static std::unique_ptr<X11Image> Create(xcb_connection_t* xcb, xcb_window_t window, const PixelFormat& format,
                                          int width, int height);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  // Where the scene draws: width * height words, row by row.
  std::span<std::uint32_t> Pixels();
  // Whether the server has done the last Show, so that the image may be drawn on again; reads
  // what came, without waiting. A tick draws only when it is.
  bool Shown();
  // Waits for that: before a paint, which must draw now.
  void WaitUntilShown();

  // Puts the areas of the bitmap onto the window, pixel for pixel; the bitmap must draw in
  // Pixels().
  void Show(std::span<const Rect> areas);

 private:
  struct State;
  explicit X11Image(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace mxq
