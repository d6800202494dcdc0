// The instance lock: one holder at a time, freed when the holder dies.
#include "system/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_dir.h"

namespace mxq {
namespace {

using State = InstanceLock::State;

TEST(InstanceLockTest, OneHolderAtATime) {
  testing::TempDir dir;
  const auto file = dir / "mxq.lock";
  {
    InstanceLock first(file);
    EXPECT_EQ(first.state(), State::kHeld);
    EXPECT_EQ(InstanceLock(file).state(), State::kTaken);
  }
  EXPECT_EQ(InstanceLock(file).state(), State::kHeld) << "freed with its holder";
}

TEST(InstanceLockTest, AKilledHolderFreesTheLock) {
  testing::TempDir dir;
  const auto file = dir / "mxq.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    InstanceLock held(file);
    char c = held.state() == State::kHeld ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    std::_Exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(InstanceLock(file).state(), State::kTaken);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(InstanceLock(file).state(), State::kHeld);
}

TEST(InstanceLockTest, TheDefaultPlaceIsPrivate) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/test", 1);
  EXPECT_EQ(InstanceLock::DefaultPath(), "/run/user/test/mxq.lock");
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto path = InstanceLock::DefaultPath();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->parent_path(), "/tmp/mxq-" + std::to_string(::getuid()));
  EXPECT_EQ(std::filesystem::status(path->parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace mxq
