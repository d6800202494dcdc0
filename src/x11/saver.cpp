// The X11 saver: its connection, its windows, its loop, its input.
#include "x11/saver.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/monitor_cover.h"
#include "system/messages.h"
#include "system/xkb_keys.h"
#include "x11/stacking.h"

namespace mxq {

namespace {

// How often a grab that another program holds is tried again, once a tick: for a second.
constexpr int kGrabTries = 100;

xcb_atom_t Atom(xcb_connection_t* xcb, std::string_view name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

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

void X11Saver::OpenOwn() {
  std::string why;
  const std::optional<PixelFormat> format = WindowPixelFormat(xcb_, root_, why);
  if (!format) throw Exception(why);
  format_ = *format;

  // The pointer over the saver: an empty image.
  const xcb_pixmap_t empty = xcb_generate_id(xcb_);
  xcb_create_pixmap(xcb_, 1, empty, root_, 1, 1);
  blank_ = xcb_generate_id(xcb_);
  xcb_create_cursor(xcb_, blank_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_pixmap(xcb_, empty);

  // Monitors: RandR's (1.5 has them as the user set them up); the root's size changes too.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb_, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    xcb_randr_query_version_reply_t* version =
        xcb_randr_query_version_reply(xcb_, xcb_randr_query_version(xcb_, 1, 5), nullptr);
    if (version != nullptr && (version->major_version > 1 || version->minor_version >= 5)) {
      randrEvents_ = randr->first_event;
      xcb_randr_select_input(xcb_, root_,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    }
    std::free(version);
  }
  const std::uint32_t rootMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(xcb_, root_, XCB_CW_EVENT_MASK, &rootMask);

  SetUpKeyboard();
  ending_.Watch();
  Cover();
  Grab();
}

void X11Saver::SetUpKeyboard() {
  std::uint16_t major = 0, minor = 0;
  std::uint8_t event = 0, error = 0;
  if (xkb_x11_setup_xkb_extension(xcb_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &event, &error) == 0) {
    return;  // every key that is pressed then ends the saver
  }
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(xcb_);
  xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (xkb_ == nullptr || device < 0) return;
  keymap_ = xkb_x11_keymap_new_from_device(xkb_, xcb_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap_ != nullptr) keyState_ = xkb_x11_state_new_from_device(keymap_, xcb_, device);
}

std::vector<Rect> X11Saver::Monitors() const {
  std::vector<Rect> monitors;
  if (randrEvents_ != 0) {
    xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(xcb_, xcb_randr_get_monitors(xcb_, root_, 1), nullptr);
    if (reply != nullptr) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
        const Rect area{it.data->x, it.data->y, it.data->x + it.data->width, it.data->y + it.data->height};
        monitors.insert(it.data->primary != 0 ? monitors.begin() : monitors.end(), area);
      }
      std::free(reply);
    }
  }
  if (monitors.empty()) {  // no RandR, or no monitor: the screen
    xcb_get_geometry_reply_t* screen = xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, root_), nullptr);
    if (screen != nullptr) monitors.push_back({0, 0, screen->width, screen->height});
    std::free(screen);
  }
  return monitors;
}

void X11Saver::Cover() {
  std::vector<Rect> windows;
  for (const auto& surface : surfaces_) windows.push_back(surface->area);
  const CoverPlan plan = PlanCover(windows, Monitors());
  for (std::size_t i = 0; i < surfaces_.size(); ++i) {
    if (plan.windows[i] && plan.areas[*plan.windows[i]] != surfaces_[i]->area) {
      PlaceOwnWindow(*surfaces_[i], plan.areas[*plan.windows[i]]);
    }
  }
  for (std::size_t i = surfaces_.size(); i-- > 0;) {
    if (plan.windows[i]) continue;
    if (i == 0) {  // the grabs go with their window: taken again on the next one
      grabbed_ = false;
      grabTries_ = 0;
    }
    xcb_destroy_window(xcb_, surfaces_[i]->window);
    surfaces_.erase(surfaces_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const std::size_t added : plan.added) AddOwnWindow(plan.areas[added]);
}

X11Saver::Surface& X11Saver::AddOwnWindow(const Rect& area) {
  Surface& surface = *surfaces_.emplace_back(std::make_unique<Surface>(settings_, scenesMade_++));
  surface.window = xcb_generate_id(xcb_);
  surface.area = area;
  const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                               XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION;
  // Black, unmanaged (no window manager moves it, frames it or stacks panels over it), the
  // pointer empty over it.
  const std::uint32_t values[] = {0, 1, events, blank_};
  xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, surface.window, root_, static_cast<std::int16_t>(area.left),
                    static_cast<std::int16_t>(area.top), static_cast<std::uint16_t>(area.right - area.left),
                    static_cast<std::uint16_t>(area.bottom - area.top), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                    values);
  constexpr std::string_view kTitle = "Patterns";
  constexpr char kClass[] = "mxq\0mxq";
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      kTitle.size(), kTitle.data());
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                      kClass);
  // What it is, for whoever asks: full screen and above the rest.
  const xcb_atom_t state[] = {Atom(xcb_, "_NET_WM_STATE_FULLSCREEN"), Atom(xcb_, "_NET_WM_STATE_ABOVE")};
  xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, surface.window, Atom(xcb_, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                      state);
  xcb_map_window(xcb_, surface.window);
  Remake(surface, area.right - area.left, area.bottom - area.top);
  return surface;
}

void X11Saver::PlaceOwnWindow(Surface& surface, const Rect& area) {
  surface.area = area;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
                                  static_cast<std::uint32_t>(area.right - area.left),
                                  static_cast<std::uint32_t>(area.bottom - area.top), XCB_STACK_MODE_ABOVE};
  xcb_configure_window(xcb_, surface.window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT |
                           XCB_CONFIG_WINDOW_STACK_MODE,
                       values);
  Remake(surface, area.right - area.left, area.bottom - area.top);
}

void X11Saver::Grab() {
  if (hosted_ || grabbed_ || surfaces_.empty() || grabTries_ >= kGrabTries) return;
  ++grabTries_;
  const xcb_window_t window = surfaces_.front()->window;
  xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
      xcb_, xcb_grab_keyboard(xcb_, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  const std::uint16_t pointerEvents =
      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
  xcb_grab_pointer_reply_t* pointer =
      xcb_grab_pointer_reply(xcb_,
                             xcb_grab_pointer(xcb_, 1, window, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                              XCB_NONE, blank_, XCB_CURRENT_TIME),
                             nullptr);
  grabbed_ = keyboard != nullptr && keyboard->status == XCB_GRAB_STATUS_SUCCESS && pointer != nullptr &&
             pointer->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(keyboard);
  std::free(pointer);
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

void X11Saver::Key(const xcb_key_press_event_t& event) {
  if (keyState_ == nullptr) {
    ending_.KeyPressed(Ending::Key::kCharacter);
    return;
  }
  // The modifiers and the group as the event gives them.
  xkb_state_update_mask(keyState_, event.state & 0xFF, 0, 0, 0, 0, (event.state >> 13) & 3);
  ending_.KeyPressed(KeyOf(keyState_, event.detail));
}

void X11Saver::Visibility(Surface& surface, std::uint8_t state) {
  const bool seen = state != XCB_VISIBILITY_FULLY_OBSCURED;
  surface.exposed |= seen && !surface.seen && hosted_;  // drawn again at once
  surface.seen = seen;
  if (hosted_ || state == XCB_VISIBILITY_UNOBSCURED) return;
  const auto ours = [this](xcb_window_t window) { return Find(window) != nullptr; };
  if (!CoveredByAnother(xcb_, surface.window, ours)) return;  // its own never fight for the top
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(xcb_, surface.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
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
