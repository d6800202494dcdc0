// The atoms that the saver's own windows name, interned once per connection, in one round trip.
#pragma once

#include <xcb/xcb.h>

namespace mxq {

struct Atoms {
  // Every atom asked at once; one the server does not give is XCB_ATOM_NONE.
  explicit Atoms(xcb_connection_t* xcb);
  Atoms() = default;

  xcb_atom_t wmProtocols = XCB_ATOM_NONE;
  xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
  xcb_atom_t netWmState = XCB_ATOM_NONE;
  xcb_atom_t netWmStateFullscreen = XCB_ATOM_NONE;
  xcb_atom_t netWmStateAbove = XCB_ATOM_NONE;
  xcb_atom_t netWmIcon = XCB_ATOM_NONE;
};

}  // namespace mxq
