// A scene's tick wipes only what was drawn, and must leave exactly the pixels that a full wipe
// leaves; it allocates nothing, and what it reports as changed covers every changed pixel.
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "allocation_count.h"

namespace mxq {
namespace {

constexpr int kW = 320;
constexpr int kH = 200;
constexpr std::uint64_t kSeed = 2024;

// The twin of a scene that wipes every pixel of a fresh bitmap every time.
struct FullWipeTwin {
  explicit FullWipeTwin(const Settings& s) : settings(s) { bitmap.SetSize(kW, kH); }
  void Wipe() {
    bitmap.SetSize(kW, kH);
    bitmap.GetCanvas().SetBrushColor(kBlack);
    bitmap.GetCanvas().FillRect(bitmap.Bounds());
  }
  Settings settings;
  RandomGenerator random = RandomGenerator::Reproducible(kSeed);
  Swarm swarm{settings, random};
  Bitmap bitmap;
};

void ExpectSamePixels(const Bitmap& a, const Bitmap& b, int tick) {
  ASSERT_EQ(std::memcmp(a.Data(), b.Data(), sizeof(std::uint32_t) * kW * kH), 0) << "tick " << tick;
}

struct TickCase {
  const char* name;
  Settings settings;
};

class SceneTickTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(SceneTickTest, MatchesAFullWipePixelForPixel) {
  const Settings settings = GetParam().settings;
  Scene scene(settings, RandomGenerator::ReproducibleSeeds(kSeed));
  FullWipeTwin full(settings);
  // Ticks before the first restart run on the white bitmap and the zeroed swarm.
  scene.Make(kW, kH);
  for (int tick = 0; tick < 2000; ++tick) {
    if (tick == 20 || tick == 1000) {  // a repaint: black, reseeded, a new scene
      scene.Restart();
      full.Wipe();
      full.random.Randomize();
      full.swarm.ResetScene(kW, kH);
    }
    scene.Tick();
    if (full.settings.BugTrails == 0) full.Wipe();
    full.swarm.StepSwarm(full.bitmap.GetCanvas(), kW, kH);
    if (tick % 10 == 0 || tick < 30) ExpectSamePixels(scene.GetPicture(), full.bitmap, tick);
  }
  ExpectSamePixels(scene.GetPicture(), full.bitmap, 2000);
}

INSTANTIATE_TEST_SUITE_P(Settings, SceneTickTest,
                         ::testing::Values(TickCase{"defaults", Settings{}},
                                           TickCase{"trails", Settings{8, 9, 9, 8, 1, 5}},
                                           TickCase{"trails_any_value", Settings{8, 9, 9, 8, -1, 5}},
                                           TickCase{"many_thick", Settings{200, 40, 20, 19, 0, 5}},
                                           TickCase{"thin", Settings{60, 1, 15, 10, 0, -3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneTest, ATickAllocatesNothing) {
  for (const Settings& settings : {Settings{}, Settings{200, 100, 20, 19, 0, 5}, Settings{8, 9, 9, 8, 1, 5}}) {
    Scene scene(settings, RandomGenerator::ReproducibleSeeds(kSeed));
    scene.Reset(kW, kH);
    const long before = testing::AllocationCount();
    for (int tick = 0; tick < 300; ++tick) {
      scene.GetPicture().ClearChanged();
      scene.Tick();
    }
    EXPECT_EQ(testing::AllocationCount() - before, 0);
  }
}

// A surface that gets only the changed areas shows the bitmap, through ticks and restarts (which
// mark only what was drawn or not yet shown), with trails and without.
TEST(SceneTest, WhatChangedCoversEveryChangedPixel) {
  for (const std::int16_t trails : {0, 1}) {
    Settings settings;
    settings.BugTrails = trails;
    Scene scene(settings, RandomGenerator::ReproducibleSeeds(kSeed));
    scene.Reset(kW, kH);
    const Bitmap& bitmap = scene.GetPicture();
    std::vector<std::uint32_t> shown(bitmap.Data(), bitmap.Data() + kW * kH);
    for (int tick = 0; tick < 500; ++tick) {
      scene.GetPicture().ClearChanged();
      scene.Tick();
      if (tick % 97 == 50) scene.Restart();  // after a tick that was not yet shown
      for (const Rect& r : scene.GetPicture().Changed()) {
        for (int y = r.top; y < r.bottom; ++y) {
          std::memcpy(&shown[y * kW + r.left], bitmap.Data() + y * kW + r.left,
                      sizeof(std::uint32_t) * (r.right - r.left));
        }
      }
      ASSERT_EQ(std::memcmp(shown.data(), bitmap.Data(), shown.size() * sizeof(std::uint32_t)), 0)
          << "trails " << trails << ", tick " << tick;
    }
  }
}

TEST(SceneTest, AResetIsBlackWhollyChangedAndInTheMemoryGiven) {
  const Settings settings;
  Scene scene(settings, RandomGenerator::ReproducibleSeeds(kSeed));
  std::vector<std::uint32_t> memory(kW * kH, 0x12345678);
  scene.Reset(kW, kH, memory);
  EXPECT_EQ(scene.GetPicture().Data(), memory.data());
  EXPECT_EQ(memory[kW * kH / 2], PixelFromColour(kBlack));
  ASSERT_EQ(scene.GetPicture().Changed().size(), 1u);
  EXPECT_EQ(scene.GetPicture().Changed()[0], scene.GetPicture().Bounds());
  scene.Release();
  EXPECT_FALSE(scene.GetPicture().HasPixels());
}

TEST(SceneTest, ScenesOfOneRunDrawApartAndEachResetIsNew) {
  const Settings settings;
  Scene first(settings, StreamSeeds(0));
  Scene second(settings, StreamSeeds(1));
  first.Reset(kW, kH);
  second.Reset(kW, kH);
  EXPECT_NE(first.GetSwarm().BugPos, second.GetSwarm().BugPos) << "streams of their own";
  const auto before = first.GetSwarm().BugPos;
  first.Reset(kW, kH);
  EXPECT_NE(first.GetSwarm().BugPos, before) << "reseeded at each reset";
}

}  // namespace
}  // namespace mxq
