// The spin button's two glyphs, made as 24-bit Windows bitmap files: 9 x 6 pixels, a black
// triangle on an olive ground, the first column in the colour that is drawn transparent.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>

namespace mxq {

inline constexpr std::size_t kGlyphFileSize = 222;
using GlyphFile = std::array<std::uint8_t, kGlyphFileSize>;

GlyphFile UpGlyphFile();
GlyphFile DownGlyphFile();

// The glyph as drawn: its bottom-left colour made transparent.
QImage UpGlyph();
QImage DownGlyph();

}  // namespace mxq
