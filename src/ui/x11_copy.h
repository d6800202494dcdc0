// Copies areas of the saver's bitmap straight onto its X11 window through a shared-memory
// segment: no paint event, no backing store, no round trip per frame. Where X11 or its MIT-SHM
// extension is not there, Create gives nothing and the window paints through Qt instead.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <span>

#include "core/bitmap.h"

namespace mxq {

class X11Copy {
 public:
  // For a bitmap of width x height pixels shown at the top-left corner of the window.
  static std::unique_ptr<X11Copy> Create(const QWidget& window, int width, int height);
  ~X11Copy();
  X11Copy(const X11Copy&) = delete;
  X11Copy& operator=(const X11Copy&) = delete;

  // Puts the areas of the bitmap onto the window, pixel for pixel.
  void Copy(const Bitmap& bitmap, std::span<const Rect> areas);

 private:
  struct Connection;
  explicit X11Copy(std::unique_ptr<Connection> connection);

  std::unique_ptr<Connection> connection_;
};

}  // namespace mxq
