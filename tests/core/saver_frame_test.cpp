// A tick that wipes only what was drawn must leave exactly the pixels that a full wipe leaves.
#include "core/saver_frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "allocation_count.h"

namespace mxq {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;

// A saver as the window runs it, next to a twin that wipes the whole bitmap every time.
struct Saver {
  explicit Saver(const Settings& s) : settings(s) { buffer.SetSize(kW, kH); }
  Settings settings;
  RandomGenerator random = RandomGenerator::Reproducible(2024);
  Swarm swarm{settings, random};
  Bitmap buffer;
};

// A genuine full wipe: fresh pixels, every one of them filled black.
void FullWipe(Bitmap& buffer) {
  buffer.SetSize(kW, kH);
  buffer.GetCanvas().SetBrushColor(kBlack);
  buffer.GetCanvas().FillRect(buffer.Bounds());
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b, int tick) {
  ASSERT_EQ(std::memcmp(a.Data(), b.Data(), sizeof(std::uint32_t) * kW * kH), 0) << "tick " << tick;
}

struct FrameCase {
  const char* name;
  Settings settings;
};

class StepFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(StepFrameTest, MatchesAFullWipePixelForPixel) {
  Saver fast(GetParam().settings);
  Saver full(GetParam().settings);
  // Ticks before the first paint run on the white bitmap and the zeroed swarm.
  for (int tick = 0; tick < 2000; ++tick) {
    if (tick == 20 || tick == 1000) {  // a paint: wipe and reset
      WipeBuffer(fast.buffer);
      fast.swarm.ResetScene(kW, kH);
      FullWipe(full.buffer);
      full.swarm.ResetScene(kW, kH);
    }
    StepFrame(fast.buffer, fast.settings, fast.swarm, kW, kH);
    if (full.settings.BugTrails == 0) FullWipe(full.buffer);
    full.swarm.StepSwarm(full.buffer.GetCanvas(), kW, kH);
    if (tick % 10 == 0 || tick < 30) ExpectSamePixels(fast.buffer, full.buffer, tick);
  }
  ExpectSamePixels(fast.buffer, full.buffer, 2000);
}

INSTANTIATE_TEST_SUITE_P(Settings, StepFrameTest,
                         ::testing::Values(FrameCase{"defaults", Settings{}},
                                           FrameCase{"trails", Settings{8, 9, 9, 8, 1, 5}},
                                           FrameCase{"trails_any_value", Settings{8, 9, 9, 8, -1, 5}},
                                           FrameCase{"many_thick", Settings{200, 40, 20, 19, 0, 5}},
                                           FrameCase{"thin", Settings{60, 1, 15, 10, 0, -3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepFrameTest, ATickAllocatesNothing) {
  for (const Settings& settings : {Settings{}, Settings{200, 100, 20, 19, 0, 5}, Settings{8, 9, 9, 8, 1, 5}}) {
    Saver saver(settings);
    WipeBuffer(saver.buffer);
    saver.swarm.ResetScene(kW, kH);
    const long before = testing::AllocationCount();
    for (int tick = 0; tick < 300; ++tick) {
      saver.buffer.ClearChanged();
      StepFrame(saver.buffer, saver.settings, saver.swarm, kW, kH);
    }
    EXPECT_EQ(testing::AllocationCount() - before, 0);
  }
}

TEST(StepFrameTest, TheCopyCoversWhatTheTickChanged) {
  Saver saver(Settings{});
  WipeBuffer(saver.buffer);
  saver.swarm.ResetScene(kW, kH);
  std::vector<std::uint32_t> shown(saver.buffer.Data(), saver.buffer.Data() + kW * kH);
  for (int tick = 0; tick < 500; ++tick) {
    saver.buffer.ClearChanged();
    StepFrame(saver.buffer, saver.settings, saver.swarm, kW, kH);
    for (const Rect& r : saver.buffer.Changed()) {
      for (int y = r.top; y < r.bottom; ++y) {
        std::memcpy(&shown[y * kW + r.left], saver.buffer.Data() + y * kW + r.left, sizeof(std::uint32_t) * (r.right - r.left));
      }
    }
    ASSERT_EQ(std::memcmp(shown.data(), saver.buffer.Data(), shown.size() * sizeof(std::uint32_t)), 0) << tick;
  }
}

}  // namespace
}  // namespace mxq
