// The X server's IDLETIME counter (the SYNC extension): how long it has been since the last input,
// milliseconds, whoever holds the grabs. The idle watcher waits on it; the saver reads it while
// it waits for another program's grab, to know whether the user is back.
#pragma once

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace mxq {

// The counter, SYNC initialised; 0 when the server has no SYNC or no IDLETIME counter.
xcb_sync_counter_t FindIdleCounter(xcb_connection_t* xcb);

// The counter's value of a reply, milliseconds.
std::int64_t IdleMilliseconds(const xcb_sync_query_counter_reply_t& reply);

}  // namespace mxq
