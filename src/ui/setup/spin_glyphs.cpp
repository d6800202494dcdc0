// The spin button's glyphs, written pixel by pixel from their description.
#include "ui/setup/spin_glyphs.h"

namespace mxq {

namespace {

constexpr int kWidth = 9;
constexpr int kHeight = 6;
constexpr int kRowBytes = 28;  // 27 bytes of pixels, padded to a multiple of 4
constexpr std::uint32_t kHeaderBytes = 14 + 40;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kGround{127, 127, 0};
constexpr Rgb kEdge{127, 254, 0};  // column 1; the transparent colour
constexpr Rgb kTriangle{0, 0, 0};

void PutLittleEndian(GlyphFile& file, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Row 1 is the top row, column 1 the left column. The triangle's rows 2 to 5, from the top,
// span columns 5, 4-6, 3-7, 2-8 pointing up, and the reverse pointing down.
Rgb PixelAt(bool up, int column, int row) {
  if (column == 1) return kEdge;
  if (row < 2 || row > 5) return kGround;
  const int step = up ? row - 2 : 5 - row;  // 0 at the tip
  return (column >= 5 - step && column <= 5 + step) ? kTriangle : kGround;
}

GlyphFile MakeGlyph(bool up) {
  GlyphFile file{};
  file[0] = 'B';
  file[1] = 'M';
  PutLittleEndian(file, 2, kGlyphFileSize, 4);
  PutLittleEndian(file, 10, kHeaderBytes, 4);
  PutLittleEndian(file, 14, 40, 4);
  PutLittleEndian(file, 18, kWidth, 4);
  PutLittleEndian(file, 22, kHeight, 4);
  PutLittleEndian(file, 26, 1, 2);   // planes
  PutLittleEndian(file, 28, 24, 2);  // bits per pixel
  PutLittleEndian(file, 34, kRowBytes * kHeight, 4);
  for (int row = 1; row <= kHeight; ++row) {
    const std::size_t start = kHeaderBytes + static_cast<std::size_t>(kHeight - row) * kRowBytes;  // bottom-up
    for (int column = 1; column <= kWidth; ++column) {
      const Rgb pixel = PixelAt(up, column, row);
      const std::size_t at = start + static_cast<std::size_t>(column - 1) * 3;
      file[at] = pixel.b;
      file[at + 1] = pixel.g;
      file[at + 2] = pixel.r;
    }
  }
  return file;
}

QImage Drawable(const GlyphFile& file) {
  QImage image =
      QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP").convertToFormat(QImage::Format_ARGB32);
  const QRgb transparent = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == transparent) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return image;
}

}  // namespace

GlyphFile UpGlyphFile() { return MakeGlyph(true); }
GlyphFile DownGlyphFile() { return MakeGlyph(false); }
QImage UpGlyph() { return Drawable(UpGlyphFile()); }
QImage DownGlyph() { return Drawable(DownGlyphFile()); }

}  // namespace mxq
