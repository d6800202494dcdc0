// The frame pair: handing over, and catching up the stale areas.
#include "core/frame_pair.h"

#include <cstring>

namespace mxq {

// Alternates drawing between two pixel buffers by index. Hand marks the drawn frame held and adds
// its areas to the other frame's stale set; FreeToDraw later copies just those areas across and
// flips drawing_. Reset must come first, since GiveSecond and the row offsets rely on its size.
void FramePair::Reset(int width, int height, std::span<std::uint32_t> first) {
  frames_ = {};
  frames_[0].pixels = first;
  drawing_ = 0;
  width_ = width;
  height_ = height;
}

void FramePair::GiveSecond(std::span<std::uint32_t> second) {
  Frame& other = frames_[1 - drawing_];
  other.pixels = second;
  other.held = false;
  other.stale.Clear();
  other.stale.Add({0, 0, width_, height_});
}

std::size_t FramePair::Hand(std::span<const Rect> drawn) {
  for (const Rect& area : drawn) frames_[1 - drawing_].stale.Add(area);
  frames_[drawing_].held = true;
  return drawing_;
}

bool FramePair::FreeToDraw() {
  if (!frames_[drawing_].held) return true;
  Frame& next = frames_[1 - drawing_];
  if (next.held || next.pixels.empty()) return false;
  const Frame& newest = frames_[drawing_];
  for (const Rect& area : next.stale.Rects()) {
    for (int row = area.top; row < area.bottom; ++row) {
      // Rows lie width_ words apart without padding: at width 100, row 2 and left 5 give word 205.
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) + area.left;
      std::memcpy(next.pixels.data() + at, newest.pixels.data() + at,
                  static_cast<std::size_t>(area.right - area.left) * 4);
    }
  }
  next.stale.Clear();
  drawing_ = 1 - drawing_;
  return true;
}

}  // namespace mxq
