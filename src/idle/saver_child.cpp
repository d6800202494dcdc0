// The supervised saver: started, heard, its heartbeat watched, ended.
#include "idle/saver_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

// Starts the saver with its standard error on a pipe and its heartbeat on a socket pair, and reads
// both without blocking. PassOn and Silent drain them and keep what they learn (a begun line, the
// pipe's end, the last beat) in members from which the end and the silence are judged. UserBack
// can bring the deadline forward until the next beat is read. The destructor ends and reaps the
// child, then passes on its last words before it closes the descriptors.
extern char** environ;

namespace mxq {

namespace {

// The environment of the saver: the watcher's, without a Qt platform, which concerns the setup
// dialog alone: the saver runs natively on the session that the watcher watches.
std::vector<char*> SaverEnvironment() {
  std::vector<char*> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // Only pointers are gathered, so the list holds just as long as environ is left unchanged.
    if (!std::string_view(*variable).starts_with("QT_QPA_PLATFORM=")) variables.push_back(*variable);
  }
  variables.push_back(nullptr);
  return variables;
}

}  // namespace

SaverChild::SaverChild(const std::string& program, const std::vector<std::string>& words, std::set<std::string>& said)
    : said_(said), started_(std::chrono::steady_clock::now()) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // The child takes the quit signals as a program of its own does: unblocked.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  int ends[2] = {-1, -1};
  // Close-on-exec keeps these numbers out of the saver, while the copies made by dup2 stay open
  // there. Non-blocking lets PassOn read until nothing is left.
  const bool piped = ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
  int beats[2] = {-1, -1};
  const bool beating = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, beats) == 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error goes first: should the pipe's end itself be descriptor 3, the heartbeat's dup2
  // after it would overwrite it.
  if (piped) posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  if (beating) posix_spawn_file_actions_adddup2(&actions, beats[1], kBeatFd);
  std::vector<char*> environment = SaverEnvironment();
  std::string variable = std::string(Heartbeat::kVariable) + "=" + std::to_string(kBeatFd);
  // Goes in before the closing null. The list points into variable, which must live until the
  // spawn returns.
  if (beating) environment.insert(environment.end() - 1, variable.data());
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The watcher's copy must go, or the pipe would never read as ended when the saver closes its
  // own.
  if (piped) ::close(ends[1]);
  if (beating) ::close(beats[1]);
  output_ = piped ? ends[0] : -1;
  beats_ = beating ? beats[0] : -1;
  if (spawned != 0) {
    // Started is then false and the destructor signals no one, but still closes the descriptors.
    pid_ = -1;
    return;
  }
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

// No other method reaps the child, so its pid stays taken until the waitpid here, and a signal
// sent after its end hits no stranger.
SaverChild::~SaverChild() {
  if (pid_ >= 0) {
    if (!Ended()) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGTERM);
      if (!EndsWithin(kEndGrace)) ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, nullptr, 0);
  }
  PassOn();  // its last words
  for (const int fd : {pidfd_, output_, beats_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::vector<pollfd> SaverChild::Watched() const {
  std::vector<pollfd> watched;
  // A closed socket polls as ready at every turn and would keep the loop spinning, so it is left
  // out.
  for (const int fd : {pidfd_, output_, beatsClosed_ ? -1 : beats_}) {
    if (fd >= 0) watched.push_back({fd, POLLIN, 0});
  }
  return watched;
}

bool SaverChild::Ended() {
  if (pidfd_ >= 0) {
    pollfd ended{pidfd_, POLLIN, 0};
    return ::poll(&ended, 1, 0) > 0;
  }
  PassOn();
  return output_ < 0 || outputEnded_;
}

void SaverChild::PassOn() {
  char buffer[4096];
  ssize_t read = 0;
  while (output_ >= 0 && (read = ::read(output_, buffer, sizeof buffer)) > 0) pending_.append(buffer, read);
  // Zero is the pipe's end; -1, nothing to read just now, leaves the flag as it was.
  outputEnded_ |= read == 0;
  // With "a\nb" pending, "a\n" is taken and "b" waits for the rest of its line.
  for (std::size_t end = 0; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
    const std::string line = pending_.substr(0, end + 1);
    if (said_.insert(line).second) (void)!::write(STDERR_FILENO, line.data(), line.size());
  }
}

bool SaverChild::Silent() {
  char buffer[64];
  ssize_t read = -1;
  while (beats_ >= 0 && !beatsClosed_ && (read = ::read(beats_, buffer, sizeof buffer)) > 0) {
    // A beat counts from when it is read, and reading comes before judging: a watcher that was
    // itself late does not blame the saver.
    lastBeat_ = std::chrono::steady_clock::now();
    beaten_ = true;
    inputAt_.reset();  // it beats after the input: it lives
  }
  // Its end closed the socket: no longer watched, and an end that hangs is still silence.
  beatsClosed_ |= read == 0;
  return beats_ >= 0 && std::chrono::steady_clock::now() >= SilentFrom();
}

void SaverChild::UserBack() {
  // Only the first input since the last beat sets the time; were it renewed, steady input would
  // keep putting the deadline off.
  if (beaten_ && !inputAt_) inputAt_ = std::chrono::steady_clock::now();
}

int SaverChild::MillisecondsToSilence() const {
  if (beats_ < 0) return -1;
  const auto left = SilentFrom() - std::chrono::steady_clock::now();
  // Rounded up and one more, so that the wait does not end just short of the deadline: 2.3 ms left
  // gives 4, a deadline 5 ms past gives 0.
  return std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()) + 1);
}

void SaverChild::Kill() {
  if (pid_ >= 0) ::kill(pid_, SIGKILL);
}

std::chrono::steady_clock::time_point SaverChild::SilentFrom() const {
  if (!beaten_) return started_ + kStartLimit;
  // The earlier limit wins. Were the beat period 1 s, a beat at 10 s and input at 11 s would give
  // 13 s and 12.5 s, so 12.5 s.
  return inputAt_ ? std::min(lastBeat_ + kSilenceLimit, *inputAt_ + kAfterInput) : lastBeat_ + kSilenceLimit;
}

bool SaverChild::EndsWithin(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    if (Ended()) return true;
    pollfd watched{pidfd_ >= 0 ? pidfd_ : output_, POLLIN, 0};
    // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the end.
    const int left = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
    if (watched.fd < 0) {
      ::poll(nullptr, 0, left);
    } else if (::poll(&watched, 1, left) > 0 && pidfd_ < 0) {
      PassOn();
    }
  }
  return Ended();
}

}  // namespace mxq
