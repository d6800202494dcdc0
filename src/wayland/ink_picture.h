// A black picture with a little ink, at the cost of the ink: the surface shows a small black
// buffer, stretched over it by its viewport, and subsurfaces above it show the ink's boxes
// (core/ink_box.h), a buffer each that holds the ink of the tick there and black around it, laid
// one to one on the physical pixels at an integer scale. A subsurface moves with its box, shows
// nothing while its box is empty, and takes no input (the surface under it does).
//
// Only for a scene that wipes every tick (no trails): a box is drawn anew on black from what the
// ticks since it was last shown painted. Needs the subcompositor and the viewporter, and a
// viewport on the surface whose destination is the surface's size.
#pragma once

#include <array>
#include <vector>

#include "core/ink_box.h"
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
  // Over `surface`; the globals outlive it.
  InkPicture(const WaylandGlobals& globals, wl_surface* surface, const Settings& settings,
             RandomGenerator::SeedSource seeds);
  ~InkPicture() override;
  InkPicture(const InkPicture&) = delete;
  InkPicture& operator=(const InkPicture&) = delete;

  void Make(int width, int height, int scale, bool restart) override;
  void Release() override;
  const Raster& GetRaster() const override { return scene_.GetPicture(); }
  bool Tick() override;
  bool Show(wl_surface* surface) override;
  // Shown anew from the next tick on, which draws all the ink again.
  void Rescale(int scale) override;
  // The boxes shown cover more than a quarter of the picture: with a buffer or three for each,
  // and the black composited beneath them, they cost more than two whole frames would.
  bool Outgrown() const override { return outgrown_; }

  // The compositor's release of a buffer.
  void Released(wl_buffer* buffer);

 private:
  // A buffer for a box, in memory of its own.
  struct Slot {
    ShmMemory memory;
    wl_buffer* buffer = nullptr;
    int width = 0;
    int height = 0;
    bool held = false;  // by the compositor
  };
  // The subsurface that shows one box, made when a box first lies there.
  struct Layer {
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    std::array<Slot, 3> slots;
  };

  static Slot* FreeSlot(Layer& layer);
  // Gives the slot a buffer of width x height pixels, in memory no more than four times what
  // they need (made at twice). Throws Exception "Out of system resources" when it cannot be had.
  void Fit(Slot& slot, int width, int height);
  static void Empty(Slot& slot);
  // Shows the layer's new box in place of the one before (empty: nothing), drawn anew unless
  // it stays where it was, at the same scale, and no ink changed in it; whether it changed.
  bool ShowLayer(Layer& layer, const Rect& before, const Rect& box);

  const WaylandGlobals& globals_;
  wl_surface* parent_;
  MaskScene scene_;
  int scale_ = 1;
  ShmMemory blackMemory_;
  wl_buffer* black_ = nullptr;
  std::array<Layer, kInkBoxes> layers_;
  std::array<Rect, kInkBoxes> boxes_{};  // where each layer shows its box, physical pixels
  std::vector<Rect> shownInk_;           // where ink may be in what the compositor shows
  bool whole_ = true;                    // the black and every box to be shown whole
  bool drawn_ = false;                   // the record holds all the ink
  bool outgrown_ = false;
};

}  // namespace mxq
