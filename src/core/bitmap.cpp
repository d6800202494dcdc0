// The bitmap's pixels.
#include "core/bitmap.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/errors.h"

namespace mxq {

// Sizes the bitmap and writes its pixels. Both SetSize forms and SwitchMemory aim pixels_ at own_
// or the caller's memory, and all other code works through that view. Raster draws through Paint,
// then reports the area to Stroked, which feeds the changed record.
void Bitmap::SetSize(int width, int height) {
  // Drops the view before own_ is freed, so a failed resize leaves an empty bitmap, not a dangling
  // span.
  Adopt(0, 0, {});
  own_.clear();
  own_.shrink_to_fit();
  if (width <= 0 || height <= 0) return;
  try {
    own_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    throw Exception("Out of system resources");
  } catch (const std::length_error&) {
    throw Exception("Out of system resources");
  }
  Adopt(width, height, own_);
}

void Bitmap::SetSize(int width, int height, std::span<std::uint32_t> memory) {
  own_.clear();
  own_.shrink_to_fit();
  const bool fits =
      width > 0 && height > 0 && memory.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!fits) {
    Adopt(0, 0, {});
    return;
  }
  Adopt(width, height, memory.first(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
}

bool Bitmap::SwitchMemory(std::span<std::uint32_t> memory) {
  // An empty bitmap refuses even empty memory.
  if (pixels_.empty() || memory.size() != pixels_.size()) return false;
  pixels_ = memory;
  return true;
}

void Bitmap::Adopt(int width, int height, std::span<std::uint32_t> pixels) {
  pixels_ = pixels;
  std::fill(pixels_.begin(), pixels_.end(), PixelFromColour(kWhite));
  // Must precede Add below, since Bounds() follows the size set here.
  Resized(pixels_.empty() ? 0 : width, pixels_.empty() ? 0 : height);
  changed_.Clear();
  changed_.Add(Bounds());
}

void Bitmap::MarkAllChanged() {
  changed_.Clear();
  changed_.Add(Bounds());
}

Colour Bitmap::Read(int x, int y) const { return ColourFromPixel(pixels_[static_cast<std::size_t>(y) * Width() + x]); }

void Bitmap::Paint(const Rect& area, Colour colour) {
  // Red and blue trade places: 0x010203 becomes 0xFF030201.
  const std::uint32_t pixel = PixelFromColour(colour);
  for (int y = area.top; y < area.bottom; ++y) std::fill(Row(y) + area.left, Row(y) + area.right, pixel);
}

// Black strokes count as changed too, though the base class adds no ink for them.
void Bitmap::Stroked(const Rect& area, Colour colour) {
  changed_.Add(area);
  Raster::Stroked(area, colour);
}

}  // namespace mxq
