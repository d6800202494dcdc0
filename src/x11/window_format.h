// What the saver needs to know of a window before it draws in it: its name in our lines and the
// format of its visual.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "x11/pixel_format.h"

namespace mxq {

// "window 0x..." as our lines name a window.
std::string WindowName(xcb_window_t window);

// The format of the window's visual; nothing when it has none that the saver can draw in, with
// why in `why` (pseudo-colour, an InputOnly window, a window that is not there).
std::optional<PixelFormat> WindowPixelFormat(xcb_connection_t* xcb, xcb_window_t window, std::string& why);

}  // namespace mxq
