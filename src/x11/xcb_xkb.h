// xcb's XKB header, which names a field `explicit` and so cannot be read as C++ unaided.
#pragma once

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
