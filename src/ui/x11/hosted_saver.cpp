// The hosted saver: the host window's events, as they reach Qt's connection, drive it.
#include "ui/x11/hosted_saver.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "ui/application.h"
#include "ui/x11/connection.h"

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

}  // namespace

X11HostedSaver::X11HostedSaver(Application& application, const Settings& settings, std::optional<std::uint32_t> window)
    : application_(application), xcb_(QtXcbConnection()), scene_(settings, Scene::StreamSeeds(0)) {
  if (xcb_ == nullptr) throw Exception("drawing in a given window needs X11");
  window_ = window ? *window : xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;

  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, window_), nullptr);
  if (attributes == nullptr) throw Exception("there is no window " + Hex(window_));
  const bool inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  seen_ = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  const bool usable = TakesOurPixels(xcb_, attributes->visual);
  std::free(attributes);
  if (inputOnly) throw Exception("window " + Hex(window_) + " is InputOnly: nothing can be drawn in it");
  if (!usable) throw Exception("window " + Hex(window_) + " has no 24-bit TrueColor visual to draw in");
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, window_), nullptr);
  if (geometry == nullptr) throw Exception("there is no window " + Hex(window_));
  const int width = geometry->width;
  const int height = geometry->height;
  std::free(geometry);

  // Our own selection on the host window: its size, its exposures, whether it can be seen, and
  // its end. The daemon's selections stay as they are.
  const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(xcb_, window_, XCB_CW_EVENT_MASK, &mask);
  qApp->installNativeEventFilter(this);
  toldNoImage_ = true;  // at the start, the exception says it
  Resize(width, height);
  if (!image_) {
    qApp->removeNativeEventFilter(this);  // no destructor runs for a constructor that throws
    throw Exception("window " + Hex(window_) + " cannot be drawn in: no shared-memory image (MIT-SHM) of " +
                    std::to_string(width) + "x" + std::to_string(height));
  }

  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(Scene::kTickPeriod);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { application_.Guard([this] { Tick(); }); });
  if (seen_) timer_.start();
}

void X11HostedSaver::Seen(bool seen) {
  if (seen == seen_ || !image_) return;
  seen_ = seen;
  if (!seen) {
    timer_.stop();  // no wake-ups while no one can see it
    return;
  }
  // Drawn again at once, whole, then ticking.
  image_->WaitUntilShown();
  scene_.GetBitmap().MarkAllChanged();
  ShowChanged();
  timer_.start();
}

X11HostedSaver::~X11HostedSaver() {
  qApp->removeNativeEventFilter(this);
  scene_.Release();  // before the memory it draws in goes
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
  if (!image_ || !image_->Shown()) return;  // the server is behind: this tick rests
  scene_.Tick();
  ShowChanged();
}

void X11HostedSaver::ShowChanged() {
  image_->Show(scene_.Changed());
  scene_.ClearChanged();
}

bool X11HostedSaver::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const Bitmap& bitmap = scene_.GetBitmap();
  switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
      if (configure->window != window_ || (configure->width == bitmap.Width() && configure->height == bitmap.Height())) {
        return false;
      }
      application_.Guard([&] { Resize(configure->width, configure->height); });
      return true;
    }
    case XCB_EXPOSE:
      if (static_cast<const xcb_expose_event_t*>(message)->window != window_ || !image_) return false;
      // Repainted from the scene as it stands.
      image_->WaitUntilShown();
      scene_.GetBitmap().MarkAllChanged();
      ShowChanged();
      return true;
    case XCB_UNMAP_NOTIFY:
      if (static_cast<const xcb_unmap_notify_event_t*>(message)->window != window_) return false;
      application_.Guard([this] { Seen(false); });
      return false;
    case XCB_MAP_NOTIFY:
      if (static_cast<const xcb_map_notify_event_t*>(message)->window != window_) return false;
      application_.Guard([this] { Seen(true); });
      return false;
    case XCB_VISIBILITY_NOTIFY: {
      const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
      if (visibility->window != window_) return false;
      application_.Guard([&] { Seen(visibility->state != XCB_VISIBILITY_FULLY_OBSCURED); });
      return false;
    }
    case XCB_DESTROY_NOTIFY:
      if (static_cast<const xcb_destroy_notify_event_t*>(message)->window != window_) return false;
      timer_.stop();
      scene_.Release();
      image_.reset();
      application_.RequestQuit();
      return true;
    default:
      return false;
  }
}

}  // namespace mxq
