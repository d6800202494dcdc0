// When the idle watcher runs the saver: the one rule, apart from where its facts come from.
#pragma once

namespace mxq {

struct WatchedMoment {
  bool crossed = false;    // the desktop has just become idle for the threshold
  bool idleAgain = false;  // asked at the start, or as a hold or the desktop's shield went: idle
                           // for the threshold now
  bool saverRuns = false;
  bool held = false;      // an application holds the saver off (the service's holds, gnome-session's
                          // inhibitors, KDE's published holds)
  bool shielded = false;  // the desktop's own screen shield or lock is up
};

// Whether the saver starts now.
constexpr bool SaverDue(const WatchedMoment& moment) {
  return (moment.crossed || moment.idleAgain) && !moment.saverRuns && !moment.held && !moment.shielded;
}

}  // namespace mxq
