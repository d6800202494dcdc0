// What the saver's scenes paint, drawn by the X server itself: the server keeps the pixels, the
// saver sends fills. One GC serves every window of the drawable's depth; its foreground is set
// once for each colour that a run of fills takes (a bug's pixel value, from the visual's masks).
//
// One frame in flight: after a frame's requests the painter asks for the cheapest reply there
// is, and the next frame is drawn only once it came, so that a server that is slow or frozen
// gets no backlog. The reply is read when the next tick asks, without waiting.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/ink_mask.h"
#include "core/rect.h"
#include "x11/pixel_format.h"

namespace mxq {

class X11Painter {
 public:
  // For windows of the depth of the drawable given, on the saver's connection.
  X11Painter(xcb_connection_t* xcb, xcb_drawable_t drawable, const PixelFormat& format);
  ~X11Painter();
  X11Painter(const X11Painter&) = delete;
  X11Painter& operator=(const X11Painter&) = delete;

  // Draws what the mask recorded on the window, in order, and clears the record.
  void Show(xcb_window_t window, InkMask& mask);
  // The mask's whole picture, where it has only black and white (behind the setup dialog, whose
  // swarm never leaves its zeroed black): the window black, then the mask's ink white.
  void ShowTwoColours(xcb_window_t window, InkMask& mask);
  // Fills the areas in the colour.
  void Fill(xcb_window_t window, std::span<const Rect> areas, Colour colour);

  // Whether the last frame is done, reading what came without waiting; true when none is out.
  bool FrameDone();
  // A frame's requests are out: the reply that says the server has done them is asked.
  void EndFrame();

 private:
  void Foreground(Colour colour);
  // Queues an area for the next fill, sending the queue first when it is full.
  void Add(xcb_window_t window, const Rect& area);
  void Send(xcb_window_t window);

  xcb_connection_t* xcb_;
  PixelFormat format_;
  xcb_gcontext_t gc_;
  std::optional<std::uint32_t> foreground_;  // the GC's, once set
  std::size_t maxRectangles_;                // a fill request's, on this server
  std::vector<xcb_rectangle_t> queued_;
  std::optional<xcb_get_input_focus_cookie_t> frame_;  // the last frame's reply, until it came
};

}  // namespace mxq
