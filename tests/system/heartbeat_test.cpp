// The saver's heartbeat: a byte a period on the watcher's socket, the watcher's end heard, and the
// alarm that ends a loop that has stopped going round.
#include "system/heartbeat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace mxq {
namespace {

// A socket pair whose second end the environment names, as the watcher hands it to the saver.
class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    // Above 2, as the watcher's descriptor is.
    const int saverEnd = ::fcntl(ends_[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends_[1]);
    ends_[1] = saverEnd;
    ::setenv(Heartbeat::kVariable, std::to_string(saverEnd).c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(Heartbeat::kVariable);
    if (ends_[0] >= 0) ::close(ends_[0]);
  }
  // The bytes the watcher's end has now.
  int Beats() {
    int count = 0;
    char byte;
    while (::recv(ends_[0], &byte, 1, MSG_DONTWAIT) == 1) ++count;
    return count;
  }

  int ends_[2] = {-1, -1};
};

TEST_F(HeartbeatTest, BeatsOnceAPeriodAndHearsTheWatchersEnd) {
  Heartbeat heartbeat;
  EXPECT_EQ(::getenv(Heartbeat::kVariable), nullptr) << "no program started later inherits it";
  EXPECT_TRUE(heartbeat.Beat());
  EXPECT_TRUE(heartbeat.Beat());
  EXPECT_EQ(Beats(), 1) << "the first round beats, the next within the period does not";
  EXPECT_GT(heartbeat.MillisecondsToBeat(), 0);
  EXPECT_LE(heartbeat.MillisecondsToBeat(), Heartbeat::kBeatPeriod.count());
  std::this_thread::sleep_for(Heartbeat::kBeatPeriod);
  EXPECT_EQ(heartbeat.MillisecondsToBeat(), 0);
  EXPECT_TRUE(heartbeat.Beat());
  EXPECT_EQ(Beats(), 1);
  ::close(ends_[0]);  // the watcher has gone
  ends_[0] = -1;
  std::this_thread::sleep_for(Heartbeat::kBeatPeriod);
  EXPECT_FALSE(heartbeat.Beat()) << "the run is to end";
}

TEST_F(HeartbeatTest, ADescriptorThatIsNoSocketIsNoWatcher) {
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
  const int high = ::fcntl(pipe[1], F_DUPFD_CLOEXEC, 10);
  ::setenv(Heartbeat::kVariable, std::to_string(high).c_str(), 1);
  Heartbeat heartbeat;
  std::this_thread::sleep_for(Heartbeat::kBeatPeriod);
  EXPECT_TRUE(heartbeat.Beat());
  char byte;
  EXPECT_EQ(::read(pipe[0], &byte, 1), -1) << "nothing written to it";
  for (const int fd : {pipe[0], pipe[1], high}) ::close(fd);
}

TEST(HeartbeatAlarmTest, ALoopThatStopsGoingRoundEndsTheProcessWithOneLine) {
  int error[2];
  ASSERT_EQ(::pipe(error), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(error[1], STDERR_FILENO);
    Heartbeat heartbeat;
    heartbeat.Beat();
    for (;;) ::pause();  // a loop that hangs, in a call that never returns
  }
  ::close(error[1]);
  std::string said;
  char buffer[256];
  for (ssize_t read; (read = ::read(error[0], buffer, sizeof buffer)) > 0;) said.append(buffer, read);
  ::close(error[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(said, "mxq: the saver's loop has not gone round for 5 s; it ends\n");
}

}  // namespace
}  // namespace mxq
