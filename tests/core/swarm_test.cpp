// The swarm: the order of its random draws as one golden trace; the target's wander, the reaches
// and the bounce as properties.
#include "core/swarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/bitmap.h"

namespace mxq {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;

// A swarm on a black bitmap, from a fixed seed.
class SwarmTest : public ::testing::Test {
 protected:
  SwarmTest() {
    buffer_.SetSize(kW, kH);
    Black();
  }
  void Black() {
    buffer_.GetCanvas().SetBrushColor(kBlack);
    buffer_.GetCanvas().FillRect(buffer_.Bounds());
  }
  void Step() { swarm_.StepSwarm(buffer_.GetCanvas(), kW, kH); }

  Settings settings_;
  RandomGenerator random_ = RandomGenerator::Reproducible(11);
  Swarm swarm_{settings_, random_};
  Bitmap buffer_;
};

// One golden trace from a fixed seed pins the order of every draw: the reset's positions and
// colours, the reseed, the target's wander and pull-back, each bug's four reaches and its bounces
// off what the steps before drew (nothing is wiped in between).
TEST_F(SwarmTest, AGoldenTracePinsTheOrderOfTheDraws) {
  settings_.NumBugs = 3;
  swarm_.ResetScene(kW, kH);
  EXPECT_EQ(swarm_.BugPos[0], (Point16{35, 233}));
  EXPECT_EQ(swarm_.BugPos[1], (Point16{183, 105}));
  EXPECT_EQ(swarm_.BugPos[2], (Point16{134, 182}));
  EXPECT_EQ(swarm_.BugPos[3], Point16{}) << "entries beyond NumBugs are untouched";
  EXPECT_EQ(swarm_.BugColor[0], 0xB91E99u);
  EXPECT_EQ(swarm_.BugColor[1], 0xBCCA17u);
  EXPECT_EQ(swarm_.BugColor[2], 0x613C96u);
  EXPECT_EQ(swarm_.Target, (Point16{81, 23}));
  EXPECT_EQ(swarm_.TargetHold, 10);
  EXPECT_EQ(swarm_.TargetTicks, 1);
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_EQ(swarm_.BugPos[0], (Point16{87, 220}));
  EXPECT_EQ(swarm_.BugPos[1], (Point16{186, 153}));
  EXPECT_EQ(swarm_.BugPos[2], (Point16{190, 206}));
  EXPECT_EQ(swarm_.Target, (Point16{132, 30}));
  EXPECT_EQ(swarm_.TargetHold, 16);
  EXPECT_EQ(swarm_.TargetTicks, 16);
}

TEST_F(SwarmTest, AResetPlacesEveryBugOnTheScreen) {
  settings_.NumBugs = 200;
  for (int round = 0; round < 20; ++round) {
    swarm_.ResetScene(kW, kH);
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(swarm_.BugPos[i].x >= 0 && swarm_.BugPos[i].x < kW && swarm_.BugPos[i].y >= 0 &&
                  swarm_.BugPos[i].y < kH);
    }
    EXPECT_TRUE(swarm_.Target.x >= 0 && swarm_.Target.x < kW && swarm_.Target.y >= 0 && swarm_.Target.y < kH);
  }
}

TEST_F(SwarmTest, TheTargetFirstMovesOnTheTenthStep) {
  settings_.NumBugs = 0;
  swarm_.ResetScene(kW, kH);
  const Point16 start = swarm_.Target;
  for (int i = 1; i <= 9; ++i) {
    Step();
    EXPECT_EQ(swarm_.Target, start) << "step " << i;
    EXPECT_EQ(swarm_.TargetTicks, i + 1);
  }
  Step();
  EXPECT_EQ(swarm_.TargetTicks, 1);
  EXPECT_GE(swarm_.TargetHold, 0);
  EXPECT_LT(swarm_.TargetHold, 20);
  // The next move comes after TargetHold further steps (at once for a hold of 0).
  const int hold = swarm_.TargetHold;
  for (int i = 1; i < hold; ++i) {
    Step();
    EXPECT_EQ(swarm_.TargetTicks, i + 1);
  }
  Step();
  EXPECT_EQ(swarm_.TargetTicks, 1);
}

TEST_F(SwarmTest, TheZeroedSwarmMovesItsTargetAtOnce) {
  settings_.NumBugs = 0;
  Step();
  EXPECT_EQ(swarm_.TargetTicks, 1);
  EXPECT_LT(swarm_.TargetHold, 20);
}

TEST_F(SwarmTest, TheTargetWandersOverTheScreen) {
  settings_.NumBugs = 0;
  int onScreen = 0;
  for (int i = 0; i < 20000; ++i) {
    Step();
    ASSERT_LT(std::abs(swarm_.Target.x - kW / 2), 2000);
    ASSERT_LT(std::abs(swarm_.Target.y - kH / 2), 2000);
    onScreen += swarm_.Target.x >= 0 && swarm_.Target.x <= kW && swarm_.Target.y >= 0 && swarm_.Target.y <= kH;
  }
  EXPECT_GT(onScreen, 10000);
}

TEST_F(SwarmTest, BugsDriftTowardTheTarget) {
  settings_.NumBugs = 50;
  settings_.BugBounce = 0;
  swarm_.ResetScene(kW, kH);
  for (int i = 0; i < 300; ++i) {
    swarm_.TargetHold = 1000;
    swarm_.Target = {160, 120};
    Black();
    Step();
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_NEAR(swarm_.BugPos[i].x, 160, 16);
    EXPECT_NEAR(swarm_.BugPos[i].y, 120, 16);
  }
}

TEST_F(SwarmTest, ASpeedOfLengthMinusOneNeverStepsAway) {
  settings_.NumBugs = 20;
  settings_.BugBounce = 0;  // a collision keeps the bug in place
  settings_.BugSpeed = settings_.BugLength - 1;
  swarm_.ResetScene(kW, kH);
  swarm_.Target = {0, 0};
  swarm_.TargetHold = 1000;
  for (int i = 0; i < 50; ++i) {
    const auto before = swarm_.BugPos;
    Black();
    Step();
    for (int b = 0; b < 20; ++b) {
      if (before[b].x > 0) {
        EXPECT_LE(swarm_.BugPos[b].x, before[b].x);
      }
      if (before[b].y > 0) {
        EXPECT_LE(swarm_.BugPos[b].y, before[b].y);
      }
    }
  }
}

TEST_F(SwarmTest, ACollisionBouncesWithoutDrawing) {
  // Every pixel of a white bitmap is occupied, so every step bounces.
  buffer_.SetSize(kW, kH);
  settings_.NumBugs = 1;
  settings_.BugBounce = 5;
  swarm_.ResetScene(kW, kH);
  swarm_.TargetHold = 1000;
  bool moved = false;
  for (int i = 0; i < 20; ++i) {
    const Point16 before{100, 100};
    swarm_.BugPos[0] = before;
    swarm_.Target = before;  // level: all four reaches are L
    Step();
    // Back by BugBounce times the step it could not take, which spans less than BugLength.
    const int dx = swarm_.BugPos[0].x - before.x, dy = swarm_.BugPos[0].y - before.y;
    EXPECT_EQ(dx % 5, 0);
    EXPECT_EQ(dy % 5, 0);
    EXPECT_LT(std::abs(dx), 5 * settings_.BugLength);
    EXPECT_LT(std::abs(dy), 5 * settings_.BugLength);
    moved = moved || dx != 0 || dy != 0;
  }
  EXPECT_TRUE(moved);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) ASSERT_EQ(buffer_.GetCanvas().Pixels(x, y), kWhite);
  }
}

TEST_F(SwarmTest, AFreeEndPointDrawsTheLine) {
  settings_.NumBugs = 1;
  settings_.BugThick = 3;  // a wide pen covers the end point
  swarm_.ResetScene(kW, kH);
  swarm_.BugColor[0] = 0x0000FF;
  int painted = 0;
  for (int i = 0; i < 100; ++i) {
    Step();
    const Point16 p = swarm_.BugPos[0];
    painted += buffer_.GetCanvas().Pixels(p.x, p.y) == 0x0000FF;
  }
  EXPECT_GT(painted, 0);
}

TEST_F(SwarmTest, NoBugsDrawNothingButTheTargetWanders) {
  for (std::int16_t n : {0, -1, -32768}) {
    settings_.NumBugs = n;
    buffer_.ClearChanged();
    swarm_.ResetScene(kW, kH);
    for (int i = 0; i < 40; ++i) Step();
    EXPECT_TRUE(buffer_.Changed().empty());
    EXPECT_EQ(swarm_.BugPos[0], Point16{});
  }
}

TEST_F(SwarmTest, MoreThanTwoHundredBugsUseTheFirstTwoHundred) {
  settings_.NumBugs = 32767;
  swarm_.ResetScene(kW, kH);
  const auto start = swarm_.BugPos;
  for (int i = 0; i < 5; ++i) Step();
  int moved = 0;
  for (int i = 0; i < kMaxBugs; ++i) moved += !(swarm_.BugPos[i] == start[i]);
  EXPECT_GT(moved, 150);
}

TEST_F(SwarmTest, HostileSettingsWrapWithoutHarm) {
  const Settings hostile[] = {
      {200, 100, 20, 19, 0, 5},
      {200, -5, -32768, 32767, 0, -32768},
      {200, 32767, 2, 1, 1, 32767},
  };
  for (const Settings& s : hostile) {
    settings_ = s;
    swarm_.ResetScene(kW, kH);
    for (int i = 0; i < 30; ++i) Step();
    for (const Rect& r : buffer_.Changed()) EXPECT_TRUE(buffer_.Bounds().Contains(r));
  }
}

TEST_F(SwarmTest, ASpeedAboveTheLengthPassesThroughAsAHugeReach) {
  settings_.NumBugs = 50;
  settings_.BugSpeed = 30000;  // the shorter reach is 9 - 30000, drawn from as 65536 + 9 - 30000
  swarm_.ResetScene(kW, kH);
  int longest = 0;
  for (int i = 0; i < 10; ++i) {
    const auto before = swarm_.BugPos;
    Black();
    Step();
    for (int b = 0; b < 50; ++b) {
      longest =
          std::max({longest, std::abs(swarm_.BugPos[b].x - before[b].x), std::abs(swarm_.BugPos[b].y - before[b].y)});
    }
  }
  EXPECT_GT(longest, 1000);
}

}  // namespace
}  // namespace mxq
