// The black pixel, the ink's box and its buffers.
#include "wayland/ink_picture.h"

#include <wayland-client.h>

#include <algorithm>

#include "core/errors.h"
#include "core/ink_box.h"

namespace mxq {

namespace {

// The box's grain in logical pixels: it moves in steps of this many and has as much room around
// the ink.
constexpr int kGrain = 32;

// A side of the black buffer for a picture side of that many pixels: the side over its greatest
// power of two, so that the compositor stretches it by a power of two. A compositor that
// stretches in binary fixed point (wlroots' pixman renderer, in 16.16) then does so exactly; a
// one-pixel buffer stretched by another factor misses the last row or column of pixels there.
int BlackSide(int pixels) {
  const int power = std::min(1 << 12, pixels & -pixels);
  return pixels / power;
}

const wl_buffer_listener kInkBuffer = {
    [](void* data, wl_buffer* buffer) { static_cast<InkPicture*>(data)->Released(buffer); }};
const wl_buffer_listener kBlackBuffer = {[](void*, wl_buffer*) {}};  // never drawn in again

}  // namespace

InkPicture::InkPicture(const WaylandGlobals& globals, wl_surface* surface, const Settings& settings,
                       RandomGenerator::SeedSource seeds)
    : shm_(globals.shm),
      ink_(wl_compositor_create_surface(globals.compositor)),
      subsurface_(wl_subcompositor_get_subsurface(globals.subcompositor, ink_, surface)),
      scene_(settings, std::move(seeds)) {
  wl_region* nowhere = wl_compositor_create_region(globals.compositor);
  wl_surface_set_input_region(ink_, nowhere);  // the pointer is the surface's beneath
  wl_region_destroy(nowhere);
}

InkPicture::~InkPicture() {
  Release();
  wl_subsurface_destroy(subsurface_);
  wl_surface_destroy(ink_);
}

void InkPicture::Make(int width, int height, int scale, bool restart) {
  Release();
  const int blackWide = BlackSide(width);
  const int blackHigh = BlackSide(height);
  if (!blackMemory_.Make(shm_, static_cast<std::size_t>(blackWide) * blackHigh * 4)) {
    throw Exception("Out of system resources");
  }
  std::fill(blackMemory_.Pixels().begin(), blackMemory_.Pixels().end(), PixelFromColour(kBlack));
  black_ = blackMemory_.MakeBuffer(blackWide, blackHigh, &kBlackBuffer, nullptr);
  if (restart) {
    scene_.Reset(width, height);
  } else {
    scene_.Make(width, height);
  }
  scale_ = scale;
  whole_ = true;
  drawn_ = true;  // the new picture's record: all of it white, and black if restarted
}

void InkPicture::Release() {
  scene_.Release();
  for (Slot& slot : slots_) Empty(slot);
  if (black_ != nullptr) wl_buffer_destroy(black_);
  black_ = nullptr;
  blackMemory_.Free();
  // The subsurface shows nothing until its next buffer.
  wl_surface_attach(ink_, nullptr, 0, 0);
  wl_surface_commit(ink_);
  box_ = {};
  shownInk_.clear();
}

void InkPicture::Empty(Slot& slot) {
  if (slot.buffer != nullptr) wl_buffer_destroy(slot.buffer);
  slot.buffer = nullptr;
  slot.memory.Free();
  slot.width = slot.height = 0;
  slot.held = false;
}

bool InkPicture::Tick() {
  if (FreeSlot() == nullptr) return false;  // every buffer is the compositor's for now
  scene_.Tick();
  drawn_ = true;
  return true;
}

void InkPicture::Rescale(int scale) {
  scale_ = scale;
  box_ = {};
  whole_ = true;
  drawn_ = false;
}

InkPicture::Slot* InkPicture::FreeSlot() {
  const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return !slot.held; });
  return free == slots_.end() ? nullptr : &*free;
}

void InkPicture::Fit(Slot& slot, int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (slot.memory.Bytes() < bytes || slot.memory.Bytes() > 4 * bytes) {
    Empty(slot);
    if (!slot.memory.Make(shm_, bytes)) throw Exception("Out of system resources");
  }
  if (slot.buffer != nullptr && (slot.width != width || slot.height != height)) {
    wl_buffer_destroy(slot.buffer);
    slot.buffer = nullptr;
  }
  if (slot.buffer == nullptr) {
    slot.buffer = slot.memory.MakeBuffer(width, height, &kInkBuffer, this);
    slot.width = width;
    slot.height = height;
  }
}

bool InkPicture::Show(wl_surface* surface) {
  InkMask& mask = scene_.GetPicture();
  if (!mask.HasPixels() || !drawn_) return false;
  Slot* slot = FreeSlot();
  if (slot == nullptr) return false;
  const Rect box = InkBox(mask.InkBounds(), box_, kGrain * scale_, mask.Bounds());
  const bool moved = whole_ || box != box_;
  if (moved) {
    // What the box leaves shows the black again: damaged, where a compositor repaints only that.
    wl_surface_attach(surface, black_, 0, 0);
    const Rect lit = whole_ || box_.Empty() ? mask.Bounds() : box_.United(box);
    wl_surface_damage(surface, lit.left / scale_, lit.top / scale_, (lit.right - lit.left + scale_ - 1) / scale_,
                      (lit.bottom - lit.top + scale_ - 1) / scale_);
  }
  if (!box.Empty()) {
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    Fit(*slot, width, height);
    DrawRecord(mask, box, slot->memory.Pixels().first(static_cast<std::size_t>(width) * height));
    if (moved) {
      wl_subsurface_set_position(subsurface_, box.left / scale_, box.top / scale_);
      wl_surface_set_buffer_scale(ink_, scale_);
      wl_surface_damage_buffer(ink_, 0, 0, width, height);
    } else {
      // Where ink was shown and where it is now: all that changed.
      RectSet<16, Joining::kTouching> changed;
      for (const Rect& area : shownInk_) changed.Add(area.Intersected(box));
      for (const Rect& area : mask.InkAreas()) changed.Add(area.Intersected(box));
      for (const Rect& area : changed.Rects()) {
        wl_surface_damage_buffer(ink_, area.left - box.left, area.top - box.top, area.right - area.left,
                                 area.bottom - area.top);
      }
    }
    wl_surface_attach(ink_, slot->buffer, 0, 0);
    slot->held = true;
    wl_surface_commit(ink_);  // shown with the surface's next commit
  }
  shownInk_.assign(mask.InkAreas().begin(), mask.InkAreas().end());
  mask.ClearPainted();
  box_ = box;
  whole_ = false;
  drawn_ = false;
  return true;
}

void InkPicture::Released(wl_buffer* buffer) {
  for (Slot& slot : slots_) {
    if (slot.buffer == buffer) slot.held = false;
  }
}

std::size_t InkPicture::Bytes() const {
  std::size_t bytes = blackMemory_.Bytes();
  for (const Slot& slot : slots_) bytes += slot.memory.Bytes();
  return bytes;
}

}  // namespace mxq
