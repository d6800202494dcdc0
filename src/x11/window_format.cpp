// A window's name and visual, asked of the server.
#include "x11/window_format.h"

#include "x11/reply.h"

namespace mxq {

std::string WindowName(xcb_window_t window) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), kDigits[window & 0xF]);
    window >>= 4;
  } while (window != 0);
  return "window 0x" + hex;
}

std::optional<PixelFormat> WindowPixelFormat(xcb_connection_t* xcb, xcb_window_t window, std::string& why) {
  const Reply<xcb_get_window_attributes_reply_t> attributes{
      xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr)};
  if (!attributes) {
    why = "there is no " + WindowName(window);
    return std::nullopt;
  }
  const bool inputOnly = attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
  const xcb_visualid_t visual = attributes->visual;
  if (inputOnly) {
    why = WindowName(window) + " is InputOnly: nothing can be drawn in it";
    return std::nullopt;
  }
  const xcb_setup_t* setup = xcb_get_setup(xcb);
  PixelFormat format;
  bool found = false;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem && !found; xcb_screen_next(&screen)) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem && !found; xcb_depth_next(&depth)) {
      for (auto type = xcb_depth_visuals_iterator(depth.data); type.rem; xcb_visualtype_next(&type)) {
        if (type.data->visual_id != visual) continue;
        // A DirectColor pixel indexes colormap entries, which may hold anything: black could show
        // yellow, ink black, while the mask counts it as ink. Only TrueColor pixels are the colours.
        found = type.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
        format.depth = depth.data->depth;
        format.redMask = type.data->red_mask;
        format.greenMask = type.data->green_mask;
        format.blueMask = type.data->blue_mask;
        break;
      }
    }
  }
  if (!found || !format.Drawable()) {
    why = WindowName(window) + " has a visual of depth " + std::to_string(format.depth) +
          " that is not TrueColor: nothing can be drawn in it";
    return std::nullopt;
  }
  return format;
}

}  // namespace mxq
