// A published state: its signal matched, then its method asked once, neither waited for.
#include "idle/published_flag.h"

#include <systemd/sd-bus.h>

namespace mxq {

namespace {

PublishedFlag& Of(void* data) { return *static_cast<PublishedFlag*>(data); }

}  // namespace

std::unique_ptr<PublishedFlag> PublishedFlag::Start(Bus& bus, const Source& source, std::function<void(bool)> changed) {
  std::unique_ptr<PublishedFlag> flag(new PublishedFlag(std::move(changed)));
  // The match first, so that no change is missed between the answer and the signal.
  const bool matched = bus.Match(
      &flag->match_, source.service, source.path, source.interface, source.signal,
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        Of(data).Changed(m);
        return 0;
      },
      flag.get());
  if (!matched) return nullptr;
  // Not started for the asking: a service that is not running is down.
  bus.Send(
      &flag->asked_, bus.NewCall(source.service, source.path, source.interface, source.method),
      [](sd_bus_message* m, void* data, sd_bus_error*) {
        if (sd_bus_message_is_method_error(m, nullptr) == 0) Of(data).Changed(m);
        return 0;
      },
      flag.get());
  return flag;
}

PublishedFlag::~PublishedFlag() {
  sd_bus_slot_unref(asked_);
  sd_bus_slot_unref(match_);
}

void PublishedFlag::Changed(sd_bus_message* message) {
  int up = 0;
  if (sd_bus_message_read(message, "b", &up) < 0 || (up != 0) == up_) return;
  up_ = up != 0;
  changed_(up_);
}

}  // namespace mxq
