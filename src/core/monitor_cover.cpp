// The cover plan.
#include "core/monitor_cover.h"

#include <algorithm>

namespace mxq {

CoverPlan PlanCover(std::span<const Rect> windows, std::span<const Rect> monitors) {
  CoverPlan plan;
  for (const Rect& monitor : monitors) {
    if (!monitor.Empty() && std::find(plan.areas.begin(), plan.areas.end(), monitor) == plan.areas.end()) {
      plan.areas.push_back(monitor);
    }
  }
  std::vector<bool> taken(plan.areas.size(), false);
  plan.windows.assign(windows.size(), std::nullopt);
  for (std::size_t w = 0; w < windows.size(); ++w) {  // those that stay where they are
    const auto at = std::find(plan.areas.begin(), plan.areas.end(), windows[w]);
    const std::size_t index = static_cast<std::size_t>(at - plan.areas.begin());
    if (at != plan.areas.end() && !taken[index]) {
      taken[index] = true;
      plan.windows[w] = index;
    }
  }
  for (std::size_t w = 0; w < windows.size(); ++w) {  // those that move to what is left
    if (plan.windows[w]) continue;
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) break;
    *free = true;
    plan.windows[w] = static_cast<std::size_t>(free - taken.begin());
  }
  // The first window stays while anything is to be covered: where it would go, it takes the area
  // of the last window that has one, and that window goes instead.
  if (!windows.empty() && !plan.windows[0]) {
    for (std::size_t w = windows.size(); w-- > 1;) {
      if (!plan.windows[w]) continue;
      plan.windows[0] = plan.windows[w];
      plan.windows[w] = std::nullopt;
      break;
    }
  }
  for (std::size_t a = 0; a < taken.size(); ++a) {
    if (!taken[a]) plan.added.push_back(a);
  }
  return plan;
}

}  // namespace mxq
