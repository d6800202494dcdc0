// The X server draws exactly the core's pixels: the same ticks of the same seed drawn in a 32-bit
// bitmap and, through an ink mask and the painter's fills, in a window, which is read back. Needs
// an X server of depth 24 ($DISPLAY); the end-to-end tests run it under a private Xvfb.
#include "x11/painter.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

#include "core/scene.h"
#include "x11/reply.h"
#include "x11/window_format.h"

namespace mxq {
namespace {

constexpr int kW = 300;
constexpr int kH = 200;

struct Case {
  const char* name;
  Settings settings;
  bool zeroed;  // ticks on the white start and the zeroed swarm, as behind the setup dialog
};

class PainterTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    xcb_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(xcb_), 0) << "no X server at $DISPLAY";
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
    ASSERT_EQ(screen->root_depth, 24);
    window_ = xcb_generate_id(xcb_);
    const std::uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, kW, kH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(xcb_, window_);
    xcb_flush(xcb_);
    // Drawn only once it shows: what goes to an unmapped window is lost.
    while (const Reply<xcb_generic_event_t> event{xcb_wait_for_event(xcb_)}) {
      if ((event->response_type & 0x7F) == XCB_EXPOSE) break;
    }
    std::string why;
    const auto format = WindowPixelFormat(xcb_, window_, why);
    ASSERT_TRUE(format) << why;
    format_ = *format;
  }
  void TearDown() override { xcb_disconnect(xcb_); }

  // The window's pixels against the bitmap's, as 0xRRGGBB; the number that differ.
  int Differences(const Bitmap& bitmap) {
    const Reply<xcb_get_image_reply_t> image{
        xcb_get_image_reply(xcb_, xcb_get_image(xcb_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, kW, kH, ~0u), nullptr)};
    EXPECT_TRUE(image);
    if (!image || xcb_get_image_data_length(image.get()) != kW * kH * 4) return -1;
    const auto* shown = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    int differ = 0;
    for (int i = 0; i < kW * kH; ++i) differ += (shown[i] & 0xFFFFFF) != (bitmap.Data()[i] & 0xFFFFFF);
    return differ;
  }

  // The whole window in a colour that no picture has: a repaint that leaves any of it shows.
  void Spoil() {
    const xcb_gcontext_t gc = xcb_generate_id(xcb_);
    const std::uint32_t colour = 0x123456;
    xcb_create_gc(xcb_, gc, window_, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t whole{0, 0, kW, kH};
    xcb_poly_fill_rectangle(xcb_, window_, gc, 1, &whole);
    xcb_free_gc(xcb_, gc);
  }

  xcb_connection_t* xcb_ = nullptr;
  xcb_window_t window_ = 0;
  PixelFormat format_;
};

TEST_P(PainterTest, TheServerShowsTheBitmapsPixels) {
  const Case& c = GetParam();
  constexpr std::uint64_t kSeed = 77;
  Scene bitmap(c.settings, RandomGenerator::ReproducibleSeeds(kSeed));
  MaskScene mask(c.settings, RandomGenerator::ReproducibleSeeds(kSeed), format_.Black());
  X11Painter painter(xcb_, window_, format_);
  if (c.zeroed) {
    bitmap.Make(kW, kH);
    mask.Make(kW, kH);
  } else {
    bitmap.Reset(kW, kH);
    mask.Reset(kW, kH);
  }
  for (int tick = 1; tick <= 300; ++tick) {
    bitmap.Tick();
    mask.Tick();
    painter.Show(window_, mask.GetPicture());
    if (tick == 150 && !c.zeroed) {  // a repaint in the middle
      bitmap.Restart();
      mask.Restart();
      painter.Show(window_, mask.GetPicture());
    }
    if (tick % 50 == 0) {
      ASSERT_EQ(Differences(bitmap.GetPicture()), 0) << "tick " << tick;
    }
  }
  if (c.zeroed) {  // repainted whole from the mask alone, over a window spoiled first
    Spoil();
    ASSERT_GT(Differences(bitmap.GetPicture()), kW * kH / 2) << "the spoiling took";
    painter.ShowTwoColours(window_, mask.GetPicture());
    EXPECT_EQ(Differences(bitmap.GetPicture()), 0) << "repainted";
  }
}

// NumBugs, BugThick, BugLength, BugSpeed, BugTrails, BugBounce. Long steps on the small window
// send many lines over its edges.
INSTANTIATE_TEST_SUITE_P(Lines, PainterTest,
                         testing::Values(Case{"thin", Settings{60, 1, 15, 10, 0, 5}, false},
                                         Case{"wide_odd", Settings{40, 7, 30, 20, 0, 5}, false},
                                         Case{"wide_even", Settings{40, 8, 30, 20, 0, 5}, false},
                                         Case{"trailing", Settings{30, 3, 12, 8, 1, 5}, false},
                                         Case{"thin_trailing", Settings{30, 1, 12, 8, 1, -2}, false},
                                         Case{"clipped", Settings{200, 20, 300, 0, 0, 5}, false},
                                         Case{"clipped_trailing", Settings{100, 1, 250, 0, 1, 5}, false},
                                         Case{"behind_the_dialog", Settings{20, 3, 40, 30, 1, 5}, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxq
