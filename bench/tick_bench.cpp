// What one saver tick costs (wipe unless trails are on, then a step of the swarm), in the bitmap
// (Wayland's whole frames), in the ink mask (X11) and in the ink mask with its boxes drawn
// (Wayland's black with ink), against one naive fill of the whole bitmap. Each tick case
// also says how many pixels a tick hands the display (shown_px: the compositor's damage, the X
// server's fills) against how many change colour (changed_px).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/frame_pair.h"
#include "core/ink_box.h"
#include "core/scene.h"

namespace mxq {
namespace {

// What a host does with a tick's record once it has shown it: a bitmap's changed areas, an ink
// mask's paintings (the X11 saver's painter sends them, then clears them).
void Shown(Bitmap& bitmap) { bitmap.ClearChanged(); }
void Shown(InkMask& mask) { mask.ClearPainted(); }

// Pixels a tick hands on to be shown (a bitmap's changed areas, an ink mask's painted areas,
// overlaps counted each time), and pixels whose colour a tick changes.
struct TickPixels {
  double shown = 0;
  double changed = 0;
};

std::int64_t PixelsOf(std::span<const Rect> areas) {
  std::int64_t pixels = 0;
  for (const Rect& area : areas) pixels += std::int64_t{area.right - area.left} * (area.bottom - area.top);
  return pixels;
}
std::int64_t ShownPixels(const Bitmap& bitmap) { return PixelsOf(bitmap.Changed()); }
std::int64_t ShownPixels(const InkMask& mask) {
  std::int64_t pixels = 0;
  mask.ForEachPaint([&](const InkMask::Painting& painting) { pixels += PixelsOf(painting.areas); });
  return pixels;
}

// Averages over kCounted ticks after the settling ones, beside a bitmap twin of the scene (the
// same seeds draw the same swarm: it reads only whether a pixel is black) whose pixels tell
// what changed.
template <class Picture>
TickPixels CountPixels(const Settings& settings, int width, int height) {
  constexpr int kSettle = 100;
  constexpr int kCounted = 20;
  SceneOf<Picture> scene(settings, RandomGenerator::ReproducibleSeeds(1));
  SceneOf<Bitmap> twin(settings, RandomGenerator::ReproducibleSeeds(1));
  scene.Reset(width, height);
  twin.Reset(width, height);
  TickPixels sum;
  std::vector<std::uint32_t> before;
  for (int i = 0; i < kSettle + kCounted; ++i) {
    Shown(scene.GetPicture());
    const std::uint32_t* pixels = twin.GetPicture().Data();
    if (i >= kSettle) before.assign(pixels, pixels + std::size_t{static_cast<std::size_t>(width)} * height);
    scene.Tick();
    twin.Tick();
    if (i < kSettle) continue;
    sum.shown += static_cast<double>(ShownPixels(scene.GetPicture()));
    for (std::size_t p = 0; p < before.size(); ++p) sum.changed += before[p] != twin.GetPicture().Data()[p];
  }
  return {sum.shown / kCounted, sum.changed / kCounted};
}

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
  const TickPixels pixels = CountPixels<Picture>(settings, width, height);
  state.counters["shown_px"] = pixels.shown;
  state.counters["changed_px"] = pixels.changed;
}

// A tick of the bitmap drawn through two frames that take turns, as on Wayland: the compositor
// holds each frame until the next is handed, and the frame drawn in next is brought up to date
// first (a copy of its stale areas).
void RunPairedTicks(benchmark::State& state, Settings settings, int width, int height) {
  std::vector<std::uint32_t> first(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<std::uint32_t> second(first.size());
  Scene scene(settings, RandomGenerator::ReproducibleSeeds(1));
  scene.Reset(width, height, std::span<std::uint32_t>(first));
  FramePair pair;
  pair.Reset(width, height, first);
  const auto tick = [&] {
    if (pair.NeedsSecond()) pair.GiveSecond(second);
    const std::size_t other = 1 - pair.Drawing();
    pair.Released(other);  // the one handed before this is let go as the next is handed
    pair.FreeToDraw();
    scene.GetPicture().SwitchMemory(pair.DrawingPixels());
    scene.Tick();
    pair.Hand(scene.GetPicture().Changed());
    scene.GetPicture().ClearChanged();
  };
  for (int i = 0; i < 100; ++i) tick();  // settle
  for (auto _ : state) {
    tick();
    benchmark::DoNotOptimize(first.data());
  }
}

// A tick of the ink mask with the ink's boxes placed and drawn, as Wayland's black with ink does
// (every box drawn anew; the compositor's buffers are plain memory here). box_px: the pixels of
// the boxes a tick draws.
void RunBoxedTicks(benchmark::State& state, Settings settings, int width, int height) {
  MaskScene scene(settings, RandomGenerator::ReproducibleSeeds(1));
  scene.Reset(width, height);
  std::array<Rect, kInkBoxes> boxes{};
  std::array<std::vector<std::uint32_t>, kInkBoxes> pixels;
  std::int64_t drawn = 0;
  const auto tick = [&] {
    scene.Tick();
    InkBoxes(scene.GetPicture().InkAreas(), boxes, 32, scene.GetPicture().Bounds());
    for (std::size_t b = 0; b < kInkBoxes; ++b) {
      pixels[b].resize(static_cast<std::size_t>(boxes[b].Area()));
      if (!boxes[b].Empty()) DrawRecord(scene.GetPicture(), boxes[b], pixels[b]);
      drawn += boxes[b].Area();
    }
    scene.GetPicture().ClearPainted();
  };
  for (int i = 0; i < 100; ++i) tick();  // settle
  drawn = 0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    tick();
    ++ticks;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["box_px"] = static_cast<double>(drawn) / static_cast<double>(ticks);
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
  benchmark::RegisterBenchmark("BM_PairedTick/max/3840x2160", [](benchmark::State& state) {
    mxq::RunPairedTicks(state, Settings{200, 100, 20, 19, 0, 5}, 3840, 2160);
  });
  const TickCase boxed[] = {
      {"BM_BoxedTick/defaults/3840x2160", mxq::RunBoxedTicks, Settings{}, 3840, 2160},
      {"BM_BoxedTick/defaults/7680x4320", mxq::RunBoxedTicks, Settings{}, 7680, 4320},
      {"BM_BoxedTick/max/3840x2160", mxq::RunBoxedTicks, Settings{200, 100, 20, 19, 0, 5}, 3840, 2160},
  };
  for (const TickCase& tick : boxed) {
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
