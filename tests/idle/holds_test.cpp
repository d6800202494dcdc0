// The holds on the screen saver: who may end which, a holder that goes, the limit per holder.
#include "idle/holds.h"

#include <gtest/gtest.h>

#include <set>

namespace mxq {
namespace {

// Add's cookie alone does not end a hold: Remove also needs the name the hold was added under. The
// refused calls come before the valid one, so the later success shows that they left player's hold
// in place. Empty turns true only once both holds are gone.
TEST(HoldsTest, OnlyTheHolderEndsItsHold) {
  Holds holds;
  const std::uint32_t player = *holds.Add(":1.5");
  const std::uint32_t browser = *holds.Add(":1.7");
  EXPECT_NE(player, browser);
  EXPECT_FALSE(holds.Remove(player, ":1.7")) << "another client's cookie";
  EXPECT_FALSE(holds.Remove(999, ":1.5")) << "a cookie that never was";
  EXPECT_TRUE(holds.Remove(player, ":1.5"));
  EXPECT_FALSE(holds.Remove(player, ":1.5")) << "ended once";
  EXPECT_FALSE(holds.Empty());
  EXPECT_TRUE(holds.Remove(browser, ":1.7"));
  EXPECT_TRUE(holds.Empty());
}

// ":1.5" is added twice, so one RemoveHolder call must drop both holds. Its result says whether
// the name held anything.
TEST(HoldsTest, AHolderThatGoesTakesAllOfItsHolds) {
  Holds holds;
  holds.Add(":1.5");
  holds.Add(":1.5");
  const std::uint32_t other = *holds.Add(":1.9");
  EXPECT_FALSE(holds.RemoveHolder(":1.2")) << "held nothing";
  EXPECT_TRUE(holds.RemoveHolder(":1.5"));
  EXPECT_FALSE(holds.HasHolder(":1.5"));
  EXPECT_FALSE(holds.Empty()) << "the other's stands";
  EXPECT_TRUE(holds.Remove(other, ":1.9"));
  EXPECT_TRUE(holds.Empty());
}

TEST(HoldsTest, EachHolderIsLimitedAndCookiesStayDistinct) {
  Holds holds;
  std::set<std::uint32_t> cookies;
  // The set drops repeats, so its size reaches kPerHolder only if every cookie differs.
  for (std::size_t i = 0; i < Holds::kPerHolder; ++i) cookies.insert(*holds.Add(":1.5"));
  EXPECT_EQ(cookies.size(), Holds::kPerHolder);
  EXPECT_FALSE(holds.Add(":1.5")) << "over the limit";
  EXPECT_TRUE(holds.Add(":1.6")) << "another holder is not";
  holds.Remove(*cookies.begin(), ":1.5");
  EXPECT_TRUE(holds.Add(":1.5")) << "room again once one went";
}

}  // namespace
}  // namespace mxq
