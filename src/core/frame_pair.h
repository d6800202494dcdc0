// Up to two frames that each hold a whole picture, for a compositor that shows one while the
// saver draws in the other: which frame is free to draw in, and what must be brought up to date
// first. The second frame is made only when it is needed, when the compositor still holds the
// first at the next tick: a compositor that lets each frame go at once never costs a second.
// Once there are two, the picture is never copied whole: before the saver draws in a frame, only
// the areas drawn since that frame was last drawn in are copied from the other. Plain memory, no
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
  // The first frame, of width x height words in the memory given (which outlives its use), not
  // held and the one to draw in; no second yet.
  void Reset(int width, int height, std::span<std::uint32_t> first);
  // Whether the frame to draw in is held and there is no other: the host gives a second, or
  // waits for the release.
  bool NeedsSecond() const { return frames_[drawing_].held && frames_[1 - drawing_].pixels.empty(); }
  // The second frame, of the first one's size, wholly stale.
  void GiveSecond(std::span<std::uint32_t> second);

  // The frame to draw in now: 0 or 1, and its pixels.
  std::size_t Drawing() const { return drawing_; }
  std::span<std::uint32_t> DrawingPixels() const { return frames_[drawing_].pixels; }
  bool DrawingHeld() const { return frames_[drawing_].held; }

  // The frame drawn in goes to the compositor, which holds it from now on; the areas drawn in it
  // are stale in the other. Its index.
  std::size_t Hand(std::span<const Rect> drawn);
  // Makes the frame to draw in one that the compositor does not hold, brought up to date: the
  // other one, when the one drawn in is held. False when both are held, or the one drawn in is
  // and there is no second.
  bool FreeToDraw();
  // The compositor let the frame go.
  void Released(std::size_t frame) { frames_[frame].held = false; }

 private:
  struct Frame {
    std::span<std::uint32_t> pixels;
    bool held = false;   // by the compositor
    RectSet<256> stale;  // where it differs from the newest picture
  };

  std::array<Frame, 2> frames_;
  std::size_t drawing_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace mxq
