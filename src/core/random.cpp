// PCG32 (O'Neill), with Lemire's multiply-and-reject for unbiased bounded draws.
#include "core/random.h"

#include <chrono>

namespace mxq {

namespace {
// Draws bounded random numbers from a 64-bit state. The seed source supplies a seed, Seed mixes it
// into the state, and Next32 steps the state and scrambles its old value into 32 bits, which
// Random scales to the range asked for. Construction seeds at once, so draws can follow directly.
constexpr std::uint64_t kMultiplier = 6364136223846793005u;
constexpr std::uint64_t kIncrement = 1442695040888963407u;
}  // namespace

std::uint64_t TimeOfDaySeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

RandomGenerator::RandomGenerator() : RandomGenerator(TimeOfDaySeed) {}

RandomGenerator::RandomGenerator(SeedSource source) : source_(std::move(source)) { Randomize(); }

RandomGenerator RandomGenerator::Reproducible(std::uint64_t seed) { return RandomGenerator(ReproducibleSeeds(seed)); }

RandomGenerator::SeedSource RandomGenerator::ReproducibleSeeds(std::uint64_t seed) {
  // The counter lives in the closure, hence mutable.
  return [next = seed]() mutable { return next++; };
}

void RandomGenerator::Seed(std::uint64_t seed) {
  state_ = 0;
  Next32();
  state_ += seed;
  Next32();
}

void RandomGenerator::Randomize() { Seed(source_()); }

std::uint32_t RandomGenerator::Next32() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask keeps the left shift below 32 when rot is 0.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

std::uint16_t RandomGenerator::Random(std::uint16_t n) {
  if (n == 0) return 0;
  std::uint64_t product = std::uint64_t{Next32()} * n;
  auto low = static_cast<std::uint32_t>(product);
  if (low < n) {
    // This is 2^32 mod n, the surplus that would favour some results: for n = 10 it is 6, so low
    // values 0 to 5 are drawn again.
    const std::uint32_t threshold = (0u - std::uint32_t{n}) % n;
    while (low < threshold) {
      product = std::uint64_t{Next32()} * n;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint16_t>(product >> 32);
}

}  // namespace mxq
