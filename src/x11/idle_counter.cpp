// The IDLETIME counter, found among the server's system counters.
#include "x11/idle_counter.h"

#include <cstring>
#include <string_view>

#include "x11/reply.h"

namespace mxq {

xcb_sync_counter_t FindIdleCounter(xcb_connection_t* xcb) {
  const xcb_query_extension_reply_t* sync = xcb_get_extension_data(xcb, &xcb_sync_id);
  if (sync == nullptr || sync->present == 0) return 0;
  const Reply<xcb_sync_initialize_reply_t> initialized{
      xcb_sync_initialize_reply(xcb, xcb_sync_initialize(xcb, 3, 1), nullptr)};
  const Reply<xcb_sync_list_system_counters_reply_t> counters{
      xcb_sync_list_system_counters_reply(xcb, xcb_sync_list_system_counters(xcb), nullptr)};
  if (!counters) return 0;
  // Read by hand: each entry is a counter (4 bytes), its resolution (8), its name's length (2)
  // and the name, padded to 4 bytes as a whole (libxcb's iterator pads the name alone and so
  // misreads every entry after the first).
  const auto* at = reinterpret_cast<const std::uint8_t*>(counters.get() + 1);
  const std::uint8_t* end = at + counters->length * 4 - (sizeof *counters - 32);
  for (std::uint32_t i = 0; i < counters->counters_len && at + 14 <= end; ++i) {
    std::uint32_t counter = 0;
    std::uint16_t length = 0;
    std::memcpy(&counter, at, sizeof counter);
    std::memcpy(&length, at + 12, sizeof length);
    if (at + 14 + length > end) break;
    if (std::string_view(reinterpret_cast<const char*>(at + 14), length) == "IDLETIME") return counter;
    at += (14 + length + 3) / 4 * 4;
  }
  return 0;
}

std::int64_t IdleMilliseconds(const xcb_sync_query_counter_reply_t& reply) {
  return (static_cast<std::int64_t>(reply.counter_value.hi) << 32) | reply.counter_value.lo;
}

}  // namespace mxq
