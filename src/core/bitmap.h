// The off-screen bitmap and its canvas: pen lines, pixel reads and brush fills.
//
// Pixels are stored as 0xFFRRGGBB words, the form a 24-bit X visual (and Qt's RGB32 image)
// shows without conversion. At the interface colours are 0x00BBGGRR: red in the lowest byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/rect.h"

namespace mxq {

using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
// What a read outside the bitmap gives.
inline constexpr Colour kInvalidColour = 0xFFFFFFFF;

constexpr std::uint32_t PixelFromColour(Colour c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr Colour ColourFromPixel(std::uint32_t p) { return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu); }

class Bitmap;

// Pen and brush state, and the drawing operations on one bitmap.
class Canvas {
 public:
  explicit Canvas(Bitmap& bitmap) : bitmap_(bitmap) {}

  void SetPenColor(Colour colour) { penPixel_ = PixelFromColour(colour); }
  // A negative width keeps the previous one; 0 and 1 give the thinnest line.
  void SetPenWidth(int width) {
    if (width >= 0) penWidth_ = width;
  }
  int PenWidth() const { return penWidth_; }
  void SetBrushColor(Colour colour) { brushColour_ = colour; }

  void MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
  }
  // A line from the pen position to (x, y), which becomes the pen position. A thin pen leaves
  // (x, y) itself unpainted; a wider pen paints a line with round ends of its width as
  // diameter, which covers (x, y). Clipped to the bitmap at the cost of what it paints.
  void LineTo(int x, int y);

  // The pixel's colour; kInvalidColour outside the bitmap.
  Colour Pixels(int x, int y) const;

  // Fills the rectangle, clipped to the bitmap, with the brush colour.
  void FillRect(const Rect& rect);

 private:
  void ThinLine(int x0, int y0, int x1, int y1);
  void WideLine(int x0, int y0, int x1, int y1);

  Bitmap& bitmap_;
  std::uint32_t penPixel_ = PixelFromColour(kBlack);
  int penWidth_ = 1;
  Colour brushColour_ = kWhite;
  int penX_ = 0;
  int penY_ = 0;
};

// A rectangle of pixels, with what has been drawn on it tracked so that a wipe and a copy to the
// screen touch only that. Without pixels (a width or height of 0) every operation does nothing.
class Bitmap {
 public:
  // How many rectangles each record of drawn areas holds before it merges them.
  static constexpr std::size_t kInkRects = 256;
  static constexpr std::size_t kChangedRects = 32;

  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // Gives the bitmap this many pixels, all white. Throws Exception "Out of system resources"
  // when they cannot be had; the bitmap then has none.
  void SetSize(int width, int height);
  // The same in memory that the caller owns, width * height words laid out row by row (the
  // screen's shared image, say), which must outlive the bitmap's use of it.
  void SetSize(int width, int height, std::span<std::uint32_t> memory);
  // Draws from now on in other memory of the caller's, of the same size, which the caller has
  // made hold the same picture; the records of drawn and changed areas stay as they are. False,
  // and nothing changes, when the memory is not the size of the bitmap's.
  bool SwitchMemory(std::span<std::uint32_t> memory);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  bool HasPixels() const { return !pixels_.empty(); }
  // Row-major, Width() words a row.
  const std::uint32_t* Data() const { return pixels_.data(); }

  Canvas& GetCanvas() { return canvas_; }

  // Where the pixels changed since the last ClearChanged, in a few rectangles.
  std::span<const Rect> Changed() const { return changed_.Rects(); }
  void ClearChanged() { changed_.Clear(); }
  // Counts the whole bitmap as changed, as when the screen must be refreshed whole.
  void MarkAllChanged();

  // Fills the rectangle, clipped to the bitmap, with the pixel (0xFFRRGGBB). A black fill of an
  // area that holds all that was drawn wipes only what was drawn.
  void Fill(const Rect& rect, std::uint32_t pixel);

 private:
  friend class Canvas;  // the pen's lines write rows and record what they painted

  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  // Takes the pixels (width * height words of them, or none), fills them white and records
  // them all as drawn.
  void Adopt(int width, int height, std::span<std::uint32_t> pixels);
  // Records a painted area; black paint adds no ink.
  void Painted(const Rect& area, bool black);

  std::vector<std::uint32_t> own_;   // the pixels, unless the caller gave memory
  std::span<std::uint32_t> pixels_;  // own_, or the caller's memory
  int width_ = 0;
  int height_ = 0;
  // Covers every pixel that may be other than black.
  RectSet<kInkRects> ink_;
  // Covers every pixel changed since the last ClearChanged.
  RectSet<kChangedRects> changed_;
  Canvas canvas_{*this};
};

}  // namespace mxq
