// The ink's box, and the record replayed in it.
#include "core/ink_box.h"

#include <algorithm>

#include "core/bitmap.h"

namespace mxq {

namespace {

int Down(int value, int grain) { return value >= 0 ? value / grain * grain : -((-value + grain - 1) / grain * grain); }
int Up(int value, int grain) { return -Down(-value, grain); }

}  // namespace

Rect InkBox(const Rect& ink, const Rect& current, int grain, const Rect& bounds) {
  if (ink.Empty()) return current;
  const Rect made = Rect{Down(ink.left - grain, grain), Down(ink.top - grain, grain), Up(ink.right + grain, grain),
                         Up(ink.bottom + grain, grain)}
                        .Intersected(bounds);
  if (!current.Empty() && current.Contains(ink) && current.Area() <= 4 * made.Area()) return current;
  return made;
}

void DrawRecord(const InkMask& mask, const Rect& box, std::span<std::uint32_t> pixels) {
  const int width = box.right - box.left;
  std::fill(pixels.begin(), pixels.end(), PixelFromColour(kBlack));
  mask.ForEachPaint([&](const InkMask::Painting& painting) {
    const std::uint32_t pixel = PixelFromColour(painting.colour);
    for (const Rect& area : painting.areas) {
      const Rect part = area.Intersected(box);
      if (part.Empty()) continue;
      for (int y = part.top; y < part.bottom; ++y) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y - box.top) * width;
        std::fill(row + (part.left - box.left), row + (part.right - box.left), pixel);
      }
    }
  });
}

}  // namespace mxq
