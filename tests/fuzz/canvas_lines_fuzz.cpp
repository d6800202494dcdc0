// The canvas's lines with any int end points and pen width, on small bitmaps, against the
// definition of the line decided pixel by pixel.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "core/bitmap.h"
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

  const int penWidth = canvas.PenWidth();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool painted = canvas.Pixels(x, y) == mxq::kWhite;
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
