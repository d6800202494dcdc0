// The canvas's lines with any int end points and pen width, on small bitmaps, against the
// definition of the line decided pixel by pixel; and the same line on an ink mask, whose bits and
// recorded areas (what the X server is sent) must be exactly the bitmap's pixels.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/bitmap.h"
#include "core/ink_mask.h"
#include "line_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int width = input.ConsumeIntegralInRange(1, 24);
  const int height = input.ConsumeIntegralInRange(1, 16);
  const int pen = input.ConsumeIntegral<int>();
  // Near coordinates as often as far ones: a byte says which.
  const auto coordinate = [&] {
    return input.ConsumeBool() ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange(-40, 40);
  };
  const int x0 = coordinate(), y0 = coordinate(), x1 = coordinate(), y1 = coordinate();

  mxq::Bitmap bitmap;
  bitmap.SetSize(width, height);
  mxq::Canvas& canvas = bitmap.GetCanvas();
  canvas.SetBrushColor(mxq::kBlack);
  canvas.FillRect(bitmap.Bounds());
  canvas.SetPenColor(mxq::kWhite);
  canvas.SetPenWidth(pen);  // a negative width keeps the thin pen
  canvas.MoveTo(x0, y0);
  canvas.LineTo(x1, y1);

  mxq::InkMask mask;
  mask.SetSize(width, height);
  mxq::Canvas& maskCanvas = mask.GetCanvas();
  maskCanvas.SetBrushColor(mxq::kBlack);
  maskCanvas.FillRect(mask.Bounds());
  mask.ClearPainted();
  maskCanvas.SetPenColor(mxq::kWhite);
  maskCanvas.SetPenWidth(pen);
  maskCanvas.MoveTo(x0, y0);
  maskCanvas.LineTo(x1, y1);
  std::vector<bool> sent(static_cast<std::size_t>(width * height), false);
  mask.ForEachPaint([&](const mxq::InkMask::Painting& painting) {
    for (const mxq::Rect& area : painting.areas) {
      if (area.Empty() || !mask.Bounds().Contains(area)) std::abort();
      for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) sent[static_cast<std::size_t>(y * width + x)] = true;
      }
    }
  });

  const int penWidth = canvas.PenWidth();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool painted = canvas.Pixels(x, y) == mxq::kWhite;
      if (painted != (maskCanvas.Pixels(x, y) == mxq::kWhite) ||
          painted != sent[static_cast<std::size_t>(y * width + x)])
        std::abort();
      if (penWidth <= 1) {
        if (painted != mxq::testing::ThinLinePaints(x0, y0, x1, y1, x, y)) std::abort();
        continue;
      }
      const mxq::testing::Verdict verdict = mxq::testing::WideLinePaints(x0, y0, x1, y1, penWidth, x, y);
      if (verdict != mxq::testing::Verdict::kBorderline && painted != (verdict == mxq::testing::Verdict::kPainted)) {
        std::abort();
      }
    }
  }
  return 0;
}
