// The saver's own loop.
#include "system/saver_loop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "core/scene.h"

namespace mxq {

void RunSaverLoop(DrivenSaver& saver, const QuitRequest& quit, Heartbeat& heartbeat) {
  auto nextTick = std::chrono::steady_clock::now();
  while (!saver.Ended()) {
    if (!heartbeat.Beat()) return;  // the watcher has gone
    const bool ticking = saver.WantsTicks();
    int wait = -1;
    if (ticking) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextTick) {
        saver.Tick();
        nextTick = std::max(nextTick + saver.TickPeriod(), now);  // no rush to catch up after a stall
        continue;  // the tick may have ended the run, or stopped the ticks
      }
      wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(nextTick - now).count());
    }
    wait = wait < 0 ? heartbeat.MillisecondsToBeat() : std::min(wait, heartbeat.MillisecondsToBeat());
    pollfd watched[] = {{quit.Fd(), POLLIN, 0}, {saver.Fd(), POLLIN, 0}};
    if (::poll(watched, ticking ? 1 : 2, wait) < 0) continue;  // a signal, which the quit signals' thread takes
    if (watched[0].revents != 0) return;                       // a quit request
    if (!ticking && watched[1].revents != 0) {
      saver.ReadAvailable();
      nextTick = std::chrono::steady_clock::now();  // what came may want a picture at once
    }
  }
}

}  // namespace mxq
