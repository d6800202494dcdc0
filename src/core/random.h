// The pseudo-random generator behind the swarm: uniform draws and re-seeding.
#pragma once

#include <cstdint>
#include <functional>

namespace mxq {

class RandomGenerator {
 public:
  // Where Randomize takes its seeds from.
  using SeedSource = std::function<std::uint64_t()>;

  // Seeds from the time of day, as the program does.
  RandomGenerator();
  // Seeds from the given source, now and at every Randomize: a fixed sequence gives a
  // reproducible run.
  explicit RandomGenerator(SeedSource source);

  // A run that repeats: the seeds are seed, seed + 1, seed + 2, ...
  static RandomGenerator Reproducible(std::uint64_t seed);
  static SeedSource ReproducibleSeeds(std::uint64_t seed);

  // Uniform in 0 .. n - 1, n taken as an unsigned 16-bit count, so Random(0) is 0.
  std::uint16_t Random(std::uint16_t n);

  // Re-seeds from the seed source.
  void Randomize();

  void Seed(std::uint64_t seed);

 private:
  std::uint32_t Next32();

  SeedSource source_;
  std::uint64_t state_ = 0;
};

// Nanoseconds of the wall clock: differs from run to run.
std::uint64_t TimeOfDaySeed();

}  // namespace mxq
