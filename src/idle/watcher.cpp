// The idle watcher's loop: idleness, holds, the saver it runs, the end.
#include "idle/watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "idle/bus.h"
#include "idle/mutter_idle.h"
#include "idle/published_flag.h"
#include "idle/saver_child.h"
#include "idle/saver_due.h"
#include "idle/screensaver_service.h"
#include "idle/session_inhibitors.h"
#include "idle/session_lock.h"
#include "idle/wayland_idle.h"
#include "idle/x11_idle.h"
#include "system/exit_codes.h"
#include "system/helpers.h"
#include "system/instance_lock.h"
#include "system/messages.h"
#include "system/platform.h"
#include "system/quit_request.h"

extern char** environ;

namespace mxq {

namespace {

// The saver's words: the watcher's, without --idle and its value.
std::vector<std::string> SaverWords(char** argv) {
  std::vector<std::string> words;
  for (char** word = argv; *word != nullptr; ++word) {
    const std::string_view text = *word;
    if (text == "--idle" || text == "-idle") {
      if (word[1] != nullptr) ++word;
      continue;
    }
    if (text.starts_with("--idle=") || text.starts_with("-idle=")) continue;
    words.emplace_back(text);
  }
  return words;
}

// The saver's program: mxq-saver beside the watcher, else mxq, which runs the saver itself.
std::string SaverProgram() {
  const std::string helper = HelperPath("mxq-saver");
  return helper.empty() ? ProgramPath() : helper;
}

}  // namespace

namespace {

// The idle source of the session: the compositor's protocol, else (GNOME) mutter's idle monitor
// on the bus; the X server's counter on X11.
std::unique_ptr<IdleSource> OpenIdleSource(Platform platform, Bus* bus, std::chrono::seconds threshold) {
  if (platform != Platform::kWayland) return std::make_unique<X11Idle>(threshold);
  try {
    return std::make_unique<WaylandIdle>(threshold);
  } catch (const Exception&) {
    std::unique_ptr<IdleSource> mutter = bus != nullptr ? MutterIdle::Start(*bus, threshold) : nullptr;
    if (!mutter) throw;
    return mutter;
  }
}

// GNOME's Blank Screen Delay in seconds (org.gnome.desktop.session idle-delay, 0 for never), as
// gsettings tells it; nothing outside GNOME or without gsettings.
std::optional<long> GnomeBlankDelay() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop == nullptr || std::string_view(desktop).find("GNOME") == std::string_view::npos) return std::nullopt;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("gsettings"), const_cast<char*>("get"),
                  const_cast<char*>("org.gnome.desktop.session"), const_cast<char*>("idle-delay"), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "gsettings", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  std::string text;
  char buffer[64];
  for (ssize_t read = 0; spawned == 0 && (read = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, read);
  }
  ::close(ends[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  constexpr std::string_view kType = "uint32 ";  // "uint32 300"
  if (!text.starts_with(kType)) return std::nullopt;
  char* end = nullptr;
  const long seconds = std::strtol(text.c_str() + kType.size(), &end, 10);
  return end != text.c_str() + kType.size() ? std::optional<long>(seconds) : std::nullopt;
}

// "an idle watcher runs here already ..." from the running watcher's note ("PID SECONDS").
std::string AlreadyRuns(const std::string& note) {
  const std::size_t blank = note.find(' ');
  if (blank == std::string::npos) return "an idle watcher runs on this desktop already";
  const std::string pid = note.substr(0, blank);
  return "an idle watcher runs on this desktop already (PID " + pid + ", --idle " + note.substr(blank + 1) +
         "): 'kill " + pid + "' ends it";
}

}  // namespace

namespace {

// One watcher's state between its wake-ups: what it watches, who holds the saver off, the saver.
class Watcher {
 public:
  Watcher(Platform platform, std::chrono::seconds threshold, std::vector<std::string> words)
      : words_(std::move(words)) {
    bus_ = Bus::OpenSession();
    idle_ = OpenIdleSource(platform, bus_.get(), threshold);
    if (bus_) JoinBus();
    system_ = Bus::OpenSystem();
    if (system_) lock_ = SessionLock::Start(*system_, [this] { giveWay_ = true; });  // asked, not waited for
    if (!lock_) system_.reset();                                                     // nothing to hear there
  }

  // Waits for the next word of the desktop, the bus or the saver; false once the quit request came.
  bool Wait(const QuitRequest& quit) {
    std::vector<pollfd> watched{{quit.Fd(), POLLIN, 0}, {idle_->Fd(), POLLIN, 0}};
    if (bus_) watched.push_back({bus_->Fd(), bus_->Events(), 0});
    if (system_) watched.push_back({system_->Fd(), system_->Events(), 0});
    if (saver_) {
      for (const pollfd& saverWatched : saver_->Watched()) watched.push_back(saverWatched);
    }
    int wait = askIdle_ ? 0 : bus_ ? bus_->WaitMilliseconds() : -1;
    const auto atMost = [&wait](int milliseconds) {
      if (milliseconds >= 0 && (wait < 0 || wait > milliseconds)) wait = milliseconds;
    };
    if (system_) atMost(system_->WaitMilliseconds());
    // Looked at again every few seconds: a hold of the desktop's own setting, a bus to rejoin.
    if (heldOff_ || busLost_) atMost(kLookAgainMilliseconds);
    if (saver_) atMost(saver_->MillisecondsToSilence());
    if (::poll(watched.data(), watched.size(), wait) < 0) return true;
    return watched[0].revents == 0;  // the saver, if any, ends with the watcher
  }

  // Acts on what came: the bus processed once a wake for every party on it, the saver run when due.
  void Act() {
    if (bus_ && !bus_->Process()) LeaveBus();
    busServed_ |= bus_ && bus_->Ready();
    if (system_ && !system_->Process()) {  // no word of the session's lock from now on
      lock_.reset();
      system_.reset();
    }
    if (serviceRefused_) ServedByAnother();
    if (!bus_ && busLost_ && (bus_ = Bus::OpenSession())) {
      busLost_ = false;
      JoinBus();
    }
    // GNOME's blank or lock, KDE's: nothing of the saver would show; logind's lock or a sleep: a
    // locker comes, which needs the grabs.
    if (giveWay_) {
      giveWay_ = false;
      saver_.reset();
    }
    const bool crossed = idle_->Crossed();
    if (const bool back = idle_->CameBack(); back && saver_) saver_->UserBack();
    // A saver that no longer beats holds the screen and the grabs: freed at once.
    if (saver_ && saver_->Silent()) {
      SayOnce("the saver stopped answering; ended it, which frees the screen");
      saver_->Kill();
      saver_.reset();
    }
    if (saver_) saver_->PassOn();
    if (saver_ && saver_->Ended()) saver_.reset();
    WatchedMoment moment;
    moment.crossed = crossed;
    if (heldOff_ && !idle_->HeldOff()) {
      heldOff_ = false;
      askIdle_ = true;
    }
    if (askIdle_) {
      askIdle_ = false;
      moment.idleAgain = idle_->IdleNow();
    }
    moment.saverRuns = saver_ != nullptr;
    moment.held = (service_ && service_->Held()) || (session_ && session_->Held()) || (kdeHolds_ && kdeHolds_->Up());
    moment.shielded =
        std::any_of(shields_.begin(), shields_.end(), [](const auto& shield) { return shield && shield->Up(); });
    if (!SaverDue(moment)) return;
    // Asked only when the saver is due: it costs a round trip to the display.
    if (idle_->HeldOff()) {
      heldOff_ = true;
      return;
    }
    RunSaver();
  }

 private:
  static constexpr int kLookAgainMilliseconds = IdleSource::kHeldOffRecheckMilliseconds;

  // The parties on the bus: the screen-saver service (a hold's end may bring the saver now),
  // gnome-session's inhibitors, the desktop's shield; KDE's holds once another program is heard to
  // serve the holds. Nothing here waits for the bus.
  void JoinBus() {
    service_ = ScreenSaverService::Start(
        *bus_, [this] { askIdle_ = true; }, [this] { serviceRefused_ = true; });
    session_ = SessionInhibitors::Start(*bus_, [this] { askIdle_ = true; });
    shields_[0] = PublishedFlag::Start(*bus_, PublishedFlag::kGnomeShield, ShieldRaised());
    shields_[1] = PublishedFlag::Start(*bus_, PublishedFlag::kGnomeScreenSaver, ShieldRaised());
    if (!service_) ServedByAnother();
  }

  // The desktop's shields: one that comes up ends the saver under it (nothing of it would show).
  std::function<void(bool)> ShieldRaised() {
    return [this](bool up) { giveWay_ |= up; };
  }

  // Another program serves the holds (KDE Plasma): its shield, and what it publishes of the holds,
  // whose end may bring the saver now.
  void ServedByAnother() {
    serviceRefused_ = false;
    service_.reset();
    if (!bus_) return;
    shields_[2] = PublishedFlag::Start(*bus_, PublishedFlag::kOtherShield, ShieldRaised());
    kdeHolds_ = PublishedFlag::Start(*bus_, PublishedFlag::kKdeHolds, [this](bool held) { askIdle_ |= !held; });
  }

  void SayOnce(const std::string& line) {
    if (said_.insert(line + "\n").second) SayLine(line);
  }

  // The bus went, its holds with it: said once, and a new bus at the session's address joined.
  void LeaveBus() {
    idle_->BusLost();  // where the bus told the idle time, nothing is left to watch
    // Said once for a bus that served: not again for a try at one that was not up yet.
    if (busServed_) SayLine("lost the session bus, and the holds on it; joining it again once it is back");
    busServed_ = false;
    service_.reset();
    session_.reset();
    for (auto& shield : shields_) shield.reset();
    kdeHolds_.reset();
    bus_.reset();
    busLost_ = true;
    askIdle_ = true;
  }

  void RunSaver() {
    const std::string program = SaverProgram();
    if (!program.empty()) saver_ = std::make_unique<SaverChild>(program, words_, said_);
    if (saver_ && !saver_->Started()) saver_.reset();
    if (!saver_ && !toldNoSaver_) {
      SayLine("cannot run the saver: neither mxq-saver nor mxq can be started from beside " +
              std::filesystem::read_symlink("/proc/self/exe").string());
      toldNoSaver_ = true;
    }
  }

  const std::vector<std::string> words_;
  std::unique_ptr<Bus> bus_;  // one connection for all that is said on the bus
  std::unique_ptr<IdleSource> idle_;
  std::unique_ptr<ScreenSaverService> service_;
  std::unique_ptr<SessionInhibitors> session_;
  std::array<std::unique_ptr<PublishedFlag>, 3> shields_;  // GNOME Shell's under both names; another's
  std::unique_ptr<PublishedFlag> kdeHolds_;
  std::unique_ptr<Bus> system_;  // only while it tells of the session's lock
  std::unique_ptr<SessionLock> lock_;
  std::set<std::string> said_;  // the savers' lines passed on so far
  std::unique_ptr<SaverChild> saver_;
  bool askIdle_ = true;   // whether the desktop is idle now: at the start, and when a hold ends
  bool heldOff_ = false;  // the desktop's own setting held the saver off when it was due
  bool giveWay_ = false;
  bool serviceRefused_ = false;  // another program owns the screen-saver service's name
  bool busLost_ = false;
  bool busServed_ = false;  // the bus answered its greeting
  bool toldNoSaver_ = false;
};

}  // namespace

int RunIdleWatcher(const SaverOptions& options, char** argv, QuitSignals& quitSignals) {
  const Platform platform = SessionPlatform();
  QuietenDesktopLibraries();
  InstanceLock lock = InstanceLock::ForDesktop("idle " + DesktopIdentity(platform));
  if (lock.state() == InstanceLock::State::kTaken) {
    SayLine(AlreadyRuns(lock.Note()));
    return kExitOrderly;
  }
  if (const std::string refusal = lock.Refusal("the idle watcher"); !refusal.empty()) {
    SayLine(refusal);
    return kExitFailure;
  }
  if (!DesktopAnswers(platform)) return kExitCannotReachDesktop;
  try {
    const QuitRequest quit;
    const QuitSignals::Handling quitHandling(quitSignals, [&quit] { quit.Request(); });
    const std::chrono::seconds threshold(*options.idleSeconds);
    Watcher watcher(platform, threshold, SaverWords(argv));
    // GNOME blanks (and locks) the screen at its own time: a saver due no sooner is never seen.
    if (const std::optional<long> blank = GnomeBlankDelay(); blank && *blank > 0 && *blank <= threshold.count()) {
      SayLine("GNOME blanks the screen after " + std::to_string(*blank) + " s, " +
              (*blank < threshold.count() ? "before" : "as soon as") + " the saver's " +
              std::to_string(threshold.count()) +
              " s: set a longer Blank Screen Delay in Settings, Power "
              "(gsettings set org.gnome.desktop.session idle-delay SECONDS), or a shorter --idle");
    }
    // Set up: a second watcher reads who runs here.
    lock.SetNote(std::to_string(::getpid()) + " " + std::to_string(*options.idleSeconds));
    while (watcher.Wait(quit)) watcher.Act();
    return kExitOrderly;
  } catch (const std::exception& error) {
    SayLine(error.what());
    return kExitFailure;
  }
}

}  // namespace mxq
