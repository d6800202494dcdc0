// The black buffer, the ink's boxes and their buffers.
#include "wayland/ink_picture.h"

#include <wayland-client.h>

#include <algorithm>

#include "core/errors.h"

namespace mxq {

namespace {

// The boxes' grain in logical pixels: they move in steps of this many and have as much room
// around their ink.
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
    : globals_(globals), parent_(surface), scene_(settings, std::move(seeds)) {}

InkPicture::~InkPicture() {
  Release();
  for (Layer& layer : layers_) {
    if (layer.subsurface != nullptr) wl_subsurface_destroy(layer.subsurface);
    if (layer.surface != nullptr) wl_surface_destroy(layer.surface);
  }
}

void InkPicture::Make(int width, int height, int scale, bool restart) {
  Release();
  const int blackWide = BlackSide(width);
  const int blackHigh = BlackSide(height);
  if (!blackMemory_.Make(globals_.shm, static_cast<std::size_t>(blackWide) * blackHigh * 4)) {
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
  for (std::size_t b = 0; b < kInkBoxes; ++b) {
    for (Slot& slot : layers_[b].slots) Empty(slot);
    if (!boxes_[b].Empty()) {  // shows nothing until its next buffer
      wl_surface_attach(layers_[b].surface, nullptr, 0, 0);
      wl_surface_commit(layers_[b].surface);
    }
    boxes_[b] = {};
  }
  if (black_ != nullptr) wl_buffer_destroy(black_);
  black_ = nullptr;
  blackMemory_.Free();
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
  // Every box is drawn anew after the tick, unless the compositor holds all of its buffers.
  for (std::size_t b = 0; b < kInkBoxes; ++b) {
    if (!boxes_[b].Empty() && FreeSlot(layers_[b]) == nullptr) return false;
  }
  scene_.Tick();
  drawn_ = true;
  return true;
}

void InkPicture::Rescale(int scale) {
  scale_ = scale;
  whole_ = true;
  drawn_ = false;
}

InkPicture::Slot* InkPicture::FreeSlot(Layer& layer) {
  const auto free = std::find_if(layer.slots.begin(), layer.slots.end(), [](const Slot& slot) { return !slot.held; });
  return free == layer.slots.end() ? nullptr : &*free;
}

void InkPicture::Fit(Slot& slot, int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (slot.memory.Bytes() < bytes || slot.memory.Bytes() > 4 * bytes) {
    // Made with room for the box to grow to twice its size: memory made anew costs the
    // compositor its mapping and the first touch of every page.
    Empty(slot);
    if (!slot.memory.Make(globals_.shm, 2 * bytes)) throw Exception("Out of system resources");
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
  std::array<Rect, kInkBoxes> boxes = boxes_;
  if (whole_) boxes = {};  // placed anew, at the scale now
  InkBoxes(mask.InkAreas(), boxes, kGrain * scale_, mask.Bounds());
  for (std::size_t b = 0; b < kInkBoxes; ++b) {
    if (!boxes[b].Empty() && FreeSlot(layers_[b]) == nullptr) return false;
  }
  // Where a box was or comes, the black beneath shows or is hidden: damaged, where a compositor
  // repaints only that.
  const auto damage = [&](const Rect& area) {
    wl_surface_damage(surface, area.left / scale_, area.top / scale_, (area.right - area.left + scale_ - 1) / scale_,
                      (area.bottom - area.top + scale_ - 1) / scale_);
  };
  const bool moved = whole_ || boxes != boxes_;
  if (moved) wl_surface_attach(surface, black_, 0, 0);
  if (whole_) damage(mask.Bounds());
  for (std::size_t b = 0; b < kInkBoxes; ++b) {
    if (boxes[b] == boxes_[b] && !whole_) continue;
    damage(boxes_[b]);
    damage(boxes[b]);
  }
  bool shown = moved;
  for (std::size_t b = 0; b < kInkBoxes; ++b) shown |= ShowLayer(layers_[b], boxes_[b], boxes[b]);
  shownInk_.assign(mask.InkAreas().begin(), mask.InkAreas().end());
  mask.ClearPainted();
  std::int64_t covered = 0;
  for (const Rect& box : boxes) covered += box.Area();
  outgrown_ = covered * 4 > mask.Bounds().Area();
  boxes_ = boxes;
  whole_ = false;
  drawn_ = false;
  // Nothing changed (no ink, and none before): no commit, for a compositor draws no frame
  // without damage, and its frame callback would never come.
  return shown;
}

bool InkPicture::ShowLayer(Layer& layer, const Rect& before, const Rect& box) {
  if (box.Empty()) {
    if (before.Empty()) return false;
    wl_surface_attach(layer.surface, nullptr, 0, 0);  // hidden; its memory goes
    wl_surface_commit(layer.surface);
    for (Slot& slot : layer.slots) Empty(slot);
    return true;
  }
  // Where ink was shown and where it is now: all that changed in the box.
  RectSet<16, Joining::kTouching> changed;
  const bool anew = whole_ || box != before;
  if (!anew) {
    for (const Rect& area : shownInk_) changed.Add(area.Intersected(box));
    for (const Rect& area : scene_.GetPicture().InkAreas()) changed.Add(area.Intersected(box));
    if (changed.Empty()) return false;  // its buffer shows the picture there still
  }
  if (layer.surface == nullptr) {
    layer.surface = wl_compositor_create_surface(globals_.compositor);
    layer.subsurface = wl_subcompositor_get_subsurface(globals_.subcompositor, layer.surface, parent_);
    wl_region* nowhere = wl_compositor_create_region(globals_.compositor);
    wl_surface_set_input_region(layer.surface, nowhere);  // the pointer is the surface's beneath
    wl_region_destroy(nowhere);
  }
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  Slot& slot = *FreeSlot(layer);
  Fit(slot, width, height);
  DrawRecord(scene_.GetPicture(), box, slot.memory.Pixels().first(static_cast<std::size_t>(width) * height));
  if (anew) {
    wl_subsurface_set_position(layer.subsurface, box.left / scale_, box.top / scale_);
    wl_surface_set_buffer_scale(layer.surface, scale_);
    wl_surface_damage_buffer(layer.surface, 0, 0, width, height);
  }
  for (const Rect& area : changed.Rects()) {
    wl_surface_damage_buffer(layer.surface, area.left - box.left, area.top - box.top, area.right - area.left,
                             area.bottom - area.top);
  }
  wl_surface_attach(layer.surface, slot.buffer, 0, 0);
  slot.held = true;
  wl_surface_commit(layer.surface);  // shown with the surface's next commit
  return true;
}

void InkPicture::Released(wl_buffer* buffer) {
  for (Layer& layer : layers_) {
    for (Slot& slot : layer.slots) {
      if (slot.buffer == buffer) slot.held = false;
    }
  }
}

}  // namespace mxq
