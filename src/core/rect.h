// Pixel points and rectangles, and a small fixed-capacity set of them that merges as it fills.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mxq {

// A point of the screen: two 16-bit signed integers, pixels.
struct Point16 {
  std::int16_t x = 0;
  std::int16_t y = 0;
  bool operator==(const Point16&) const = default;
};

// Left and top edges inside, right and bottom edges outside, in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  std::int64_t Area() const { return Empty() ? 0 : std::int64_t{right - left} * (bottom - top); }
  bool Contains(const Rect& other) const {
    return other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom;
  }
  Rect United(const Rect& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
  Rect Intersected(const Rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
  // True when the two share a pixel or an edge.
  bool Touches(const Rect& other) const {
    return other.left <= right && left <= other.right && other.top <= bottom && top <= other.bottom;
  }
  bool operator==(const Rect&) const = default;
};

// How an added rectangle looks for a held one to join.
enum class Joining {
  // Every rectangle joins one it touches: a few rectangles, each around one connected area. For
  // a compositor's damage: one that overlaps itself costs it (wlroots takes the bounding box of
  // more than 20, and sway repainted half a 7680x4320 output each frame with the other policy).
  kTouching,
  // A large rectangle joins one it touches, so that what is filled or copied of them overlaps
  // little; a small one is kept as it is (its overlaps cost less than looking for them), unless
  // the first or the last one held contains it (a whole area marked, then parts of it).
  kLarge,
};

// At most N rectangles that together cover every rectangle added since the last Clear, joined as
// the policy says. Once all N places are taken, a rectangle joins the one that grows least. Never
// allocates.
template <std::size_t N, Joining kJoining = Joining::kLarge>
class RectSet {
 public:
  // From this many pixels on, a rectangle looks for one to join (Joining::kLarge).
  static constexpr std::int64_t kJoinArea = 64 * 64;

  void Add(const Rect& rect) {
    if (rect.Empty()) return;
    if constexpr (kJoining == Joining::kTouching) {
      for (Rect& held : Rects()) {
        if (held.Contains(rect)) return;
        if (held.Touches(rect)) {
          held = held.United(rect);
          return;
        }
      }
    } else {
      if (count_ > 0 && (rects_[0].Contains(rect) || rects_[count_ - 1].Contains(rect))) return;
      if (rect.Area() >= kJoinArea) {
        for (Rect& held : Rects()) {
          if (held.Touches(rect)) {
            held = held.United(rect);
            return;
          }
        }
      }
    }
    if (count_ < N) {
      rects_[count_++] = rect;
      return;
    }
    Rect* best = &rects_[0];
    std::int64_t bestGrowth = INT64_MAX;
    for (Rect& held : Rects()) {
      const std::int64_t growth = held.United(rect).Area() - held.Area();
      if (growth < bestGrowth) {
        bestGrowth = growth;
        best = &held;
      }
    }
    *best = best->United(rect);
  }

  void Clear() { count_ = 0; }
  bool Empty() const { return count_ == 0; }
  std::span<Rect> Rects() { return {rects_.data(), count_}; }
  std::span<const Rect> Rects() const { return {rects_.data(), count_}; }

  bool AllWithin(const Rect& outer) const {
    return std::all_of(rects_.begin(), rects_.begin() + count_, [&](const Rect& held) { return outer.Contains(held); });
  }

 private:
  std::array<Rect, N> rects_{};
  std::size_t count_ = 0;
};

}  // namespace mxq
