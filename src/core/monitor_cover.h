// Which saver window covers which monitor after the monitors change: the one rule, plain data in
// and out, so that a host only carries it out.
//
// The areas to cover are the monitors' areas, each once (mirrored monitors show one area and
// share one window; two would fight over which stays on top), empty ones left out, in the order
// given (the primary monitor's first). A window whose area is still wanted keeps it, untouched;
// the other windows move, in their order, to the areas left over, and those left then go; an area
// still left over gets a new window. The first window (it holds the saver's grabs, and the setup
// dialog stands above it) never goes while anything is to be covered: where it would, it takes
// the area of the last window that has one, which goes instead.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/rect.h"

namespace mxq {

struct CoverPlan {
  std::vector<Rect> areas;                          // what is to be covered, each once
  std::vector<std::optional<std::size_t>> windows;  // per window: the index of its area, or none: it goes
  std::vector<std::size_t> added;                   // the areas that get a new window
};

CoverPlan PlanCover(std::span<const Rect> windows, std::span<const Rect> monitors);

}  // namespace mxq
