// Showing the bitmap on an X11 window, through MIT-SHM.
#include "ui/x11/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace mxq {

struct X11SharedImage::Connection {
  ~Connection() {
    if (pixels != nullptr) ::shmdt(pixels);
    if (xcb != nullptr) xcb_disconnect(xcb);
  }
  xcb_connection_t* xcb = nullptr;  // the image's own
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  xcb_shm_seg_t segment = 0;
  std::uint32_t* pixels = nullptr;  // the segment: the bitmap's pixels
  int width = 0;
  int height = 0;
  std::uint8_t depth = 24;
  // Answered once the server has read the segment for the last copy; the next copy waits for
  // it before it writes the segment again.
  bool waiting = false;
  xcb_get_input_focus_cookie_t done{};
};

std::unique_ptr<X11SharedImage> X11SharedImage::Create(xcb_window_t window, int width, int height) {
  if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return nullptr;
  xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(xcb) != 0) {
    xcb_disconnect(xcb);
    return nullptr;
  }
  auto connection = std::make_unique<Connection>();  // from here on, its destructor disconnects
  connection->xcb = xcb;
  connection->window = window;
  connection->width = width;
  connection->height = height;

  // The bitmap's words are 0xFFRRGGBB: what a 24-bit TrueColor window takes as it is.
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection->xcb, xcb_get_geometry(connection->xcb, connection->window), nullptr);
  const bool depth24 = geometry != nullptr && (geometry->depth == 24 || geometry->depth == 32);
  if (geometry != nullptr) connection->depth = geometry->depth;
  std::free(geometry);
  if (!depth24) return nullptr;
  xcb_shm_query_version_reply_t* shm =
      xcb_shm_query_version_reply(connection->xcb, xcb_shm_query_version(connection->xcb), nullptr);
  const bool hasShm = shm != nullptr;
  std::free(shm);
  if (!hasShm) return nullptr;

  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* memory = ::shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    ::shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }
  connection->pixels = static_cast<std::uint32_t*>(memory);
  connection->segment = xcb_generate_id(connection->xcb);
  xcb_generic_error_t* error = xcb_request_check(
      connection->xcb, xcb_shm_attach_checked(connection->xcb, connection->segment, static_cast<std::uint32_t>(id), 1));
  ::shmctl(id, IPC_RMID, nullptr);  // goes once both sides have let go of it
  if (error != nullptr) {
    std::free(error);
    return nullptr;
  }
  connection->gc = xcb_generate_id(connection->xcb);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection->xcb, connection->gc, connection->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return std::unique_ptr<X11SharedImage>(new X11SharedImage(std::move(connection)));
}

X11SharedImage::X11SharedImage(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// Nothing is waited for: the server keeps the segment until it has detached it too.
X11SharedImage::~X11SharedImage() = default;

std::span<std::uint32_t> X11SharedImage::Pixels() {
  const Connection& c = *connection_;
  return {c.pixels, static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height)};
}

bool X11SharedImage::Shown() {
  Connection& c = *connection_;
  // Nothing is asked for on this connection but errors may come, of puts on a window that is
  // gone: they are dropped here.
  while (xcb_generic_event_t* event = xcb_poll_for_event(c.xcb)) std::free(event);
  if (!c.waiting) return true;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(c.xcb, c.done.sequence, &reply, &error) == 0) return false;
  std::free(reply);
  std::free(error);
  c.waiting = false;
  return true;
}

void X11SharedImage::WaitUntilShown() {
  Connection& c = *connection_;
  if (!c.waiting) return;
  std::free(xcb_get_input_focus_reply(c.xcb, c.done, nullptr));
  c.waiting = false;
}

void X11SharedImage::Show(std::span<const Rect> areas) {
  Connection& c = *connection_;
  if (areas.empty()) return;
  WaitUntilShown();
  for (const Rect& area : areas) {
    xcb_shm_put_image(c.xcb, c.window, c.gc, static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height),
                      static_cast<std::uint16_t>(area.left), static_cast<std::uint16_t>(area.top),
                      static_cast<std::uint16_t>(area.right - area.left), static_cast<std::uint16_t>(area.bottom - area.top),
                      static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top), c.depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, c.segment, 0);
  }
  // Answered once the server has done every request before it, the reads of the segment included.
  c.done = xcb_get_input_focus(c.xcb);
  c.waiting = true;
  xcb_flush(c.xcb);
}

}  // namespace mxq
