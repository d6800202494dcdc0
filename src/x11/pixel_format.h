// How an X11 window's visual makes a pixel value of a colour, and which colours it shows as
// black. Plain C++: the X11 side reads a format from the server (x11/window_format.h), this side
// only computes.
#pragma once

#include <cstdint>

#include "core/ink_mask.h"
#include "core/raster.h"

namespace mxq {

struct PixelFormat {
  int depth = 24;  // the window's, as the server counts it
  std::uint32_t redMask = 0xFF0000;
  std::uint32_t greenMask = 0xFF00;
  std::uint32_t blueMask = 0xFF;

  // Whether the saver can draw in it at all: true colour masks, each one run of ones, apart, and
  // within the depth.
  bool Drawable() const;
  // The pixel value of the colour: each channel's 8 bits cut to its mask's width, or repeated to
  // fill a wider one (so that 0xFF stays the full value), and put in place.
  std::uint32_t PixelOf(Colour colour) const;
  // The colours whose pixel value is 0, black, for the ink mask's bits.
  InkMask::BlackBelow Black() const;
};

}  // namespace mxq
