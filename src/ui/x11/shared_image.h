// Shows areas of the saver's bitmap straight on an X11 window through a shared-memory segment
// that holds the bitmap's pixels themselves: no copy, no paint event, no backing store. Where
// X11 or its MIT-SHM extension is not there, Create gives nothing and the window paints through
// Qt instead.
//
// The puts go over a connection to the X server of the image's own, which no thread watches:
// neither they nor the answer that says the server is done with them wake anyone (Qt's reader
// thread stays asleep). The answer is read when the next tick asks for it, without waiting, so
// a server that is slow or frozen never holds up the program's event loop.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <span>

#include "core/bitmap.h"

namespace mxq {

class X11SharedImage {
 public:
  // A segment of width x height pixels, shown at the top-left corner of the window (on the X
  // display that $DISPLAY names), which must have a 24-bit (or 32-bit) TrueColor visual with the
  // usual masks. Nothing when that cannot be had (no connection, no MIT-SHM, no memory, another
  // depth).
  static std::unique_ptr<X11SharedImage> Create(xcb_window_t window, int width, int height);
  ~X11SharedImage();
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  // The segment, width * height words row by row, for the bitmap to draw in.
  std::span<std::uint32_t> Pixels();

  // Whether the server has read the segment for the last Show, so that it may be drawn on
  // again; reads what the server sent, without waiting. A tick draws only when it is.
  bool Shown();
  // Waits for that: before a paint, which must draw now.
  void WaitUntilShown();

  // Puts the areas of the bitmap onto the window, pixel for pixel; the bitmap must draw in
  // Pixels().
  void Show(std::span<const Rect> areas);

 private:
  struct Connection;
  explicit X11SharedImage(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

}  // namespace mxq
