// The cover plan after a change of monitors: a table of the changes users meet.
#include "core/monitor_cover.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mxq {
namespace {

// Passes PlanCover the areas of the old windows and the new monitors and compares the whole plan.
// The plan's lists are tied by index: windows gives an old window its place in areas, and added
// names the places in areas that need a new window. Each table row is one run of the single test.
constexpr Rect kWhole{0, 0, 4096, 1536};
constexpr Rect kLeft{0, 0, 2048, 1536};
constexpr Rect kRight{2048, 0, 4096, 1536};
constexpr Rect kEmpty{2048, 0, 2048, 1536};

struct Case {
  const char* name;
  std::vector<Rect> windows;
  std::vector<Rect> monitors;
  std::vector<Rect> areas;
  // One entry per old window, in the order of windows; nullopt means that the window goes.
  std::vector<std::optional<std::size_t>> placed;
  std::vector<std::size_t> added;
};

class PlanCoverTest : public testing::TestWithParam<Case> {};

TEST_P(PlanCoverTest, EveryMonitorCoveredByExactlyOneWindow) {
  const Case& c = GetParam();
  const CoverPlan plan = PlanCover(c.windows, c.monitors);
  EXPECT_EQ(plan.areas, c.areas);
  EXPECT_EQ(plan.windows, c.placed);
  EXPECT_EQ(plan.added, c.added);
}

// A window whose area is still wanted keeps it: windows {kRight, kLeft} on areas {kLeft, kWhole}
// give {1, 0}. The first window outranks that: when only kRight remains, it moves there and the
// second, already in place, goes.
INSTANTIATE_TEST_SUITE_P(
    Changes, PlanCoverTest,
    testing::Values(
        Case{"first_start", {}, {kLeft, kRight}, {kLeft, kRight}, {}, {0, 1}},
        Case{"nothing_changed", {kLeft, kRight}, {kLeft, kRight}, {kLeft, kRight}, {0, 1}, {}},
        Case{"split_in_two", {kWhole}, {kLeft, kRight}, {kLeft, kRight}, {0}, {1}},
        Case{"grown_to_one", {kLeft, kRight}, {kWhole}, {kWhole}, {0, std::nullopt}, {}},
        Case{"mirrors_share_a_window", {}, {kLeft, kRight, kRight}, {kLeft, kRight}, {}, {0, 1}},
        Case{"overlapping_monitors_each_covered", {kWhole}, {kWhole, kLeft}, {kWhole, kLeft}, {0}, {1}},
        Case{"a_window_that_stays_keeps_its_area", {kRight, kLeft}, {kLeft, kWhole}, {kLeft, kWhole}, {1, 0}, {}},
        Case{"empty_monitors_left_out", {kLeft}, {kEmpty, kLeft}, {kLeft}, {0}, {}},
        Case{"primary_first", {}, {kRight, kLeft}, {kRight, kLeft}, {}, {0, 1}},
        Case{
            "the_first_window_stays_when_its_monitor_goes", {kLeft, kRight}, {kRight}, {kRight}, {0, std::nullopt}, {}},
        Case{"nothing_to_cover_all_go", {kLeft, kRight}, {kEmpty}, {}, {std::nullopt, std::nullopt}, {}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace mxq
