// What the swarm draws on: a rectangle of pixels (a Raster) and its canvas, with the pen's lines,
// the brush's fills and pixel reads. The canvas decides which pixels a line or a fill paints and
// hands them to the raster as areas of one colour (a row or a column of a line, a fill's
// rectangle); the raster keeps what it needs of them:
//   Bitmap    every pixel's colour, for a display that takes whole pixels (core/bitmap.h)
//   InkMask   only whether each pixel is black, and what each tick painted, for a display server
//             that keeps the pixels itself and draws those areas (core/ink_mask.h)
//
// Colours are 0x00BBGGRR: red in the lowest byte.
#pragma once

#include <cstdint>
#include <span>

#include "core/rect.h"

namespace mxq {

using Colour = std::uint32_t;

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
// What a read outside the raster gives.
inline constexpr Colour kInvalidColour = 0xFFFFFFFF;

class Raster;

// Pen and brush state, and the drawing operations on one raster.
class Canvas {
 public:
  explicit Canvas(Raster& raster) : raster_(raster) {}

  void SetPenColor(Colour colour) { penColour_ = colour; }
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
  // diameter, which covers (x, y). Clipped to the raster at the cost of what it paints.
  void LineTo(int x, int y);

  // The pixel's colour as the raster keeps it; kInvalidColour outside the raster.
  Colour Pixels(int x, int y) const;

  // Fills the rectangle, clipped to the raster, with the brush colour.
  void FillRect(const Rect& rect);

 private:
  void ThinLine(int x0, int y0, int x1, int y1);
  void WideLine(int x0, int y0, int x1, int y1);

  Raster& raster_;
  Colour penColour_ = kBlack;
  int penWidth_ = 1;
  Colour brushColour_ = kWhite;
  int penX_ = 0;
  int penY_ = 0;
};

// A rectangle of pixels, with where ink (anything not black) may lie tracked, so that a wipe
// touches only that. Without pixels (a width or height of 0) every operation does nothing.
class Raster {
 public:
  // How many rectangles the record of ink holds before it merges them.
  static constexpr std::size_t kInkRects = 256;

  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }
  bool HasPixels() const { return width_ > 0 && height_ > 0; }

  Canvas& GetCanvas() { return canvas_; }

  // Together hold every pixel that may be other than black.
  std::span<const Rect> InkAreas() const { return ink_.Rects(); }

  // Fills the rectangle, clipped to the raster, with the colour. A black fill of an area that
  // holds all the ink wipes only the ink.
  void Fill(const Rect& rect, Colour colour);

 protected:
  Raster() = default;
  ~Raster() = default;

  // A new size, every pixel white (the derived raster has made them so), all of it ink.
  void Resized(int width, int height);
  // Whether a pixel of that colour is black here: the display's black.
  virtual bool ShowsBlack(Colour colour) const { return colour == kBlack; }
  // The colour at (x, y), inside the raster.
  virtual Colour Read(int x, int y) const = 0;
  // Paints the area, inside the raster and not empty, in the colour.
  virtual void Paint(const Rect& area, Colour colour) = 0;
  // After a line or a fill: the area that holds everything it painted, and its colour.
  virtual void Stroked(const Rect& area, Colour colour);

 private:
  friend class Canvas;  // paints, reads and strokes

  int width_ = 0;
  int height_ = 0;
  // Covers every pixel that may be other than black.
  RectSet<kInkRects> ink_;
  Canvas canvas_{*this};
};

}  // namespace mxq
