// The idle counter and its alarm.
#include "idle/x11_idle.h"

#include <cstdint>
#include <cstdlib>

#include "core/errors.h"
#include "system/messages.h"
#include "x11/idle_counter.h"
#include "x11/reply.h"

namespace mxq {

namespace {

// Watches the X server's idle counter through two SYNC alarms at one threshold, for rising through
// it and for falling back. The constructor arms both, then records whether the server's saver and
// power saving are on. Crossed drains the events and notes a return in cameBack_ as it goes, so
// that flag is only as fresh as the last drain. IdleNow asks the counter itself, which also finds
// idleness that began before the alarms.
xcb_sync_int64_t Int64(std::int64_t value) {
  return {static_cast<std::int32_t>(value >> 32), static_cast<std::uint32_t>(value & 0xFFFFFFFF)};
}

}  // namespace

X11Idle::X11Idle(std::chrono::seconds threshold) : xcb_(xcb_connect(nullptr, nullptr)), threshold_(threshold) {
  // A constructor that throws gets no destructor run, so the connection is closed here first; xcb
  // wants that even for one that failed to open.
  const auto fail = [this](const char* line) {
    xcb_disconnect(xcb_);
    throw Exception(line);
  };
  if (xcb_connection_has_error(xcb_) != 0) fail("cannot open the display");
  const xcb_query_extension_reply_t* sync = xcb_get_extension_data(xcb_, &xcb_sync_id);
  if (sync == nullptr || sync->present == 0) fail("the X server has no SYNC extension, which tells idle times");
  // The server assigns extension event numbers at run time; Crossed needs this base to know an
  // alarm.
  firstEvent_ = sync->first_event;
  counter_ = FindIdleCounter(xcb_);
  if (counter_ == 0) fail("the X server has no IDLETIME counter");

  // Told each time the idle time rises through the threshold: after every stretch of input,
  // once, and never while input comes; and at the first input after it.
  alarm_ = Alarm(XCB_SYNC_TESTTYPE_POSITIVE_TRANSITION);
  backAlarm_ = Alarm(XCB_SYNC_TESTTYPE_NEGATIVE_TRANSITION);
  // Waiting for this reply also flushes the two alarm requests, which xcb had only queued.
  serverSaverAtStart_ = ServerSaverOn();
  powerSavingAtStart_ = PowerSavingOn();
}

xcb_sync_alarm_t X11Idle::Alarm(std::uint32_t transition) {
  const xcb_sync_alarm_t alarm = xcb_generate_id(xcb_);
  // In milliseconds, as the counter runs: 300 s gives 300000, so hi is 0 and lo 300000.
  const xcb_sync_int64_t value = Int64(threshold_.count());
  // Zero leaves the trigger value where it is after each firing, and a transition alarm stays
  // active.
  const xcb_sync_int64_t delta = Int64(0);
  // X reads the values in ascending order of the mask's bits, so the array must keep that order;
  // each 64-bit value takes two entries, high half first.
  const std::uint32_t mask = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                             XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS;
  // clang-format off
  const std::uint32_t values[] = {counter_,   XCB_SYNC_VALUETYPE_ABSOLUTE, static_cast<std::uint32_t>(value.hi),
                                  value.lo,   transition,
                                  static_cast<std::uint32_t>(delta.hi), delta.lo, 1};
  // clang-format on
  xcb_sync_create_alarm(xcb_, alarm, mask, values);
  return alarm;
}

bool X11Idle::ServerSaverOn() {
  const Reply<xcb_get_screen_saver_reply_t> reply{
      xcb_get_screen_saver_reply(xcb_, xcb_get_screen_saver(xcb_), nullptr)};
  // No reply on a working connection is an X error and counts as off; on a broken one the display
  // is gone.
  if (!reply && xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
  return reply && reply->timeout != 0;
}

bool X11Idle::PowerSavingOn() {
  const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(xcb_, &xcb_dpms_id);
  if (dpms == nullptr || dpms->present == 0) return false;
  const Reply<xcb_dpms_info_reply_t> reply{xcb_dpms_info_reply(xcb_, xcb_dpms_info(xcb_), nullptr)};
  if (!reply && xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
  return reply && reply->state != 0;
}

X11Idle::~X11Idle() { xcb_disconnect(xcb_); }

bool X11Idle::Crossed() {
  bool crossed = false;
  while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(xcb_)}) {
    // The mask strips the bit that marks events sent by other clients. Errors arrive here too,
    // with type 0, and are skipped.
    if ((event->response_type & 0x7F) != firstEvent_ + XCB_SYNC_ALARM_NOTIFY) continue;
    const xcb_sync_alarm_t alarm = reinterpret_cast<const xcb_sync_alarm_notify_event_t*>(event.get())->alarm;
    crossed |= alarm == alarm_;
    cameBack_ |= alarm == backAlarm_;
  }
  // Checked after the loop because xcb_poll_for_event returns null both for an empty queue and for
  // a broken connection.
  if (xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
  return crossed;
}

bool X11Idle::IdleNow() {
  const Reply<xcb_sync_query_counter_reply_t> reply{
      xcb_sync_query_counter_reply(xcb_, xcb_sync_query_counter(xcb_, counter_), nullptr)};
  if (!reply && xcb_connection_has_error(xcb_) != 0) LostTheDisplay();
  // Reaching the threshold exactly counts: at 300 s, 300000 ms is idle and 299999 is not.
  return reply && IdleMilliseconds(*reply) >= threshold_.count();
}

}  // namespace mxq
