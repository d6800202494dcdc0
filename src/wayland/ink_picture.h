// A black picture with a little ink, at the cost of the ink: the surface shows one black pixel,
// stretched over it by its viewport, and a subsurface above it shows the ink's box
// (core/ink_box.h), a buffer that holds the ink of the tick and black around it, laid one to one
// on the physical pixels at an integer scale. The subsurface moves with the box and takes no
// input (the surface under it does).
//
// Only for a scene that wipes every tick (no trails): the box is drawn anew on black from what
// the ticks since it was last shown painted. Needs the subcompositor and the viewporter, and a
// viewport on the surface whose destination is the surface's size.
#pragma once

#include <array>
#include <vector>

#include "core/random.h"
#include "core/rect.h"
#include "core/scene.h"
#include "core/settings.h"
#include "wayland/connection.h"
#include "wayland/output_picture.h"
#include "wayland/shm_memory.h"

struct wl_buffer;
struct wl_subsurface;
struct wl_surface;

namespace mxq {

class InkPicture final : public OutputPicture {
 public:
  // The subsurface of `surface`, made at once.
  InkPicture(const WaylandGlobals& globals, wl_surface* surface, const Settings& settings,
             RandomGenerator::SeedSource seeds);
  ~InkPicture() override;
  InkPicture(const InkPicture&) = delete;
  InkPicture& operator=(const InkPicture&) = delete;

  void Make(int width, int height, int scale, bool restart) override;
  void Release() override;
  bool HasPixels() const override { return scene_.GetPicture().HasPixels(); }
  int Width() const override { return scene_.GetPicture().Width(); }
  int Height() const override { return scene_.GetPicture().Height(); }
  bool Tick() override;
  bool Show(wl_surface* surface) override;
  // Shown anew from the next tick on, which draws all the ink again.
  void Rescale(int scale) override;

  // The compositor's release of a buffer.
  void Released(wl_buffer* buffer);
  // The shared memory it holds now, in bytes.
  std::size_t Bytes() const;

 private:
  // A buffer for the box, in memory of its own.
  struct Slot {
    ShmMemory memory;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    bool held = false;  // by the compositor
  };

  Slot* FreeSlot();
  // Gives the slot a buffer of width x height pixels, in memory no more than four times what
  // they need. Throws Exception "Out of system resources" when it cannot be had.
  void Fit(Slot& slot, int width, int height);
  static void Empty(Slot& slot);

  wl_shm* shm_;
  wl_surface* ink_;  // the subsurface's
  wl_subsurface* subsurface_;
  MaskScene scene_;
  int scale_ = 1;
  ShmMemory blackMemory_;
  wl_buffer* black_ = nullptr;  // one black pixel
  std::array<Slot, 3> slots_;
  Rect box_;                    // where the ink's buffer lies, physical pixels; empty: none yet
  std::vector<Rect> shownInk_;  // where ink may be in what the compositor shows
  bool whole_ = true;           // the black and the box to be shown whole
  bool drawn_ = false;          // the record holds all the ink
};

}  // namespace mxq
