// Pixel formats: what can be shown, and the conversion.
#include "x11/pixel_format.h"

#include <bit>

namespace mxq {

namespace {

// The 8-bit value v at the given width: cut to fewer bits, or its bits repeated for more (so
// that 0xFF stays the full value).
std::uint32_t Scaled(std::uint32_t v, int bits) {
  if (bits <= 8) return v >> (8 - bits);
  std::uint32_t out = 0;
  for (int filled = 0; filled < bits; filled += 8) out = (out << 8) | v;
  return out >> ((bits + 7) / 8 * 8 - bits);
}

void FillChannel(std::array<std::uint32_t, 256>& table, std::uint32_t mask) {
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  for (std::uint32_t v = 0; v < 256; ++v) table[v] = bits == 0 ? 0 : (Scaled(v, bits) << shift) & mask;
}

// Whether the mask is one run of ones.
bool Contiguous(std::uint32_t mask) { return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1); }

}  // namespace

bool PixelFormat::Convertible() const {
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (scanlinePad % 8 != 0 || scanlinePad <= 0) return false;
  const std::uint32_t fits = bitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
  for (std::uint32_t mask : {redMask, greenMask, blueMask}) {
    if (!Contiguous(mask) || (mask & ~fits) != 0) return false;
  }
  return (redMask & greenMask) == 0 && (redMask & blueMask) == 0 && (greenMask & blueMask) == 0;
}

bool PixelFormat::TakesBitmapWords() const {
  return bitsPerPixel == 32 && redMask == 0xFF0000 && greenMask == 0xFF00 && blueMask == 0xFF &&
         mostSignificantFirst == (std::endian::native == std::endian::big);
}

std::size_t PixelFormat::RowBytes(int width) const {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
  const auto pad = static_cast<std::size_t>(scanlinePad);
  return (bits + pad - 1) / pad * pad / 8;
}

PixelConverter::PixelConverter(const PixelFormat& format)
    : bytesPerPixel_(format.bitsPerPixel / 8), mostSignificantFirst_(format.mostSignificantFirst) {
  FillChannel(red_, format.redMask);
  FillChannel(green_, format.greenMask);
  FillChannel(blue_, format.blueMask);
}

void PixelConverter::Convert(const std::uint32_t* words, std::size_t count, std::uint8_t* out) const {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = Pixel(words[i]);
    for (int byte = 0; byte < bytesPerPixel_; ++byte) {
      const int shift = mostSignificantFirst_ ? 8 * (bytesPerPixel_ - 1 - byte) : 8 * byte;
      *out++ = static_cast<std::uint8_t>(pixel >> shift);
    }
  }
}

}  // namespace mxq
