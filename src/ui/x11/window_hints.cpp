// The _MOTIF_WM_HINTS property: flags, functions, decorations, input mode, status.
#include "ui/x11/window_hints.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/x11/connection.h"
#include "x11/reply.h"

namespace mxq {

namespace {
// Fills five 32-bit words and puts them on the window in place of any earlier hints. The bits of
// the first word say which of the next two count.
constexpr std::uint32_t kFunctionsGiven = 1u << 0;
constexpr std::uint32_t kDecorationsGiven = 1u << 1;
constexpr std::uint32_t kMove = 1u << 2;
constexpr std::uint32_t kClose = 1u << 5;
constexpr std::uint32_t kBorder = 1u << 1;
constexpr std::uint32_t kTitle = 1u << 3;
constexpr std::uint32_t kMenu = 1u << 4;
}  // namespace

void OfferOnlyMoveAndClose(const QWidget& window) {
  xcb_connection_t* xcb = QtXcbConnection();
  // Checked before winId below, which would otherwise create the native window.
  if (xcb == nullptr || window.windowHandle() == nullptr) return;
  constexpr std::string_view kName = "_MOTIF_WM_HINTS";
  const Reply<xcb_intern_atom_reply_t> atom{
      xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, kName.size(), kName.data()), nullptr)};
  if (!atom) return;
  // The words come to 3, 36 (4 + 32) and 26 (2 + 8 + 16), then two zeros whose flags are not set.
  const std::array<std::uint32_t, 5> hints = {kFunctionsGiven | kDecorationsGiven, kMove | kClose,
                                              kBorder | kTitle | kMenu, 0, 0};
  // The atom is both the property's name and its type; the length counts 32-bit items, not bytes.
  xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom->atom, atom->atom, 32,
                      hints.size(), hints.data());
  xcb_flush(xcb);
}

}  // namespace mxq
