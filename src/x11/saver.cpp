// The X11 saver: its connection, its loop, its surfaces and what they show (its own windows, their
// monitors and input: own_windows.cpp).
#include "x11/saver.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "system/messages.h"

namespace mxq {

X11Saver::X11Saver(const Settings& settings, const QuitRequest& quit, std::optional<std::uint32_t> hostWindow)
    : settings_(settings), quit_(quit), hosted_(hostWindow.has_value()), xcb_(xcb_connect(nullptr, nullptr)) {
  try {
    if (xcb_connection_has_error(xcb_) != 0) throw Exception("cannot open the display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    if (hosted_) {
      OpenHost(*hostWindow != 0 ? *hostWindow : root_);
    } else {
      OpenOwn();
    }
    xcb_flush(xcb_);
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    surfaces_.clear();
    xcb_disconnect(xcb_);
    throw;
  }
}

X11Saver::~X11Saver() {
  surfaces_.clear();  // each scene lets go of its image's memory first
  if (keyState_ != nullptr) xkb_state_unref(keyState_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  xcb_disconnect(xcb_);  // the grabs and the windows go with it
}

void X11Saver::OpenHost(std::uint32_t window) {
  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(xcb_, window, why);
  if (!format) throw Exception(why);
  format_ = *format;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, window), nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, window), nullptr);
  const bool there = attributes != nullptr && geometry != nullptr;
  const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const Rect area{0, 0, geometry != nullptr ? geometry->width : 0, geometry != nullptr ? geometry->height : 0};
  std::free(attributes);
  std::free(geometry);
  if (!there) throw Exception("there is no " + WindowName(window));

  Surface& surface = *surfaces_.emplace_back(std::make_unique<Surface>(settings_, scenesMade_++));
  surface.window = window;
  surface.area = area;
  surface.seen = viewable;
  // Our own selection on the host window: its size, its exposures, whether it can be seen, and
  // its end. The daemon's selections stay as they are.
  const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &mask);
  surface.toldNoImage = true;  // at the start, the exception says it
  Remake(surface, area.right, area.bottom);
  if (!surface.image) {
    throw Exception(WindowName(window) + " cannot be drawn in: no image of " + std::to_string(area.right) + "x" +
                    std::to_string(area.bottom));
  }
}

void X11Saver::Run() {
  nextTick_ = std::chrono::steady_clock::now();
  for (;;) {
    Batch batch;
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb_)) {
      Take(*event, batch);
      std::free(event);
    }
    if (xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
    if (batch.gone || ending_.Ended()) return;
    Act(batch);
    Grab();  // until it holds: another program's grab (an open menu) goes soon
    // While it ticks, the tick alone wakes it, and each tick reads what the server sent
    // meanwhile (the answer that the last frame is done comes every frame: watched, it would
    // wake the saver twice a frame). While nothing can be seen, only the connection and the
    // quit request do.
    const bool ticking = std::any_of(surfaces_.begin(), surfaces_.end(), [](const auto& s) { return s->seen && s->image; });
    int wait = -1;
    if (ticking) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextTick_) {
        for (const auto& surface : surfaces_) {
          if (surface->seen && surface->image) Tick(*surface);
        }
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

X11Saver::Surface* X11Saver::Find(xcb_window_t window) {
  const auto at = std::find_if(surfaces_.begin(), surfaces_.end(), [&](const auto& s) { return s->window == window; });
  return at != surfaces_.end() ? at->get() : nullptr;
}

void X11Saver::Take(const xcb_generic_event_t& event, Batch& batch) {
  const int type = event.response_type & 0x7F;
  if (randrEvents_ != 0 && (type == randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvents_ + XCB_RANDR_NOTIFY)) {
    batch.monitorsChanged = true;
    return;
  }
  switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (hosted_ && Find(configure.window) != nullptr) batch.hostSize = {configure.width, configure.height};
      if (!hosted_ && configure.window == root_) batch.monitorsChanged = true;
      break;
    }
    case XCB_EXPOSE:
      if (Surface* surface = Find(reinterpret_cast<const xcb_expose_event_t&>(event).window)) surface->exposed = true;
      break;
    case XCB_UNMAP_NOTIFY:
      if (Surface* surface = Find(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window)) surface->seen = false;
      break;
    case XCB_MAP_NOTIFY:
      if (Surface* surface = Find(reinterpret_cast<const xcb_map_notify_event_t&>(event).window); surface && hosted_) {
        surface->exposed |= !surface->seen;  // drawn again at once
        surface->seen = true;
      }
      break;
    case XCB_VISIBILITY_NOTIFY: {
      const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
      if (Surface* surface = Find(visibility.window)) Visibility(*surface, visibility.state);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      batch.gone |= hosted_ && Find(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window) != nullptr;
      break;
    case XCB_KEY_PRESS:
      if (!hosted_) Key(reinterpret_cast<const xcb_key_press_event_t&>(event));
      break;
    case XCB_BUTTON_PRESS:
      if (!hosted_ && reinterpret_cast<const xcb_button_press_event_t&>(event).detail == 1) ending_.LeftPressed();
      break;
    case XCB_BUTTON_RELEASE: {
      const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (hosted_ || release.detail != 1) break;
      const bool inside = std::any_of(surfaces_.begin(), surfaces_.end(), [&](const auto& s) {
        return release.root_x >= s->area.left && release.root_x < s->area.right && release.root_y >= s->area.top &&
               release.root_y < s->area.bottom;
      });
      ending_.LeftReleased(inside);
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (!hosted_) ending_.PointerAt(motion.root_x, motion.root_y);  // the desktop's pixels
      break;
    }
    default:
      break;  // errors of requests on a window that went, and events of no concern
  }
}

void X11Saver::Act(const Batch& batch) {
  if (batch.monitorsChanged) Cover();
  for (const auto& surface : surfaces_) {
    const Bitmap& bitmap = surface->scene.GetBitmap();
    if (batch.hostSize && (batch.hostSize->first != bitmap.Width() || batch.hostSize->second != bitmap.Height())) {
      surface->area = {0, 0, batch.hostSize->first, batch.hostSize->second};
      Remake(*surface, batch.hostSize->first, batch.hostSize->second);  // shows the new scene whole
      surface->exposed = false;
    }
    if (!surface->exposed) continue;
    surface->exposed = false;
    if (!surface->image) continue;
    // A daemon's window is repainted from the scene as it stands; on our own a paint starts
    // the picture afresh.
    if (!hosted_) surface->scene.Restart();
    ShowAll(*surface);
  }
}

void X11Saver::ShowAll(Surface& surface) {
  surface.image->WaitUntilShown();
  surface.scene.GetBitmap().MarkAllChanged();
  ShowChanged(surface);
  nextTick_ = std::min(nextTick_, std::chrono::steady_clock::now() + Scene::kTickPeriod);
}

void X11Saver::Remake(Surface& surface, int width, int height) {
  surface.scene.Release();
  surface.image.reset();
  surface.image = X11Image::Create(xcb_, surface.window, format_, width, height);
  if (!surface.image) {
    // Said once, for the log; it draws again should the window come back to a size that can
    // be had.
    if (!surface.toldNoImage) {
      SayLine(WindowName(surface.window) + " cannot be drawn in at " + std::to_string(width) + "x" +
              std::to_string(height) + ": no image of that size");
    }
    surface.toldNoImage = true;
    return;
  }
  surface.toldNoImage = false;
  surface.scene.Reset(width, height, surface.image->Pixels());
  ShowChanged(surface);
}

void X11Saver::Tick(Surface& surface) {
  if (!surface.image->Shown()) return;  // the server is behind: this tick rests
  surface.scene.Tick();
  ShowChanged(surface);
}

void X11Saver::ShowChanged(Surface& surface) {
  surface.image->Show(surface.scene.Changed());
  surface.scene.ClearChanged();
}

}  // namespace mxq
