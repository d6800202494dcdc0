// How an X11 window's visual lays out a pixel in an image, and the conversion of the bitmap's
// 0xFFRRGGBB words to it. Plain C++: the X11 side reads a format from the server
// (x11/image.h), this side only computes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mxq {

struct PixelFormat {
  int depth = 24;         // the window's, as the server counts it
  int bitsPerPixel = 32;  // 16, 24 or 32
  int scanlinePad = 32;   // bits
  std::uint32_t redMask = 0xFF0000;
  std::uint32_t greenMask = 0xFF00;
  std::uint32_t blueMask = 0xFF;
  bool mostSignificantFirst = false;  // the server's image byte order

  // Whether this format can be made from the bitmap's words at all: true colour masks that fit
  // the pixel.
  bool Convertible() const;
  // Whether the bitmap's words are already pixels of this format, in this machine's byte order.
  bool TakesBitmapWords() const;
  // The bytes of one image row of that many pixels, padded.
  std::size_t RowBytes(int width) const;
};

// Converts bitmap words to pixels of one format, byte for byte as the server reads them.
class PixelConverter {
 public:
  explicit PixelConverter(const PixelFormat& format);

  // count words to count pixels at out (count * bitsPerPixel / 8 bytes).
  void Convert(const std::uint32_t* words, std::size_t count, std::uint8_t* out) const;

 private:
  std::uint32_t Pixel(std::uint32_t word) const {
    return red_[(word >> 16) & 0xFF] | green_[(word >> 8) & 0xFF] | blue_[word & 0xFF];
  }

  int bytesPerPixel_;
  bool mostSignificantFirst_;
  // Each channel's 8 bits, scaled to its mask's width and put in place.
  std::array<std::uint32_t, 256> red_{}, green_{}, blue_{};
};

}  // namespace mxq
