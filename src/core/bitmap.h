// The bitmap: a raster that keeps every pixel's colour, for a display that takes whole pixels
// (a Wayland buffer, an image file).
//
// Pixels are stored as 0xFFRRGGBB words, the form a 24-bit display (and Qt's RGB32 image) shows
// without conversion.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/raster.h"
#include "core/rect.h"

namespace mxq {

constexpr std::uint32_t PixelFromColour(Colour c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Colour ColourFromPixel(std::uint32_t p) { return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu); }

// A rectangle of pixels, with what has been drawn on it tracked so that a wipe and a copy to the
// screen touch only that.
class Bitmap final : public Raster {
 public:
  // How many rectangles the record of changed areas holds before it merges them: as many as a
  // tick draws lines, so that what is shown of a tick is no coarser than its strokes.
  static constexpr std::size_t kChangedRects = 256;

  Bitmap() = default;

  // Gives the bitmap this many pixels, all white. Throws Exception "Out of system resources"
  // when they cannot be had; the bitmap then has none.
  void SetSize(int width, int height);
  // The same in memory that the caller owns, width * height words laid out row by row (a
  // buffer the compositor reads), which must outlive the bitmap's use of it.
  void SetSize(int width, int height, std::span<std::uint32_t> memory);
  // Draws from now on in other memory of the caller's, of the same size, which the caller has
  // made hold the same picture; the records of drawn and changed areas stay as they are. False,
  // and nothing changes, when the memory is not the size of the bitmap's.
  bool SwitchMemory(std::span<std::uint32_t> memory);

  // Row-major, Width() words a row.
  const std::uint32_t* Data() const { return pixels_.data(); }

  // Where the pixels changed since the last ClearChanged, in a few rectangles.
  std::span<const Rect> Changed() const { return changed_.Rects(); }
  void ClearChanged() { changed_.Clear(); }
  // Counts the whole bitmap as changed, as when the screen must be refreshed whole.
  void MarkAllChanged();

 private:
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * Width(); }
  // Takes the pixels (width * height words of them, or none) and fills them white.
  void Adopt(int width, int height, std::span<std::uint32_t> pixels);

  Colour Read(int x, int y) const override;
  void Paint(const Rect& area, Colour colour) override;
  void Stroked(const Rect& area, Colour colour) override;

  std::vector<std::uint32_t> own_;   // the pixels, unless the caller gave memory
  std::span<std::uint32_t> pixels_;  // own_, or the caller's memory
  // Covers every pixel changed since the last ClearChanged.
  RectSet<kChangedRects, Joining::kTouching> changed_;  // a compositor's damage
};

}  // namespace mxq
