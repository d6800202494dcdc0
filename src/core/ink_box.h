// The ink of a tick in pictures of its own that cover only where ink is, for a display that shows
// the black by other means (a compositor that stretches a small black buffer over the screen) and
// lays small buffers with the ink over it: a few boxes, one around each group of ink. A box
// keeps still while its group stays in it, so that it is not made anew every tick, and shrinks
// once the ink has left most of it.
//
// The record replayed on black gives the picture where every pixel that is not black was painted
// since the record began: where every tick wipes (no trails), the record of the ticks since the
// boxes were last drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/ink_mask.h"
#include "core/rect.h"

namespace mxq {

// The most boxes the ink lies in.
inline constexpr std::size_t kInkBoxes = 8;

// The boxes to hold the ink areas next, in place of the current ones (an empty box holds
// nothing). The areas are gathered in at most kInkBoxes groups, areas at most twice `grain`
// pixels apart together. A group keeps a current box that holds it, while that box is at most
// four times the size of a new one; else it takes a box of its own, the group grown by `grain`
// pixels on each side with edges on multiples of `grain`, within `bounds`. A box no group keeps
// or takes is empty. Every area lies whole in a box.
void InkBoxes(std::span<const Rect> ink, std::span<Rect, kInkBoxes> boxes, int grain, const Rect& bounds);

// The pixels of `box` (within the mask's bounds; box-wide rows of 0xFFRRGGBB words) black, and
// the mask's record replayed on them.
void DrawRecord(const InkMask& mask, const Rect& box, std::span<std::uint32_t> pixels);

}  // namespace mxq
