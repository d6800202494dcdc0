// A picture in whole frames.
#include "wayland/frames_picture.h"

#include <wayland-client.h>

namespace mxq {

void FramesPicture::Make(int width, int height, int /*scale*/, bool restart) {
  Release();
  frames_.Make(shm_, width, height);
  if (restart) {
    scene_.Reset(width, height, frames_.Drawing());
  } else {
    scene_.Make(width, height, frames_.Drawing());
  }
}

void FramesPicture::Release() {
  scene_.Release();  // before the memory it draws in goes
  frames_.Free();
}

bool FramesPicture::Tick() {
  if (!frames_.FreeToDraw()) return false;  // both are the compositor's for now
  scene_.GetPicture().SwitchMemory(frames_.Drawing());
  scene_.Tick();
  return true;
}

bool FramesPicture::Show(wl_surface* surface) {
  Bitmap& bitmap = scene_.GetPicture();
  if (bitmap.Changed().empty() || frames_.DrawingHeld()) return false;
  wl_surface_attach(surface, frames_.Hand(bitmap.Changed()), 0, 0);
  for (const Rect& area : bitmap.Changed()) {
    wl_surface_damage_buffer(surface, area.left, area.top, area.right - area.left, area.bottom - area.top);
  }
  bitmap.ClearChanged();
  // The next tick draws in a free frame: this one again if the compositor has let it go by then.
  return true;
}

}  // namespace mxq
