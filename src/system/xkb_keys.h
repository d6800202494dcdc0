// A pressed key as the ending rule knows it, from the keyboard's state in xkbcommon: the same
// rule on X11 and on Wayland.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include "core/ending.h"

namespace mxq {

// Tab (and Shift+Tab) and Delete yield no ending character; any other key that yields text does.
Ending::Key KeyOf(xkb_state* state, xkb_keycode_t key);

}  // namespace mxq
