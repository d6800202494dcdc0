// Whether a window lies under another program's: the rule that keeps the saver's windows on top
// without their fighting each other for it.
#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace mxq {

// Whether a viewable InputOutput window that is not one of ours lies above the window (a child
// of the parent given: the root, or the composite overlay window) and overlaps it. A window that
// is no child of the parent is framed by a window manager, which keeps the stacking: covered, so
// that it is asked.
bool CoveredByAnother(xcb_connection_t* xcb, xcb_window_t parent, xcb_window_t window,
                      const std::function<bool(xcb_window_t)>& ours);

}  // namespace mxq
