// The program's icon MAINICON: 32 x 32 pixels of 16 colours, the words "Select" and "me!" on two
// lines in bright yellow pixel lettering on a transparent ground.
#pragma once

#include <QImage>

namespace mxq {

inline constexpr int kMainIconSize = 32;

// Indexed, with the 16 colours of the standard palette, colour 0 transparent.
QImage MainIcon();

// The icon at size x size pixels, a whole multiple of its own: each pixel grown to a square
// block, no smoothing. The icon itself for any other size.
QImage ScaledMainIcon(int size);

}  // namespace mxq
