// The painter: fills on the saver's connection, and the reply that ends a frame.
#include "x11/painter.h"

#include <xcb/xcbext.h>

#include <algorithm>

#include "x11/reply.h"

namespace mxq {

namespace {

// At most this many rectangles a request, whatever the server takes: the queue stays small.
constexpr std::size_t kQueueRectangles = 8192;

}  // namespace

X11Painter::X11Painter(xcb_connection_t* xcb, xcb_drawable_t drawable, const PixelFormat& format)
    : xcb_(xcb), format_(format), gc_(xcb_generate_id(xcb)) {
  const std::uint32_t values[] = {0};  // no exposures of its own
  xcb_create_gc(xcb_, gc_, drawable, XCB_GC_GRAPHICS_EXPOSURES, values);
  // PolyFillRectangle: 3 words and 2 a rectangle, in a request of at most this many words.
  const std::uint32_t words = xcb_get_maximum_request_length(xcb_);
  // The clamp keeps the subtraction from wrapping and one rectangle always allowed: 65535 words
  // give (65535 - 3) / 2 = 32766, cut to 8192, while 3 words or fewer give 1.
  maxRectangles_ = std::clamp<std::size_t>(words > 3 ? (words - 3) / 2 : 1, 1, kQueueRectangles);
  queued_.reserve(maxRectangles_);
}

X11Painter::~X11Painter() { xcb_free_gc(xcb_, gc_); }

// Each painting is sent before the next one sets its colour, since queued rectangles carry none
// and take whatever foreground the GC has when the request goes out.
void X11Painter::Show(xcb_window_t window, InkMask& mask) {
  mask.ForEachPaint([&](const InkMask::Painting& painting) {
    Foreground(painting.colour);
    for (const Rect& area : painting.areas) Add(window, area);
    Send(window);
  });
  mask.ClearPainted();
}

void X11Painter::ShowTwoColours(xcb_window_t window, InkMask& mask) {
  const Rect whole = mask.Bounds();
  Fill(window, {&whole, 1}, kBlack);
  Foreground(kWhite);
  mask.ForEachInkRun([&](const Rect& run) { Add(window, run); });
  Send(window);
  mask.ClearPainted();
}

void X11Painter::Fill(xcb_window_t window, std::span<const Rect> areas, Colour colour) {
  Foreground(colour);
  for (const Rect& area : areas) Add(window, area);
  Send(window);
}

// Any outcome but "not here yet" ends the frame, an error included, so a failed request can't
// stall drawing; the two Reply holders free what xcb handed over.
bool X11Painter::FrameDone() {
  if (!frame_) return true;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(xcb_, frame_->sequence, &reply, &error) == 0) return false;
  const Reply<void> replied{reply};
  const Reply<xcb_generic_error_t> failed{error};
  frame_.reset();
  return true;
}

void X11Painter::EndFrame() {
  // While a reply is still out no second one is asked, so its cookie isn't overwritten.
  if (!frame_) frame_ = xcb_get_input_focus(xcb_);
}

void X11Painter::Foreground(Colour colour) {
  const std::uint32_t pixel = format_.PixelOf(colour);
  // Pixel values are compared, not colours: with a 5-bit red mask, reds 0x08 and 0x0F both become
  // 1 and need no new request.
  if (foreground_ == pixel) return;
  xcb_change_gc(xcb_, gc_, XCB_GC_FOREGROUND, &pixel);
  foreground_ = pixel;
}

// The queue doesn't remember its window, so it must be sent before another window's areas are
// added.
void X11Painter::Add(xcb_window_t window, const Rect& area) {
  if (area.Empty()) return;
  if (queued_.size() == maxRectangles_) Send(window);
  queued_.push_back({static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
                     static_cast<std::uint16_t>(area.right - area.left),
                     static_cast<std::uint16_t>(area.bottom - area.top)});
}

void X11Painter::Send(xcb_window_t window) {
  if (queued_.empty()) return;
  xcb_poly_fill_rectangle(xcb_, window, gc_, static_cast<std::uint32_t>(queued_.size()), queued_.data());
  // Clearing keeps the reserved capacity, so later fills don't allocate.
  queued_.clear();
}

}  // namespace mxq
