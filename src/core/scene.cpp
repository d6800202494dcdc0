// One saver's picture: reset and tick.
#include "core/scene.h"

namespace mxq {

RandomGenerator::SeedSource Scene::StreamSeeds(std::uint64_t stream) {
  return [stream] { return TimeOfDaySeed() + stream * 0x9E3779B97F4A7C15ull; };
}

Scene::Scene(const Settings& settings, RandomGenerator::SeedSource seeds)
    : settings_(settings), random_(std::move(seeds)), swarm_(settings, random_) {}

void Scene::MakeBitmap(int width, int height, std::span<std::uint32_t> pixels) {
  if (pixels.empty()) {
    bitmap_.SetSize(width, height);
  } else {
    bitmap_.SetSize(width, height, pixels);
  }
}

void Scene::Restart() {
  Wipe();
  random_.Randomize();
  swarm_.ResetScene(bitmap_.Width(), bitmap_.Height());
}

void Scene::Reset(int width, int height, std::span<std::uint32_t> pixels) {
  MakeBitmap(width, height, pixels);
  Restart();
}

void Scene::Tick() {
  Canvas& canvas = bitmap_.GetCanvas();
  canvas.SetBrushColor(kBlack);
  if (settings_.BugTrails == 0) Wipe();
  swarm_.StepSwarm(canvas, bitmap_.Width(), bitmap_.Height());
}

void Scene::Wipe() {
  Canvas& canvas = bitmap_.GetCanvas();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(bitmap_.Bounds());
}

}  // namespace mxq
