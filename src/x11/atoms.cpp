// The atoms' names, asked together.
#include "x11/atoms.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "x11/reply.h"

namespace mxq {

// Sends every intern request before reading any reply, so the wait is about one round trip rather
// than one per name. Each table row pairs a name with the member that receives its atom.
Atoms::Atoms(xcb_connection_t* xcb) {
  const std::array<std::pair<std::string_view, xcb_atom_t*>, 6> atoms{{
      {"WM_PROTOCOLS", &wmProtocols},
      {"WM_DELETE_WINDOW", &wmDeleteWindow},
      {"_NET_WM_STATE", &netWmState},
      {"_NET_WM_STATE_FULLSCREEN", &netWmStateFullscreen},
      {"_NET_WM_STATE_ABOVE", &netWmStateAbove},
      {"_NET_WM_ICON", &netWmIcon},
  }};
  std::array<xcb_intern_atom_cookie_t, atoms.size()> asked{};
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // The 0 has the server create a name it does not know yet.
    asked[i] = xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(atoms[i].first.size()), atoms[i].first.data());
  }
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(xcb, asked[i], nullptr)};
    // Without a reply the member keeps its initial XCB_ATOM_NONE.
    if (reply) *atoms[i].second = reply->atom;
  }
}

}  // namespace mxq
