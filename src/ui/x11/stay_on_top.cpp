// Raising the window again on every VisibilityNotify that finds it covered.
#include "ui/x11/stay_on_top.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>

#include "ui/x11/connection.h"
#include "x11/stacking.h"

namespace mxq {

// Create widens the window's event selection and hooks a filter into Qt's native event stream, and
// from then on nativeEventFilter does the work. Unmaps and visibility changes of this one window
// go to seen_, and a covering by another program's window leads to a raise request on Qt's own
// connection. The filter returns false on each path, so Qt still handles the events itself.
std::unique_ptr<X11StayOnTop> X11StayOnTop::Create(const QWidget& window, Seen seen) {
  xcb_connection_t* xcb = QtXcbConnection();
  if (xcb == nullptr) return nullptr;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Adds visibility changes to the events that Qt already asked for.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, id), nullptr);
  if (attributes == nullptr) return nullptr;
  // A client's event mask is replaced as a whole, so without Qt's own bits Qt would stop getting
  // its events for this window.
  const std::uint32_t mask =
      attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  std::free(attributes);
  xcb_change_window_attributes(xcb, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(xcb);
  std::unique_ptr<X11StayOnTop> filter(new X11StayOnTop(xcb, id, std::move(seen)));
  qApp->installNativeEventFilter(filter.get());
  return filter;
}

// Qt holds a plain pointer to the filter, so it must be taken out before the object goes.
X11StayOnTop::~X11StayOnTop() { qApp->removeNativeEventFilter(this); }

bool X11StayOnTop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and would spoil the comparisons.
  const int type = event->response_type & 0x7F;
  if (type == XCB_UNMAP_NOTIFY && static_cast<const xcb_unmap_notify_event_t*>(message)->window == window_) {
    seen_(false);
    return false;
  }
  if (type != XCB_VISIBILITY_NOTIFY) return false;
  const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
  if (visibility->window != window_) return false;
  // Reported ahead of the early returns, so a partly covered window counts as seen even when no
  // raise follows.
  seen_(visibility->state != XCB_VISIBILITY_FULLY_OBSCURED);
  if (visibility->state == XCB_VISIBILITY_UNOBSCURED) return false;
  if (QApplication::activeModalWidget() != nullptr) return false;  // our own dialog or box is above
  if (!CoveredByAnother()) return false;  // the program's own windows never fight for the top
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(connection_);
  return false;
}

// QWidget::find gives null for a window that is no widget of this process, which tells the
// program's own windows from others.
bool X11StayOnTop::CoveredByAnother() const {
  return mxq::CoveredByAnother(connection_, window_, [](xcb_window_t window) { return QWidget::find(window) != nullptr; });
}

}  // namespace mxq
