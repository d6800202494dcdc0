// The generator: bounds, reproducibility, re-seeding and evenness.
#include "core/random.h"

#include <gtest/gtest.h>

#include <array>

namespace mxq {
namespace {

// Checks a generator that draws 16-bit numbers below a given count, from a seed that a replaceable
// source supplies. Reproducible generators make the runs repeatable, and a counting source shows
// when a seed is taken. A count of 0 has no number below it and yields 0.
TEST(RandomTest, DrawsStayBelowTheCount) {
  RandomGenerator random = RandomGenerator::Reproducible(1);
  EXPECT_EQ(random.Random(0), 0);
  EXPECT_EQ(random.Random(1), 0);
  for (std::uint16_t n : {2, 3, 255, 1920, 65535}) {
    for (int i = 0; i < 2000; ++i) ASSERT_LT(random.Random(n), n);
  }
}

TEST(RandomTest, TheSameSeedsGiveTheSameRun) {
  RandomGenerator a = RandomGenerator::Reproducible(7);
  RandomGenerator b = RandomGenerator::Reproducible(7);
  RandomGenerator c = RandomGenerator::Reproducible(8);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    if (i == 50) {
      a.Randomize();
      b.Randomize();
    }
    const auto drawn = a.Random(1000);
    EXPECT_EQ(drawn, b.Random(1000));
    // Two seeds may agree on single draws by chance, so one difference in 100 is enough.
    differs |= drawn != c.Random(1000);
  }
  EXPECT_TRUE(differs);
}

TEST(RandomTest, RandomizeTakesANewSeed) {
  int calls = 0;
  RandomGenerator random([&] { return static_cast<std::uint64_t>(++calls); });
  EXPECT_EQ(calls, 1);
  const auto first = random.Random(60000);
  random.Randomize();
  EXPECT_EQ(calls, 2);
  // The constructor took seed 1 and Randomize seed 2, so seeding with 1 must bring back the first
  // draw.
  random.Seed(1);
  EXPECT_EQ(random.Random(60000), first);
}

TEST(RandomTest, DrawsAreEven) {
  RandomGenerator random = RandomGenerator::Reproducible(3);
  std::array<int, 3> counts{};
  constexpr int kDraws = 300000;
  for (int i = 0; i < kDraws; ++i) ++counts[random.Random(3)];
  for (int count : counts) EXPECT_NEAR(count, kDraws / 3, kDraws / 100);
  // 40000 does not divide 2^16 nor 2^32: a plain modulo would favour the low values.
  long lowHalf = 0;
  // With a 16-bit modulo, 40000 of 65536 inputs would land below 20000: about 183100 hits, far
  // outside 150000 ± 3000.
  for (int i = 0; i < kDraws; ++i) lowHalf += random.Random(40000) < 20000;
  EXPECT_NEAR(lowHalf, kDraws / 2, kDraws / 100);
}

}  // namespace
}  // namespace mxq
