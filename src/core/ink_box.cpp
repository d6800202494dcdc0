// The ink's boxes, and the record replayed in them.
#include "core/ink_box.h"

#include <algorithm>
#include <array>

#include "core/bitmap.h"

namespace mxq {

namespace {

int Down(int value, int grain) { return value >= 0 ? value / grain * grain : -((-value + grain - 1) / grain * grain); }
int Up(int value, int grain) { return -Down(-value, grain); }
Rect Grown(const Rect& rect, int by) { return {rect.left - by, rect.top - by, rect.right + by, rect.bottom + by}; }

struct Group {
  Rect ink;    // its areas' bounds
  Rect reach;  // the same grown by the grain: what an area must touch to join
};

// The areas in at most kInkBoxes groups: an area joins the first group it reaches, or the one that
// grows least once there are kInkBoxes.
std::size_t Gather(std::span<const Rect> ink, std::array<Group, kInkBoxes>& groups, int grain) {
  std::size_t count = 0;
  for (const Rect& area : ink) {
    if (area.Empty()) continue;
    const Rect reach = Grown(area, grain);
    Group* join = nullptr;
    for (std::size_t i = 0; i < count && join == nullptr; ++i) {
      if (groups[i].reach.Touches(reach)) join = &groups[i];
    }
    if (join == nullptr && count < kInkBoxes) {
      groups[count++] = {area, reach};
      continue;
    }
    if (join == nullptr) {
      join = &*std::min_element(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        return a.ink.United(area).Area() - a.ink.Area() < b.ink.United(area).Area() - b.ink.Area();
      });
    }
    *join = {join->ink.United(area), join->reach.United(reach)};
  }
  return count;
}

}  // namespace

void InkBoxes(std::span<const Rect> ink, std::span<Rect, kInkBoxes> boxes, int grain, const Rect& bounds) {
  std::array<Group, kInkBoxes> groups;
  const std::size_t count = Gather(ink, groups, grain);
  std::array<Rect, kInkBoxes> made{};  // each group's own box
  std::array<Rect, kInkBoxes> next{};
  std::array<bool, kInkBoxes> taken{};
  std::array<bool, kInkBoxes> placed{};
  // First the groups that stay in a box of theirs, then the others in the boxes left.
  for (std::size_t g = 0; g < count; ++g) {
    const Rect& group = groups[g].ink;
    made[g] = Rect{Down(group.left - grain, grain), Down(group.top - grain, grain), Up(group.right + grain, grain),
                   Up(group.bottom + grain, grain)}
                  .Intersected(bounds);
    for (std::size_t b = 0; b < kInkBoxes && !placed[g]; ++b) {
      if (taken[b] || boxes[b].Empty() || !boxes[b].Contains(group) || boxes[b].Area() > 4 * made[g].Area()) continue;
      next[b] = boxes[b];
      taken[b] = placed[g] = true;
    }
  }
  for (std::size_t g = 0; g < count; ++g) {
    if (placed[g]) continue;
    const auto b = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    next[b] = made[g];
    taken[b] = true;
  }
  std::copy(next.begin(), next.end(), boxes.begin());
}

void DrawRecord(const InkMask& mask, const Rect& box, std::span<std::uint32_t> pixels) {
  const int width = box.right - box.left;
  std::fill(pixels.begin(), pixels.end(), PixelFromColour(kBlack));
  bool inked = false;  // black painted before any ink changes nothing here: the wipe
  mask.ForEachPaint([&](const InkMask::Painting& painting) {
    inked |= painting.colour != kBlack;
    if (!inked) return;
    const std::uint32_t pixel = PixelFromColour(painting.colour);
    for (const Rect& area : painting.areas) {
      const Rect part = area.Intersected(box);
      if (part.Empty()) continue;
      for (int y = part.top; y < part.bottom; ++y) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y - box.top) * width;
        std::fill(row + (part.left - box.left), row + (part.right - box.left), pixel);
      }
    }
  });
}

}  // namespace mxq
