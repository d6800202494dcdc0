// What one saver tick costs (wipe unless trails are on, then a step of the swarm), in the bitmap
// (Wayland) and in the ink mask (X11), against one naive fill of the whole bitmap.
#include <benchmark/benchmark.h>

#include "core/scene.h"

namespace mxq {
namespace {

// What a host does with a tick's record once it has shown it: a bitmap's changed areas, an ink
// mask's paintings (the X11 saver's painter sends them, then clears them).
void Shown(Bitmap& bitmap) { bitmap.ClearChanged(); }
void Shown(InkMask& mask) { mask.ClearPainted(); }

template <class Picture>
void RunTicks(benchmark::State& state, Settings settings, int width, int height) {
  SceneOf<Picture> scene(settings, RandomGenerator::ReproducibleSeeds(1));
  scene.Reset(width, height);
  for (int i = 0; i < 100; ++i) scene.Tick();  // settle
  for (auto _ : state) {
    Shown(scene.GetPicture());
    scene.Tick();
    benchmark::DoNotOptimize(scene.GetPicture());
  }
}

// One fill of every pixel, as a tick that wipes the whole bitmap pays. The colour is not black,
// so the fill cannot be narrowed to what was drawn before it.
void FullWipe(benchmark::State& state, int width, int height) {
  Bitmap buffer;
  buffer.SetSize(width, height);
  buffer.GetCanvas().SetBrushColor(0x010101);
  for (auto _ : state) {
    buffer.GetCanvas().FillRect(buffer.Bounds());
    benchmark::DoNotOptimize(buffer.Data());
  }
}

}  // namespace
}  // namespace mxq

int main(int argc, char** argv) {
  using mxq::Settings;
  // Each case with the picture it ticks: the bitmap (Wayland) or the ink mask (X11).
  struct TickCase {
    const char* name;
    void (*run)(benchmark::State&, Settings, int, int);
    Settings settings;
    int width;
    int height;
  };
  constexpr auto bitmap = mxq::RunTicks<mxq::Bitmap>;
  constexpr auto mask = mxq::RunTicks<mxq::InkMask>;
  const TickCase ticks[] = {
      {"BM_Tick/defaults/1920x1080", bitmap, Settings{}, 1920, 1080},
      {"BM_Tick/defaults/3840x2160", bitmap, Settings{}, 3840, 2160},
      {"BM_Tick/trails/1920x1080", bitmap, Settings{8, 9, 9, 8, 1, 5}, 1920, 1080},
      {"BM_Tick/max/3840x2160", bitmap, Settings{200, 100, 20, 19, 0, 5}, 3840, 2160},
      {"BM_MaskTick/defaults/1920x1080", mask, Settings{}, 1920, 1080},
      {"BM_MaskTick/200_bugs/7680x4320", mask, Settings{200, 9, 9, 8, 0, 5}, 7680, 4320},
      {"BM_MaskTick/max/3840x2160", mask, Settings{200, 100, 20, 19, 0, 5}, 3840, 2160},
  };
  for (const TickCase& tick : ticks) {
    benchmark::RegisterBenchmark(
        tick.name, [tick](benchmark::State& state) { tick.run(state, tick.settings, tick.width, tick.height); });
  }
  benchmark::RegisterBenchmark("BM_FullWipe/3840x2160",
                               [](benchmark::State& state) { mxq::FullWipe(state, 3840, 2160); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
