// Qt's own connection to the X server, typed: the one place that asks Qt for it.
#pragma once

#include <xcb/xcb.h>

namespace mxq {

// Nothing where Qt does not run on X11.
xcb_connection_t* QtXcbConnection();

}  // namespace mxq
