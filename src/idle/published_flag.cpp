// A published state: its signal matched, then its method asked once.
#include "idle/published_flag.h"

#include <systemd/sd-bus.h>

namespace mxq {

std::unique_ptr<PublishedFlag> PublishedFlag::Start(Bus& bus, const Source& source, std::function<void(bool)> changed) {
  std::unique_ptr<PublishedFlag> flag(new PublishedFlag(std::move(changed)));
  // The match first, so that no change is missed between the answer and the signal.
  if (sd_bus_match_signal(
          bus.Get(), &flag->match_, source.service, source.path, source.interface, source.signal,
          [](sd_bus_message* m, void* data, sd_bus_error*) {
            static_cast<PublishedFlag*>(data)->Changed(m);
            return 0;
          },
          flag.get()) < 0) {
    return nullptr;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  int up = 0;
  if (sd_bus_message_new_method_call(bus.Get(), &call, source.service, source.path, source.interface, source.method) >=
      0) {
    sd_bus_message_set_auto_start(call, 0);
    if (sd_bus_call(bus.Get(), call, 0, nullptr, &reply) >= 0 && sd_bus_message_read(reply, "b", &up) >= 0) {
      flag->up_ = up != 0;
    }
  }
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return flag;
}

PublishedFlag::~PublishedFlag() { sd_bus_slot_unref(match_); }

void PublishedFlag::Changed(sd_bus_message* signal) {
  int up = 0;
  if (sd_bus_message_read(signal, "b", &up) < 0 || (up != 0) == up_) return;
  up_ = up != 0;
  changed_(up_);
}

}  // namespace mxq
