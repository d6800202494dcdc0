// Pixel formats: what can be drawn in, and the pixel value of a colour.
#include "x11/pixel_format.h"

#include <bit>

namespace mxq {

namespace {

// The 8-bit value v at the given width: cut to fewer bits, or its bits repeated for more.
std::uint32_t Scaled(std::uint32_t v, int bits) {
  if (bits <= 8) return v >> (8 - bits);
  std::uint32_t out = 0;
  for (int filled = 0; filled < bits; filled += 8) out = (out << 8) | v;
  return out >> ((bits + 7) / 8 * 8 - bits);
}

std::uint32_t Channel(std::uint32_t v, std::uint32_t mask) {
  return mask == 0 ? 0 : (Scaled(v, std::popcount(mask)) << std::countr_zero(mask)) & mask;
}

// Below this a channel's 8 bits come out 0 in a mask of that many bits.
int BlackBelow(std::uint32_t mask) {
  const int bits = std::popcount(mask);
  return bits >= 8 ? 1 : 1 << (8 - bits);
}

// Whether the mask is one run of ones.
bool Contiguous(std::uint32_t mask) { return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1); }

}  // namespace

bool PixelFormat::Drawable() const {
  if (depth <= 0 || depth > 32) return false;
  const std::uint32_t fits = depth == 32 ? 0xFFFFFFFFu : (1u << depth) - 1;
  for (std::uint32_t mask : {redMask, greenMask, blueMask}) {
    if (!Contiguous(mask) || (mask & ~fits) != 0) return false;
  }
  return (redMask & greenMask) == 0 && (redMask & blueMask) == 0 && (greenMask & blueMask) == 0;
}

std::uint32_t PixelFormat::PixelOf(Colour colour) const {
  return Channel(colour & 0xFF, redMask) | Channel((colour >> 8) & 0xFF, greenMask) |
         Channel((colour >> 16) & 0xFF, blueMask);
}

InkMask::BlackBelow PixelFormat::Black() const {
  return {BlackBelow(redMask), BlackBelow(greenMask), BlackBelow(blueMask)};
}

}  // namespace mxq
