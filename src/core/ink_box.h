// The ink of a tick in a picture of its own that covers only where ink is, for a display that
// shows the black by other means (a compositor that stretches one black pixel over the screen)
// and lays a small buffer with the ink over it. The box follows the ink, with room to spare so
// that it is not made anew every tick, and shrinks once the ink has left most of it.
//
// The record replayed on black gives the picture where every pixel that is not black was painted
// since the record began: where every tick wipes (no trails), the record of the ticks since the
// box was last drawn.
#pragma once

#include <cstdint>
#include <span>

#include "core/ink_mask.h"
#include "core/rect.h"

namespace mxq {

// The box to hold `ink` next: the current one while it holds the ink and is at most four times
// the size a new one would be; else a new one, the ink grown by `grain` pixels on each side with
// its edges on multiples of `grain`, within `bounds`. No ink keeps the current box.
Rect InkBox(const Rect& ink, const Rect& current, int grain, const Rect& bounds);

// The pixels of `box` (within the mask's bounds; box-wide rows of 0xFFRRGGBB words) black, and
// the mask's record replayed on them.
void DrawRecord(const InkMask& mask, const Rect& box, std::span<std::uint32_t> pixels);

}  // namespace mxq
