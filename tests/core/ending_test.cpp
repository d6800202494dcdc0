// The rule that ends a saver, as one table of event sequences.
#include "core/ending.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace mxq {
namespace {

// Feeds scripted keys, clicks and pointer positions to an Ending and checks which event, if any,
// makes it report the end. The table's rows run through one parameterised test, whose visitor
// turns each variant alternative into a call on the same Ending. The last two tests drive Ending
// directly, because they depend on calls to Watch and Rebase between pointer positions.
struct Press {};
struct Release {
  bool inside;
};
struct At {
  int x, y;
};
using Event = std::variant<Ending::Key, Press, Release, At>;

struct EndingCase {
  const char* name;
  std::vector<Event> events;
  // Counts from zero, so 0 means the very first event ends the saver.
  int endsAt;  // the index of the event that ends the saver, or -1
  bool watched = true;
};

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, EndsOnTheRightEventOnly) {
  Ending ending;
  if (GetParam().watched) ending.Watch();
  int endedAt = -1;
  // The loop goes on after an end, so the once_only row can show that later events report nothing
  // more.
  for (int i = 0; i < static_cast<int>(GetParam().events.size()); ++i) {
    const bool ends = std::visit(
        [&](const auto& event) {
          using E = std::decay_t<decltype(event)>;
          // Each alternative needs its own branch: without one the lambda would return void for
          // that type, and std::visit demands one common result type.
          if constexpr (std::is_same_v<E, Ending::Key>) return ending.KeyPressed(event);
          if constexpr (std::is_same_v<E, Press>) return ending.LeftPressed();
          if constexpr (std::is_same_v<E, Release>) return ending.LeftReleased(event.inside);
          if constexpr (std::is_same_v<E, At>) return ending.PointerAt(event.x, event.y);
        },
        GetParam().events[i]);
    if (ends) {
      EXPECT_EQ(endedAt, -1) << "a second end at event " << i;
      endedAt = i;
    }
  }
  EXPECT_EQ(endedAt, GetParam().endsAt);
  EXPECT_EQ(ending.Ended(), GetParam().endsAt >= 0);
}

using K = Ending::Key;
// In positions_wrap_at_16_bits, 40 + 65536 and 50 - 65536 become 40 and 50 again once cut to 16
// bits, so nothing has moved. The row at minus one shows that a coordinate of -1 is a real origin
// and not a mark for "none yet": the step from y 5 to 6 ends it.
INSTANTIATE_TEST_SUITE_P(
    Events, EndingTest,
    ::testing::Values(EndingCase{"character", {K::kCharacter}, 0},
                      EndingCase{"tab_delete_and_others_do_not", {K::kTab, K::kDelete, K::kNone, K::kCharacter}, 3},
                      EndingCase{"first_position_only_recorded", {At{40, 50}, At{40, 50}}, -1},
                      EndingCase{"one_pixel_in_x", {At{40, 50}, At{41, 50}}, 1},
                      EndingCase{"one_pixel_in_y", {At{40, 50}, At{40, 49}}, 1},
                      EndingCase{"first_position_anywhere", {At{-7, 70000}, At{-7, 70000}}, -1},
                      EndingCase{"first_position_at_minus_one", {At{-1, 5}, At{-1, 6}}, 1},
                      EndingCase{"positions_wrap_at_16_bits", {At{40, 50}, At{40 + 65536, 50 - 65536}}, -1},
                      EndingCase{"unwatched_origin_is_zero", {At{0, 0}, At{1, 0}}, 1, false},
                      EndingCase{"click_inside", {Press{}, Release{true}}, 1}, EndingCase{"press_alone", {Press{}}, -1},
                      EndingCase{"released_outside", {Press{}, Release{false}}, -1},
                      EndingCase{"release_without_press", {Release{true}}, -1},
                      EndingCase{"outside_then_a_click", {Press{}, Release{false}, Press{}, Release{true}}, 3},
                      EndingCase{
                          "once_only", {K::kCharacter, K::kCharacter, At{1, 1}, At{2, 2}, Press{}, Release{true}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndingTest, WatchingAgainKeepsTheFirstPosition) {
  // One Ending for every surface: a monitor that comes later starts no new watch.
  Ending ending;
  ending.Watch();
  EXPECT_FALSE(ending.PointerAt(300, 200));
  ending.Watch();
  EXPECT_EQ(ending.MouseOrigin, (Point16{300, 200}));
  // One pixel from the first origin is enough, so the second Watch has not cleared it.
  EXPECT_TRUE(ending.PointerAt(301, 200));
}

TEST(EndingTest, AfterAChangeOfMonitorsThePointersNextPositionIsItsOriginAnew) {
  Ending ending;
  ending.Watch();
  EXPECT_FALSE(ending.PointerAt(300, 200));
  ending.Rebase();  // the pointer sent again, elsewhere in the new layout's pixels
  // Measured from the old origin of 300, 200 this would be a move and would end the saver.
  EXPECT_FALSE(ending.PointerAt(600, 400));
  EXPECT_EQ(ending.MouseOrigin, (Point16{600, 400}));
  EXPECT_TRUE(ending.PointerAt(601, 400)) << "a real move after it still ends";

  Ending unwatched;  // behind the dialog: no origin is ever taken
  unwatched.Rebase();
  EXPECT_EQ(unwatched.MouseOrigin, (Point16{0, 0}));
}

}  // namespace
}  // namespace mxq
