// What a window's frame offers, declared in the hints that X11 window managers read.
#pragma once

#include <QWidget>

namespace mxq {

// Declares in the window's Motif hints that it can only be moved and closed, with a border, a
// title and a window menu: no resize, minimise or maximise. Nothing where the window is not on
// X11. Qt's own hints for a fixed-size dialog still offer resizing.
void OfferOnlyMoveAndClose(const QWidget& window);

}  // namespace mxq
