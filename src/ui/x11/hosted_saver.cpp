// The hosted saver: its connection, its loop, and the host window's events.
#include "ui/x11/hosted_saver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "system/exit_codes.h"

namespace mxq {

namespace {

std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

// Whether the window's visual takes the bitmap's 0xFFRRGGBB words as they are.
bool TakesOurPixels(xcb_connection_t* xcb, xcb_visualid_t visual) {
  for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)); screen.rem; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
      for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
        if (type.data->visual_id != visual) continue;
        return (depth.data->depth == 24 || depth.data->depth == 32) && type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
               type.data->red_mask == 0xFF0000 && type.data->green_mask == 0xFF00 && type.data->blue_mask == 0xFF;
      }
    }
  }
  return false;
}

[[noreturn]] void LostTheServer() {
  const char* display = std::getenv("DISPLAY");
  EndWithOneLine("lost the connection to display '" + std::string(display != nullptr ? display : "") + "'",
                 kExitFailure);
}

}  // namespace

X11HostedSaver::X11HostedSaver(const Settings& settings, std::optional<std::uint32_t> window)
    : xcb_(xcb_connect(nullptr, nullptr)), scene_(settings, Scene::StreamSeeds(0)) {
  // From here on the destructor does not run should this throw: it lets go of what it made.
  const auto fail = [this](const std::string& line) {
    xcb_disconnect(xcb_);
    if (wake_ >= 0) ::close(wake_);
    throw Exception(line);
  };
  if (xcb_connection_has_error(xcb_) != 0) fail("cannot open the display");
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) fail("Out of system resources");
  window_ = window ? *window : xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;

  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, window_), nullptr);
  if (attributes == nullptr) fail("there is no window " + Hex(window_));
  const bool inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  seen_ = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const bool usable = TakesOurPixels(xcb_, attributes->visual);
  std::free(attributes);
  if (inputOnly) fail("window " + Hex(window_) + " is InputOnly: nothing can be drawn in it");
  if (!usable) fail("window " + Hex(window_) + " has no 24-bit TrueColor visual to draw in");
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, window_), nullptr);
  if (geometry == nullptr) fail("there is no window " + Hex(window_));
  const int width = geometry->width;
  const int height = geometry->height;
  std::free(geometry);

  // Our own selection on the host window: its size, its exposures, whether it can be seen, and
  // its end. The daemon's selections stay as they are.
  const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(xcb_, window_, XCB_CW_EVENT_MASK, &mask);
  toldNoImage_ = true;  // at the start, the exception says it
  Resize(width, height);
  if (!image_) {
    fail("window " + Hex(window_) + " cannot be drawn in: no shared-memory image (MIT-SHM) of " +
         std::to_string(width) + "x" + std::to_string(height));
  }
  xcb_flush(xcb_);
}

X11HostedSaver::~X11HostedSaver() {
  scene_.Release();  // before the memory it draws in goes
  image_.reset();
  xcb_disconnect(xcb_);
  ::close(wake_);
}

void X11HostedSaver::RequestQuit() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

void X11HostedSaver::Run() {
  nextTick_ = std::chrono::steady_clock::now();
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb_)) {
      const bool goesOn = Handle(*event);
      std::free(event);
      if (!goesOn) return;
    }
    if (xcb_connection_has_error(xcb_) != 0) LostTheServer();
    int wait = -1;  // hidden: until an event comes
    if (seen_ && image_) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextTick_) {
        Tick();
        nextTick_ = std::max(nextTick_ + Scene::kTickPeriod, now);  // no rush to catch up after a stall
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick_ - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (xcb_flush(xcb_) <= 0) LostTheServer();
    pollfd watched[] = {{xcb_get_file_descriptor(xcb_), POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(watched, 2, wait) < 0) continue;  // a signal, which the quit signals' thread takes
    if (watched[1].revents != 0) return;  // a quit request
  }
}

void X11HostedSaver::Seen(bool seen) {
  if (seen == seen_ || !image_) return;
  seen_ = seen;
  if (!seen) return;  // no wake-ups while no one can see it
  // Drawn again at once, whole, then ticking.
  image_->WaitUntilShown();
  scene_.GetBitmap().MarkAllChanged();
  ShowChanged();
  nextTick_ = std::chrono::steady_clock::now() + Scene::kTickPeriod;
}

void X11HostedSaver::Resize(int width, int height) {
  scene_.Release();
  image_.reset();
  image_ = X11SharedImage::Create(window_, width, height);
  if (!image_) {
    // Said once, for the daemon's log; it draws again should the window come back to a size
    // that can be had.
    if (!toldNoImage_) {
      std::fprintf(stderr, "mxq: window %s cannot be drawn in at %dx%d: no shared-memory image of that size\n",
                   Hex(window_).c_str(), width, height);
    }
    toldNoImage_ = true;
    return;
  }
  toldNoImage_ = false;
  scene_.Reset(width, height, image_->Pixels());
  ShowChanged();
}

void X11HostedSaver::Tick() {
  if (!image_->Shown()) return;  // the server is behind: this tick rests
  scene_.Tick();
  ShowChanged();
}

void X11HostedSaver::ShowChanged() {
  image_->Show(scene_.Changed());
  scene_.ClearChanged();
}

bool X11HostedSaver::Handle(const xcb_generic_event_t& event) {
  const Bitmap& bitmap = scene_.GetBitmap();
  switch (event.response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.window == window_ && (configure.width != bitmap.Width() || configure.height != bitmap.Height())) {
        Resize(configure.width, configure.height);
      }
      return true;
    }
    case XCB_EXPOSE:
      if (reinterpret_cast<const xcb_expose_event_t&>(event).window == window_ && image_) {
        // Repainted from the scene as it stands.
        image_->WaitUntilShown();
        scene_.GetBitmap().MarkAllChanged();
        ShowChanged();
      }
      return true;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == window_) Seen(false);
      return true;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t&>(event).window == window_) Seen(true);
      return true;
    case XCB_VISIBILITY_NOTIFY: {
      const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
      if (visibility.window == window_) Seen(visibility.state != XCB_VISIBILITY_FULLY_OBSCURED);
      return true;
    }
    case XCB_DESTROY_NOTIFY:
      return reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window != window_;
    default:
      return true;  // errors of requests on a window that went, and events of no concern
  }
}

}  // namespace mxq
