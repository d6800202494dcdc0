// The idle watcher's loop: idleness, holds, the saver it runs, the end.
#include "idle/watcher.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "idle/mutter_idle.h"
#include "idle/screensaver_service.h"
#include "idle/session_bus.h"
#include "idle/session_inhibitors.h"
#include "idle/wayland_idle.h"
#include "idle/x11_idle.h"
#include "system/helpers.h"
#include "system/exit_codes.h"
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

// The saver running as a child of the watcher, and a descriptor that is readable once it ends.
class SaverChild {
 public:
  explicit SaverChild(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The child takes the quit signals as a program of its own does: unblocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The saver without the toolkit, beside the watcher; else this program, which runs it.
    const std::string helper = HelperPath("mxq-saver");
    const std::string program = helper.empty() ? "/proc/self/exe" : helper;
    const int spawned = posix_spawn(&pid_, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw Exception("cannot start the saver");
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~SaverChild() {
    if (!Ended()) ::kill(pid_, SIGTERM);  // the watcher ends: its saver with it
    ::waitpid(pid_, nullptr, 0);
    if (fd_ >= 0) ::close(fd_);
  }
  SaverChild(const SaverChild&) = delete;
  SaverChild& operator=(const SaverChild&) = delete;

  int Fd() const { return fd_; }
  bool Ended() const {
    pollfd ended{fd_, POLLIN, 0};
    return fd_ < 0 || ::poll(&ended, 1, 0) > 0;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

int RunIdleWatcher(const SaverOptions& options, char** argv, QuitSignals& quitSignals) {
  const Platform platform = ChoosePlatform();
  QuietenDesktopLibraries();
  if (platform == Platform::kOther) {
    SayLine("--idle watches X11 and Wayland desktops, not the Qt platform '" + std::string(std::getenv("QT_QPA_PLATFORM")) + "'");
    return kExitFailure;
  }
  const InstanceLock lock = InstanceLock::ForDesktop("idle " + DesktopIdentity(platform));
  if (lock.state() == InstanceLock::State::kTaken) return kExitOrderly;
  if (!DesktopAnswers(platform)) return kExitCannotReachDesktop;
  try {
    const QuitRequest quit;
    const QuitSignals::Handling quitHandling(quitSignals, [&quit] { quit.Request(); });
    const std::chrono::seconds threshold(*options.idleSeconds);
    // One connection to the session bus, where there is one, for all that is said there.
    std::unique_ptr<SessionBus> bus = SessionBus::Open();
    std::unique_ptr<IdleSource> source;
    bool idleOnTheBus = false;  // it processes the bus as it reads, and cannot do without it
    if (platform == Platform::kWayland) {
      try {
        source = std::make_unique<WaylandIdle>(threshold);
      } catch (const Exception&) {
        // GNOME: mutter's idle monitor on the session bus.
        if (bus) source = MutterIdle::Start(*bus, threshold);
        if (!source) throw;
        idleOnTheBus = true;
      }
    } else {
      source = std::make_unique<X11Idle>(threshold);
    }
    IdleSource& idle = *source;
    // A hold that ends while the desktop is idle already: the saver comes now.
    bool released = false;
    std::unique_ptr<ScreenSaverService> service;
    std::unique_ptr<SessionInhibitors> session;
    if (bus) {
      service = ScreenSaverService::Start(*bus, [&released] { released = true; });
      session = SessionInhibitors::Start(*bus, [&released] { released = true; });
    }
    const std::vector<std::string> words = SaverWords(argv);
    std::unique_ptr<SaverChild> saver;
    for (;;) {
      std::vector<pollfd> watched{{quit.Fd(), POLLIN, 0}, {idle.Fd(), POLLIN, 0}};
      if (bus) watched.push_back({bus->Fd(), bus->Events(), 0});
      if (saver) watched.push_back({saver->Fd(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), bus ? bus->WaitMilliseconds() : -1) < 0) continue;
      if (watched[0].revents != 0) return kExitOrderly;  // the saver, if any, ends with the watcher
      // A bus that went takes its holds with it, and is watched no more.
      if (bus && !idleOnTheBus && !bus->Process()) {
        service.reset();
        session.reset();
        bus.reset();
      }
      bool due = idle.Crossed();
      if (released) {
        released = false;
        due |= idle.IdleNow();
      }
      if (saver && saver->Ended()) saver.reset();
      const bool held = (service && service->Held()) || (due && !saver && session && session->Held());
      if (due && !saver && !held) saver = std::make_unique<SaverChild>(words);
    }
  } catch (const std::exception& error) {
    SayLine(error.what());
    return kExitFailure;
  }
}

}  // namespace mxq
