// When the idle watcher runs the saver, moment by moment.
#include "idle/saver_due.h"

#include <gtest/gtest.h>

namespace mxq {
namespace {

// The name becomes the end of the test's name, so it must be unique and use only letters, digits
// and underscores.
struct DueCase {
  const char* name;
  WatchedMoment moment;
  bool due;
};

class SaverDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(SaverDueTest, OnlyAnIdleDesktopWithNothingInTheWay) { EXPECT_EQ(SaverDue(GetParam().moment), GetParam().due); }

// Flags that a row leaves out keep their defaults, and the empty moment is not due. Either crossed
// or idleAgain alone makes the saver due, and a blocking flag beside it turns the answer to false:
// crossed with held, for example, gives false.
INSTANTIATE_TEST_SUITE_P(
    Moments, SaverDueTest,
    ::testing::Values(DueCase{"crossed", {.crossed = true}, true},
                      DueCase{"idle_at_the_start_or_after_a_hold", {.idleAgain = true}, true},
                      DueCase{"nothing_new", {}, false},
                      DueCase{"crossed_while_one_runs", {.crossed = true, .saverRuns = true}, false},
                      DueCase{"crossed_while_held", {.crossed = true, .held = true}, false},
                      DueCase{"crossed_under_the_desktops_shield", {.crossed = true, .shielded = true}, false},
                      DueCase{"idle_again_under_the_shield", {.idleAgain = true, .shielded = true}, false}),
    [](const ::testing::TestParamInfo<DueCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mxq
