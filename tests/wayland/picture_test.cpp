// What the compositor shows of an output's picture is exactly the core's bitmap: run under a
// headless sway (by the end-to-end tests) with one output, or two at scales 1 and 2, each named in
// PICTURE_OUTPUTS by its mode ("640x480=HEADLESS-1 800x600=HEADLESS-2") for grim. Each output gets an
// overlay surface and a picture of the kind the saver would use; a bitmap scene with the same
// seeds ticks whenever the picture does. After the ticks, grim reads each output back and every
// physical pixel must be the bitmap's.
#include <wayland-client.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/scene.h"
#include "viewporter-client-protocol.h"
#include "wayland/connection.h"
#include "wayland/frames_picture.h"
#include "wayland/ink_picture.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace mxq {
namespace {

constexpr int kTicks = 150;  // the swarm's first spread over the output, and some of its gathering
constexpr std::uint64_t kSeed = 11;

// One output, its overlay surface, its picture and the bitmap it must show.
struct Output {
  wl_output* output = nullptr;
  std::string mode;  // physical pixels, "640x480"
  int scale = 1;
  int width = 0, height = 0;  // logical size, as configured
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  std::unique_ptr<OutputPicture> picture;
  std::unique_ptr<Scene> twin;
  wl_callback* frame = nullptr;
  int ticks = 0;
};

const wl_output_listener kOutput = {
    [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const char*,
       const char*, std::int32_t) {},
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
      if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->mode = std::to_string(width) + "x" + std::to_string(height);
      }
    },
    [](void*, wl_output*) {},
    [](void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {}};

const zwlr_layer_surface_v1_listener kLayer = {
    [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
      zwlr_layer_surface_v1_ack_configure(layer, serial);
      static_cast<Output*>(data)->width = static_cast<int>(width);
      static_cast<Output*>(data)->height = static_cast<int>(height);
    },
    [](void*, zwlr_layer_surface_v1*) {}};

const wl_callback_listener kFrame = {[](void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  static_cast<Output*>(data)->frame = nullptr;
}};

// The output's name, from PICTURE_OUTPUTS; empty when it is not there.
std::string NameOf(const Output& output) {
  const char* names = std::getenv("PICTURE_OUTPUTS");
  const std::string all = names != nullptr ? names : "";
  const std::size_t at = all.find(output.mode + "=");
  if (at == std::string::npos) return "";
  const std::size_t begin = at + output.mode.size() + 1;
  return all.substr(begin, all.find(' ', begin) - begin);
}

// What grim shows of the output: its physical pixels as RGB, row by row; empty on failure.
std::vector<unsigned char> Shown(const Output& output) {
  const std::string command = "grim -t ppm -o '" + NameOf(output) + "' -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  int width = 0, height = 0, top = 0;
  std::vector<unsigned char> pixels;
  if (std::fscanf(pipe, "P6 %d %d %d", &width, &height, &top) == 3 && std::fgetc(pipe) != EOF) {
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    if (std::fread(pixels.data(), 1, pixels.size(), pipe) != pixels.size()) pixels.clear();
  }
  ::pclose(pipe);
  return pixels;
}

struct Case {
  const char* name;
  Settings settings;
  bool ink;                      // black with ink, else whole frames
  std::optional<bool> outgrown;  // whether the ink covers much of the picture at the end
};

class PictureTest : public testing::TestWithParam<Case> {};

TEST_P(PictureTest, EachOutputShowsExactlyTheBitmap) {
  const Case& param = GetParam();
  std::vector<std::unique_ptr<Output>> outputs;
  WaylandConnection connection({[&](std::uint32_t, wl_output* output) {
                                  outputs.push_back(std::make_unique<Output>());
                                  outputs.back()->output = output;
                                  wl_output_add_listener(output, &kOutput, outputs.back().get());
                                },
                                [](wl_seat*) {}, [](std::uint32_t) {}});
  connection.Roundtrip();
  connection.Roundtrip();  // the outputs' descriptions
  const WaylandGlobals& globals = connection.Globals();
  ASSERT_NE(globals.layerShell, nullptr);
  ASSERT_NE(globals.viewporter, nullptr);
  ASSERT_NE(globals.subcompositor, nullptr);
  for (const auto& output : outputs) ASSERT_NE(NameOf(*output), "") << "an output not named: " << output->mode;
  for (auto& output : outputs) {
    output->surface = wl_compositor_create_surface(globals.compositor);
    output->viewport = wp_viewporter_get_viewport(globals.viewporter, output->surface);
    output->layer = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, output->surface, output->output,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "mxq-test");
    zwlr_layer_surface_v1_add_listener(output->layer, &kLayer, output.get());
    zwlr_layer_surface_v1_set_anchor(output->layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(output->layer, -1);
    wl_surface_commit(output->surface);
  }
  connection.Roundtrip();  // the configures
  std::uint64_t stream = 0;
  for (auto& output : outputs) {
    ASSERT_GT(output->width, 0);
    const int wide = output->width * output->scale;
    const int high = output->height * output->scale;
    const std::uint64_t seed = kSeed + stream++;
    if (param.ink) {  // as the output lays it: the black stretched to the surface
      wp_viewport_set_destination(output->viewport, output->width, output->height);
      output->picture = std::make_unique<InkPicture>(globals, output->surface, param.settings,
                                                     RandomGenerator::ReproducibleSeeds(seed));
    } else {
      wl_surface_set_buffer_scale(output->surface, output->scale);
      output->picture =
          std::make_unique<FramesPicture>(globals.shm, param.settings, RandomGenerator::ReproducibleSeeds(seed));
    }
    output->picture->Make(wide, high, output->scale, true);
    output->twin = std::make_unique<Scene>(param.settings, RandomGenerator::ReproducibleSeeds(seed));
    output->twin->Reset(wide, high);
  }
  // Ticks as the saver's: one a frame, resting while the compositor holds every buffer.
  const auto show = [&](Output& output) {
    if (!output.picture->Show(output.surface)) return;
    output.frame = wl_surface_frame(output.surface);
    wl_callback_add_listener(output.frame, &kFrame, &output);
    wl_surface_commit(output.surface);
  };
  for (auto& output : outputs) show(*output);
  for (;;) {
    bool busy = false;
    for (auto& output : outputs) {
      if (output->frame != nullptr) {
        busy = true;
        continue;
      }
      if (output->ticks == kTicks) continue;
      busy = true;
      if (output->ticks == kTicks / 2) output->picture->Rescale(output->scale);  // shown whole anew
      if (output->picture->Tick()) {
        output->twin->Tick();
        ++output->ticks;
        show(*output);
      }
    }
    if (!busy) break;
    connection.Roundtrip();  // frames done, buffers let go
  }
  for (auto& output : outputs) {
    const std::vector<unsigned char> shown = Shown(*output);
    const Bitmap& bitmap = output->twin->GetPicture();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3) << "grim";
    int wrong = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < bitmap.Height(); ++y) {
      for (int x = 0; x < bitmap.Width(); ++x) {
        const std::uint32_t pixel = bitmap.Data()[static_cast<std::size_t>(y) * bitmap.Width() + x];
        const unsigned char* seen = &shown[(static_cast<std::size_t>(y) * bitmap.Width() + x) * 3];
        if (seen[0] == ((pixel >> 16) & 0xFF) && seen[1] == ((pixel >> 8) & 0xFF) && seen[2] == (pixel & 0xFF))
          continue;
        if (wrong++ == 0) firstX = x, firstY = y;
      }
    }
    if (param.outgrown) {
      EXPECT_EQ(output->picture->Outgrown(), *param.outgrown)
          << "whole frames would cost less, at scale " << output->scale;
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the bitmap at scale " << output->scale << ", the first at " << firstX << ","
                        << firstY;
  }
  for (auto& output : outputs) {
    if (output->frame != nullptr) wl_callback_destroy(output->frame);
    output->picture.reset();
    wp_viewport_destroy(output->viewport);
    zwlr_layer_surface_v1_destroy(output->layer);
    wl_surface_destroy(output->surface);
    wl_output_destroy(output->output);
  }
  connection.Roundtrip();
}

// NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce.
INSTANTIATE_TEST_SUITE_P(Settings, PictureTest,
                         testing::Values(Case{"ink_defaults", Settings{}, true, false},
                                         Case{"ink_many_wide", Settings{60, 15, 20, 12, 0, 5}, true, true},
                                         Case{"ink_thin", Settings{50, 1, 15, 10, 0, 5}, true, std::nullopt},
                                         Case{"frames_trails", Settings{20, 3, 9, 8, 1, 5}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxq
