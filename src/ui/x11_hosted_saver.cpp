// The hosted saver: the host window's events, as they reach Qt's connection, drive it.
#include "ui/x11_hosted_saver.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/saver_frame.h"
#include "ui/application.h"

namespace mxq {

namespace {

// Draws the swarm into shared memory and shows it in a window that something else owns. The
// constructor checks the window, builds the picture and starts a 10 ms timer; Tick then draws and
// shows a frame, while nativeEventFilter answers size changes, exposures and the window's end.
// Buffer draws in memory that copy_ owns, so Buffer must let go before copy_ is reset. A null
// copy_ means there is nothing to draw in, and Tick and the expose case then do nothing.
std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

// Whether the window's visual takes the bitmap's 0xFFRRGGBB words as they are.
bool TakesOurPixels(xcb_connection_t* xcb, xcb_visualid_t visual) {
  // A visual does not carry its own depth, so the search goes down through screens and depths to
  // find both together.
  for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)); screen.rem; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
      for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
        if (type.data->visual_id != visual) continue;
        return (depth.data->depth == 24 || depth.data->depth == 32) && type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
               type.data->red_mask == 0xFF0000 && type.data->green_mask == 0xFF00 && type.data->blue_mask == 0xFF;
      }
    }
  }
  // A visual that no screen lists counts as unusable.
  return false;
}

}  // namespace

X11HostedSaver::X11HostedSaver(Application& application, const Settings& settings, std::optional<std::uint32_t> window)
    : application_(application), settings_(settings) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) throw Exception("drawing in a given window needs X11");
  xcb_connection_t* xcb = x11->connection();
  xcb_ = xcb;
  // Without a given window, the root of the connection's first screen is used.
  window_ = window ? *window : xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;

  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window_), nullptr);
  if (attributes == nullptr) throw Exception("there is no window " + Hex(window_));
  const bool usable = TakesOurPixels(xcb, attributes->visual);
  std::free(attributes);
  if (!usable) throw Exception("window " + Hex(window_) + " has no 24-bit TrueColor visual to draw in");
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window_), nullptr);
  // The window can go between the two requests, so the second answer is checked as well.
  if (geometry == nullptr) throw Exception("there is no window " + Hex(window_));
  const int width = geometry->width;
  const int height = geometry->height;
  std::free(geometry);

  // Our own selection on the host window: its size, its exposures and its end. The daemon's
  // selections stay as they are.
  const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(xcb, window_, XCB_CW_EVENT_MASK, &mask);
  qApp->installNativeEventFilter(this);
  Resize(width, height);
  // Resize leaves copy_ null when no shared image could be made, which is fatal only here, at the
  // start.
  if (!copy_) {
    qApp->removeNativeEventFilter(this);  // no destructor runs for a constructor that throws
    throw Exception("window " + Hex(window_) + " cannot be drawn in: no shared-memory images (MIT-SHM)");
  }

  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(10);
  // With timer_ as the context object, the connection ends together with the timer.
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { application_.Guard([this] { Tick(); }); });
  timer_.start();
}

X11HostedSaver::~X11HostedSaver() {
  qApp->removeNativeEventFilter(this);
  Buffer.SetSize(0, 0);  // before the memory it draws in goes
}

void X11HostedSaver::Resize(int width, int height) {
  // Size 0 detaches Buffer from the old shared memory, which the next line frees.
  Buffer.SetSize(0, 0);
  copy_.reset();
  copy_ = X11SharedImage::Create(xcb_, window_, width, height);
  // Buffer stays empty here, so a later configure event with a real size tries again.
  if (!copy_) return;
  Buffer.SetSize(width, height, copy_->Pixels());
  WipeBuffer(Buffer);
  random_.Randomize();
  swarm_.ResetScene(width, height);
  // The whole black picture is shown at once, so that nothing of the window's old content stays
  // until the first tick.
  Buffer.MarkAllChanged();
  copy_->Show(Buffer.Changed());
  Buffer.ClearChanged();
}

void X11HostedSaver::Tick() {
  if (!copy_) return;
  // Buffer is the shared memory itself, so drawing before the last frame has been taken from it
  // could show a half-drawn one.
  copy_->WaitUntilShown();
  StepFrame(Buffer, settings_, swarm_, Buffer.Width(), Buffer.Height());
  copy_->Show(Buffer.Changed());
  Buffer.ClearChanged();
}

bool X11HostedSaver::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
      const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
      // A mere move of the window also arrives here; with the size unchanged, the scene runs on
      // instead of starting afresh.
      if (configure->window != window_ || (configure->width == Buffer.Width() && configure->height == Buffer.Height())) {
        return false;
      }
      application_.Guard([&] { Resize(configure->width, configure->height); });
      return true;
    }
    case XCB_EXPOSE:
      if (static_cast<const xcb_expose_event_t*>(message)->window != window_ || !copy_) return false;
      // Repainted from Buffer as it stands.
      copy_->WaitUntilShown();
      Buffer.MarkAllChanged();
      copy_->Show(Buffer.Changed());
      Buffer.ClearChanged();
      return true;
    case XCB_DESTROY_NOTIFY:
      if (static_cast<const xcb_destroy_notify_event_t*>(message)->window != window_) return false;
      // The timer stops first, then Buffer lets go of the memory, then the memory goes; the
      // program quits from the event loop afterwards.
      timer_.stop();
      Buffer.SetSize(0, 0);
      copy_.reset();
      application_.RequestQuit();
      return true;
    default:
      return false;
  }
}

}  // namespace mxq
