// The hosted saver: its connection, its loop, and the host window's events.
#include "ui/x11/hosted_saver.h"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "system/messages.h"

namespace mxq {

X11HostedSaver::X11HostedSaver(const Settings& settings, std::optional<std::uint32_t> window, const QuitRequest& quit)
    : xcb_(xcb_connect(nullptr, nullptr)), scene_(settings, Scene::StreamSeeds(0)), quit_(quit) {
  // From here on the destructor does not run should this throw: it lets go of what it made.
  const auto fail = [this](const std::string& line) {
    image_.reset();
    xcb_disconnect(xcb_);
    throw Exception(line);
  };
  if (xcb_connection_has_error(xcb_) != 0) fail("cannot open the display");
  window_ = window ? *window : xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;

  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(xcb_, window_, why);
  if (!format) fail(why);
  format_ = *format;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, window_), nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, window_), nullptr);
  const bool there = attributes != nullptr && geometry != nullptr;
  seen_ = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const int width = geometry != nullptr ? geometry->width : 0;
  const int height = geometry != nullptr ? geometry->height : 0;
  std::free(attributes);
  std::free(geometry);
  if (!there) fail("there is no " + WindowName(window_));

  // Our own selection on the host window: its size, its exposures, whether it can be seen, and
  // its end. The daemon's selections stay as they are.
  const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(xcb_, window_, XCB_CW_EVENT_MASK, &mask);
  toldNoImage_ = true;  // at the start, the exception says it
  Resize(width, height);
  if (!image_) {
    fail(WindowName(window_) + " cannot be drawn in: no image of " + std::to_string(width) + "x" + std::to_string(height));
  }
  xcb_flush(xcb_);
}

X11HostedSaver::~X11HostedSaver() {
  scene_.Release();  // before the memory it draws in goes
  image_.reset();
  xcb_disconnect(xcb_);
}

void X11HostedSaver::Run() {
  nextTick_ = std::chrono::steady_clock::now();
  for (;;) {
    Batch batch;
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb_)) {
      Take(*event, batch);
      std::free(event);
    }
    if (xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
    if (batch.gone) return;
    Act(batch);
    // While it ticks, the tick alone wakes it, and each tick reads what the server sent
    // meanwhile (the answer that the last frame is done comes every frame: watched, it would
    // wake the saver twice a frame). While hidden, only the connection and the quit request do.
    const bool ticking = seen_ && image_;
    int wait = -1;
    if (ticking) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextTick_) {
        Tick();
        nextTick_ = std::max(nextTick_ + Scene::kTickPeriod, now);  // no rush to catch up after a stall
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick_ - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (xcb_flush(xcb_) <= 0) LostTheDisplay();
    pollfd watched[] = {{quit_.Fd(), POLLIN, 0}, {xcb_get_file_descriptor(xcb_), POLLIN, 0}};
    if (::poll(watched, ticking ? 1 : 2, wait) < 0) continue;  // a signal, which the quit signals' thread takes
    if (watched[0].revents != 0) return;  // a quit request
  }
}

void X11HostedSaver::Take(const xcb_generic_event_t& event, Batch& batch) const {
  switch (event.response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (configure.window == window_) batch.size = {configure.width, configure.height};
      break;
    }
    case XCB_EXPOSE:
      batch.exposed |= reinterpret_cast<const xcb_expose_event_t&>(event).window == window_;
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window == window_) batch.seen = false;
      break;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t&>(event).window == window_) batch.seen = true;
      break;
    case XCB_VISIBILITY_NOTIFY: {
      const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
      if (visibility.window == window_) batch.seen = visibility.state != XCB_VISIBILITY_FULLY_OBSCURED;
      break;
    }
    case XCB_DESTROY_NOTIFY:
      batch.gone |= reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_;
      break;
    default:
      break;  // errors of requests on a window that went, and events of no concern
  }
}

void X11HostedSaver::Act(const Batch& batch) {
  const Bitmap& bitmap = scene_.GetBitmap();
  const bool resized = batch.size && (batch.size->first != bitmap.Width() || batch.size->second != bitmap.Height());
  const bool seenAgain = batch.seen && *batch.seen && !seen_;
  if (batch.seen) seen_ = *batch.seen;
  if (resized) {
    Resize(batch.size->first, batch.size->second);  // shows the new scene whole
  } else if (seenAgain || batch.exposed) {
    ShowAll();  // repainted from the scene as it stands
  }
  if (seenAgain) nextTick_ = std::chrono::steady_clock::now() + Scene::kTickPeriod;
}

void X11HostedSaver::ShowAll() {
  if (!image_) return;
  image_->WaitUntilShown();
  scene_.GetBitmap().MarkAllChanged();
  ShowChanged();
}

void X11HostedSaver::Resize(int width, int height) {
  scene_.Release();
  image_.reset();
  image_ = X11Image::Create(xcb_, window_, format_, width, height);
  if (!image_) {
    // Said once, for the daemon's log; it draws again should the window come back to a size
    // that can be had.
    if (!toldNoImage_) {
      SayLine(WindowName(window_) + " cannot be drawn in at " + std::to_string(width) + "x" +
              std::to_string(height) + ": no image of that size");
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

}  // namespace mxq
