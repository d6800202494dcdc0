// Two frames that each hold a whole picture, for a compositor that shows one while the saver
// draws in the other: which frame is free to draw in, and what must be brought up to date first.
// The picture exists twice and is never copied whole: before the saver draws in a frame, only the
// areas drawn since that frame was last drawn in are copied from the other. Plain memory, no
// display: the host says where the frames' pixels are and when the compositor lets one go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/rect.h"

namespace mxq {

class FramePair {
 public:
  // Two frames of width x height words each, in the memory given (which outlives their use);
  // neither held, the first to draw in, the second wholly stale.
  void Reset(int width, int height, std::span<std::uint32_t> first, std::span<std::uint32_t> second);

  // The frame to draw in now: 0 or 1, and its pixels.
  std::size_t Drawing() const { return drawing_; }
  std::span<std::uint32_t> DrawingPixels() const { return frames_[drawing_].pixels; }
  bool DrawingHeld() const { return frames_[drawing_].held; }

  // The frame drawn in goes to the compositor, which holds it from now on; the areas drawn in it
  // are stale in the other. Its index.
  std::size_t Hand(std::span<const Rect> drawn);
  // Makes the frame to draw in one that the compositor does not hold, brought up to date: the
  // other one, when the one drawn in is held. False when both are held.
  bool FreeToDraw();
  // The compositor let the frame go.
  void Released(std::size_t frame) { frames_[frame].held = false; }

 private:
  struct Frame {
    std::span<std::uint32_t> pixels;
    bool held = false;  // by the compositor
    RectSet<32> stale;  // where it differs from the newest picture
  };

  std::array<Frame, 2> frames_;
  std::size_t drawing_ = 0;
  int width_ = 0;
};

}  // namespace mxq
