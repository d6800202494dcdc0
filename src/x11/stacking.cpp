// The windows above a window, from the root's stacking order.
#include "x11/stacking.h"

#include <algorithm>

#include "core/rect.h"
#include "x11/reply.h"

namespace mxq {

namespace {

// Decides whether the stacking keeps a window from being seen whole, by walking its parent's
// children, which the server lists from bottom to top, from just above the window. The walk ends
// at the first foreign window that overlaps it. Both geometries are relative to the same parent,
// so their rectangles compare without translation.
Rect AreaOf(const xcb_get_geometry_reply_t& geometry) {
  return {geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
}

}  // namespace

bool CoveredByAnother(xcb_connection_t* xcb, xcb_window_t parent, xcb_window_t window,
                      const std::function<bool(xcb_window_t)>& ours) {
  // Both requests go out before either reply is awaited, which costs one round trip instead of
  // two.
  const auto treeAsked = xcb_query_tree(xcb, parent);
  const auto ownAsked = xcb_get_geometry(xcb, window);
  const Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(xcb, treeAsked, nullptr)};
  const Reply<xcb_get_geometry_reply_t> own{xcb_get_geometry_reply(xcb, ownAsked, nullptr)};
  bool covered = !tree || !own;
  if (!covered) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
    const xcb_window_t* at = std::find(children, end, window);
    covered = at == end;
    for (const xcb_window_t* above = at == end ? end : at + 1; above < end && !covered; ++above) {
      if (ours(*above)) continue;
      const auto attributesAsked = xcb_get_window_attributes(xcb, *above);
      const auto geometryAsked = xcb_get_geometry(xcb, *above);
      const Reply<xcb_get_window_attributes_reply_t> attributes{
          xcb_get_window_attributes_reply(xcb, attributesAsked, nullptr)};
      const Reply<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(xcb, geometryAsked, nullptr)};
      // A window destroyed since the tree was read gives a null reply and covers nothing.
      covered = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && geometry &&
                !AreaOf(*geometry).Intersected(AreaOf(*own)).Empty();
    }
  }
  return covered;
}

}  // namespace mxq
