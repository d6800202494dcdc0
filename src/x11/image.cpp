// The X11 image: its segment or its requests, and the answer that the server is done.
#include "x11/image.h"
#include "x11/reply.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace mxq {

namespace {

// Shared memory is for a server on this machine: one reached over a local socket.
bool LocalServer(xcb_connection_t* xcb) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return ::getsockname(xcb_get_file_descriptor(xcb), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

}  // namespace

std::string WindowName(xcb_window_t window) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), kDigits[window & 0xF]);
    window >>= 4;
  } while (window != 0);
  return "window 0x" + hex;
}

std::optional<PixelFormat> WindowPixelFormat(xcb_connection_t* xcb, xcb_window_t window, std::string& why) {
  const Reply<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr)};
  if (!attributes) {
    why = "there is no " + WindowName(window);
    return std::nullopt;
  }
  const bool inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  const xcb_visualid_t visual = attributes->visual;
  if (inputOnly) {
    why = WindowName(window) + " is InputOnly: nothing can be drawn in it";
    return std::nullopt;
  }
  const xcb_setup_t* setup = xcb_get_setup(xcb);
  PixelFormat format;
  format.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool found = false;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem && !found; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem && !found; xcb_depth_next(&depth)) {
      for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
        if (type.data->visual_id != visual) continue;
        found = type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || type.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
        format.depth = depth.data->depth;
        format.redMask = type.data->red_mask;
        format.greenMask = type.data->green_mask;
        format.blueMask = type.data->blue_mask;
        break;
      }
    }
  }
  for (auto pixmap = xcb_setup_pixmap_formats_iterator(setup); pixmap.rem; xcb_format_next(&pixmap)) {
    if (pixmap.data->depth != format.depth) continue;
    format.bitsPerPixel = pixmap.data->bits_per_pixel;
    format.scanlinePad = pixmap.data->scanline_pad;
  }
  if (!found || !format.Convertible()) {
    why = WindowName(window) + " has a visual of depth " + std::to_string(format.depth) +
          " that is not TrueColor: nothing can be drawn in it";
    return std::nullopt;
  }
  return format;
}

struct X11Image::State {
  ~State() {
    if (segment != 0) xcb_shm_detach(xcb, segment);
    if (gc != 0) xcb_free_gc(xcb, gc);
    if (mapped != nullptr) ::munmap(mapped, mappedBytes);
    if (attached != nullptr) ::shmdt(attached);
  }

  // Attaches `bytes` of shared memory for the server: a memory file where the server takes one,
  // else a System V segment. False when neither can be had.
  bool ShareMemory(std::size_t bytes);
  bool ShareMemoryFile(std::size_t bytes);
  bool ShareSystemVSegment(std::size_t bytes);
  std::uint8_t* Shared() const {
    return mapped != nullptr ? static_cast<std::uint8_t*>(mapped) : static_cast<std::uint8_t*>(attached);
  }

  // Converts and puts one area through plain requests, in bands that fit a request.
  void PutArea(const Rect& area);

  xcb_connection_t* xcb = nullptr;  // the saver's
  xcb_window_t window = 0;
  PixelFormat format;
  PixelConverter converter{format};
  int width = 0;
  int height = 0;
  xcb_gcontext_t gc = 0;
  xcb_shm_seg_t segment = 0;  // 0: no shared memory, plain puts
  void* mapped = nullptr;     // the memory file's mapping
  std::size_t mappedBytes = 0;
  void* attached = nullptr;  // or the System V segment's
  // The scene's pixels where they are not the segment itself.
  std::vector<std::uint32_t> own;
  std::vector<std::uint8_t> band;  // one request's converted rows, kept between puts
  // Answered once the server has done every request before it; the next Show waits for it
  // before it writes the image again.
  bool waiting = false;
  xcb_get_input_focus_cookie_t done{};
};

bool X11Image::State::ShareMemory(std::size_t bytes) {
  if (!LocalServer(xcb)) return false;
  // Asked only of a server that has it: a request of an extension that is missing closes the
  // connection.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(xcb, &xcb_shm_id);
  if (extension == nullptr || extension->present == 0) return false;
  const Reply<xcb_shm_query_version_reply_t> version{
      xcb_shm_query_version_reply(xcb, xcb_shm_query_version(xcb), nullptr)};
  if (!version) return false;
  const bool takesFiles = version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2);
  return takesFiles ? ShareMemoryFile(bytes) || ShareSystemVSegment(bytes) : ShareSystemVSegment(bytes);
}

bool X11Image::State::ShareMemoryFile(std::size_t bytes) {
  const int fd = ::memfd_create("mxq", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* memory = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0
                     ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
  if (memory == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  const xcb_shm_seg_t id = xcb_generate_id(xcb);
  // The file goes with the request (xcb closes it once sent): the memory lives while either side
  // maps it, and no longer.
  if (const Reply<xcb_generic_error_t> error{xcb_request_check(xcb, xcb_shm_attach_fd_checked(xcb, id, fd, 1))}) {
    ::munmap(memory, bytes);
    return false;
  }
  mapped = memory;
  mappedBytes = bytes;
  segment = id;
  return true;
}

bool X11Image::State::ShareSystemVSegment(std::size_t bytes) {
  const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = ::shmat(id, nullptr, 0);
  // Marked for removal at once: it goes when the last process that attached it lets go (Linux
  // lets the server attach it still), so an end at any later moment leaves nothing behind.
  ::shmctl(id, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) return false;
  const xcb_shm_seg_t seg = xcb_generate_id(xcb);
  if (const Reply<xcb_generic_error_t> error{
          xcb_request_check(xcb, xcb_shm_attach_checked(xcb, seg, static_cast<std::uint32_t>(id), 1))}) {
    ::shmdt(memory);  // another IPC namespace, another user's server
    return false;
  }
  attached = memory;
  segment = seg;
  return true;
}

std::unique_ptr<X11Image> X11Image::Create(xcb_connection_t* xcb, xcb_window_t window, const PixelFormat& format,
                                           int width, int height) {
  if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return nullptr;
  auto state = std::make_unique<State>();
  state->xcb = xcb;
  state->window = window;
  state->format = format;
  state->converter = PixelConverter(format);
  state->width = width;
  state->height = height;
  const std::size_t words = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool direct = format.TakesBitmapWords();
  try {
    const std::size_t bytes = direct ? words * 4 : format.RowBytes(width) * static_cast<std::size_t>(height);
    if (!state->ShareMemory(bytes) || !direct) state->own.resize(words);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  state->gc = xcb_generate_id(xcb);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(xcb, state->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return std::unique_ptr<X11Image>(new X11Image(std::move(state)));
}

X11Image::X11Image(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Nothing is waited for: the server keeps the segment until it has detached it too.
X11Image::~X11Image() = default;

std::span<std::uint32_t> X11Image::Pixels() {
  State& s = *state_;
  if (!s.own.empty()) return s.own;
  return {reinterpret_cast<std::uint32_t*>(s.Shared()),
          static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height)};
}

bool X11Image::Shown() {
  State& s = *state_;
  if (!s.waiting) return true;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(s.xcb, s.done.sequence, &reply, &error) == 0) return false;
  const Reply<void> answered{reply};
  const Reply<xcb_generic_error_t> failed{error};
  s.waiting = false;
  return true;
}

void X11Image::WaitUntilShown() {
  State& s = *state_;
  if (!s.waiting) return;
  const Reply<xcb_get_input_focus_reply_t> done{xcb_get_input_focus_reply(s.xcb, s.done, nullptr)};
  s.waiting = false;
}

void X11Image::State::PutArea(const Rect& area) {
  const int areaWidth = area.right - area.left;
  const std::size_t rowBytes = format.RowBytes(areaWidth);
  constexpr std::size_t kRequestHeader = 24;
  const std::size_t largest = static_cast<std::size_t>(xcb_get_maximum_request_length(xcb)) * 4 - kRequestHeader;
  const int rowsPerRequest =
      static_cast<int>(std::max<std::size_t>(1, std::min(largest / rowBytes, 1024 * 1024 / rowBytes + 1)));
  for (int top = area.top; top < area.bottom; top += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, area.bottom - top);
    band.resize(std::max(band.size(), rowBytes * static_cast<std::size_t>(rows)));
    for (int row = 0; row < rows; ++row) {
      const std::uint32_t* from =
          own.data() + static_cast<std::size_t>(top + row) * static_cast<std::size_t>(width) + area.left;
      converter.Convert(from, static_cast<std::size_t>(areaWidth),
                        band.data() + rowBytes * static_cast<std::size_t>(row));
    }
    xcb_put_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(areaWidth),
                  static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(area.left),
                  static_cast<std::int16_t>(top), 0, static_cast<std::uint8_t>(format.depth),
                  static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)), band.data());
  }
}

void X11Image::Show(std::span<const Rect> areas) {
  State& s = *state_;
  if (areas.empty()) return;
  WaitUntilShown();
  const std::size_t rowBytes = s.format.RowBytes(s.width);
  for (const Rect& area : areas) {
    if (s.segment == 0) {
      s.PutArea(area);
      continue;
    }
    if (!s.own.empty()) {  // into the segment, in the window's format
      for (int row = area.top; row < area.bottom; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(s.width) + area.left;
        s.converter.Convert(
            s.own.data() + at, static_cast<std::size_t>(area.right - area.left),
            s.Shared() + rowBytes * static_cast<std::size_t>(row) +
                static_cast<std::size_t>(area.left) * static_cast<std::size_t>(s.format.bitsPerPixel / 8));
      }
    }
    xcb_shm_put_image(s.xcb, s.window, s.gc, static_cast<std::uint16_t>(s.width), static_cast<std::uint16_t>(s.height),
                      static_cast<std::uint16_t>(area.left), static_cast<std::uint16_t>(area.top),
                      static_cast<std::uint16_t>(area.right - area.left),
                      static_cast<std::uint16_t>(area.bottom - area.top), static_cast<std::int16_t>(area.left),
                      static_cast<std::int16_t>(area.top), static_cast<std::uint8_t>(s.format.depth),
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.segment, 0);
  }
  // Answered once the server has done every request before it, the reads of the image included.
  s.done = xcb_get_input_focus(s.xcb);
  s.waiting = true;
  xcb_flush(s.xcb);
}

}  // namespace mxq
