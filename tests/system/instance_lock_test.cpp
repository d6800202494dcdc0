// The instance lock: one holder at a time, freed when the holder dies.
#include "system/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "unprivileged.h"

namespace mxq {
namespace {

using State = InstanceLock::State;

// Locks and reads back in one process on purpose. A POSIX record lock belongs to the whole process
// and would be granted twice here, so the second object must be refused by some other means. The
// inner scope then ends the first holder while the folder and path live on.
TEST(InstanceLockTest, OneHolderAtATime) {
  testing::TempDir dir;
  const auto file = dir / "mxq.lock";
  {
    InstanceLock first(file);
    EXPECT_EQ(first.state(), State::kHeld);
    EXPECT_EQ(InstanceLock(file).state(), State::kTaken);
  }
  // This temporary gets the lock and gives it up again at the end of the statement.
  EXPECT_EQ(InstanceLock(file).state(), State::kHeld) << "freed with its holder";
}

TEST(InstanceLockTest, ALaterStartReadsTheHoldersNote) {
  testing::TempDir dir;
  const auto file = dir / "mxq.lock";
  InstanceLock first(file);
  // The first note is longer than the second and has a line break. If SetNote only wrote over the
  // start of the file, "\nnot this" would stay behind the new text and the comparison below would
  // fail.
  first.SetNote("1234 300\nnot this");
  first.SetNote("1234 300");  // replaced whole
  const InstanceLock second(file);
  EXPECT_EQ(second.state(), State::kTaken);
  EXPECT_EQ(second.Note(), "1234 300");
}

TEST(InstanceLockTest, SomethingOtherThanAFileAtThePathIsTold) {
  testing::TempDir dir;
  const auto folder = dir / "folder.lock";
  const auto link = dir / "link.lock";
  const auto fifo = dir / "fifo.lock";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // The link's target is never made. An open that followed the link and was allowed to create a
  // file would make "elsewhere", which the last check looks for.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), link.c_str()), 0);
  // Opening a fifo can block until its other end is opened, so a lock that opened it carelessly
  // would hang here instead of answering.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {folder, link, fifo}) {
    EXPECT_EQ(InstanceLock(path).state(), State::kNotAFile) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere")) << "the link is not followed";
}

TEST(InstanceLockTest, ALockThatCannotBeOpenedIsRefusedWithWhy) {
  // A file at mode 000, and a folder the user may not write in: neither may let a second
  // instance run beside the first.
  struct Case {
    const char* what;
    std::filesystem::perms file;  // unknown: no file
    std::filesystem::perms folder;
  };
  const Case cases[] = {{"file at 000", std::filesystem::perms::none, std::filesystem::perms::owner_all},
                        {"folder at 0500", std::filesystem::perms::unknown, std::filesystem::perms(0500)}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto file = dir / "mxq.lock";
    if (c.file != std::filesystem::perms::unknown) {
      testing::WriteText(file, "");
      std::filesystem::permissions(file, c.file);
    }
    std::filesystem::permissions(dir.path(), c.folder);
    EXPECT_TRUE(testing::AsUnprivilegedUser(dir.path(), [&] {
      const InstanceLock lock(file);
      return lock.state() == State::kRefused &&
             lock.Refusal("the saver") == "cannot open the lock " + file.string() +
                                              " (Permission denied); make it and its folder yours to start the saver";
    })) << c.what;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  }
  testing::TempDir dir;
  EXPECT_EQ(InstanceLock(dir / "mxq.lock").Refusal("the saver"), "") << "held";
}

// The child takes the lock, reports over the pipe and sleeps until SIGKILL, which runs no
// destructor: only the kernel can free the lock. The waitpid matters because kill returns before
// the child is gone.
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
    // Reached only if a handled signal ends the pause. _Exit skips destructors and exit handlers,
    // so the child does none of the parent's cleanup.
    std::_Exit(0);
  }
  char c = 0;
  // Blocks until the child has tried for the lock; without it the parent could get there first.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(InstanceLock(file).state(), State::kTaken);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(InstanceLock(file).state(), State::kHeld);
}

// The /tmp fallback folder, removed afterwards when the test made it.
class DefaultPathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!fallbackExisted_) std::filesystem::remove_all(fallback_);
  }

  const std::filesystem::path fallback_ = "/tmp/mxq-" + std::to_string(::getuid());
  // Read before the test body can make DefaultPath create the folder. It must stay declared after
  // fallback_, since members are initialised in that order.
  const bool fallbackExisted_ = std::filesystem::exists(fallback_);
  testing::TempDir runtime_;  // made with mode 0700
};

TEST_F(DefaultPathTest, APrivateRuntimeFolderHoldsTheLock) {
  const testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime_.path().c_str());
  EXPECT_EQ(InstanceLock::DefaultPath("x11 :0"), runtime_ / "mxq-x11_:0.lock");
}

TEST_F(DefaultPathTest, WithoutASafeRuntimeFolderTheLockGoesToAPrivateTmpFolder) {
  // True only if the lock lies directly in the fallback folder and that folder's mode is exactly
  // 0700. The mask also covers the sticky and set-id bits, so 01700 would fail as 0755 does.
  const auto fallsBack = [&] {
    const auto path = InstanceLock::DefaultPath("x11 :0");
    return path && path->parent_path() == fallback_ &&
           (std::filesystem::status(fallback_).permissions() & std::filesystem::perms::all) ==
               std::filesystem::perms::owner_all;
  };
  {
    const testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", nullptr);
    EXPECT_TRUE(fallsBack()) << "unset";
  }
  {
    const testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", "relative");
    EXPECT_TRUE(fallsBack()) << "relative";
  }
  {
    const testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", (runtime_ / "missing").c_str());
    EXPECT_TRUE(fallsBack()) << "missing";
  }
  const testing::ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime_.path().c_str());
  // Anyone may write, anyone may write under the sticky bit, and only the group may write: each is
  // enough for a refusal.
  for (const auto mode : {std::filesystem::perms(0777), std::filesystem::perms(01777), std::filesystem::perms(0720)}) {
    std::filesystem::permissions(runtime_.path(), mode);
    EXPECT_TRUE(fallsBack()) << "writable by others: " << std::oct << static_cast<int>(mode);
  }
  std::filesystem::permissions(runtime_.path(), std::filesystem::perms(0755));
  EXPECT_EQ(InstanceLock::DefaultPath("x11 :0"), runtime_ / "mxq-x11_:0.lock") << "readable by others is fine";
  // Only root can give a folder to another user. Its mode is still the accepted 0755, so the owner
  // alone must cause the fallback.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(runtime_.path().c_str(), 65534, 65534), 0);
    EXPECT_TRUE(fallsBack()) << "another user's folder";
  }
}

TEST(LockFileNameTest, EachDesktopHasOneFileNameOfItsOwn) {
  EXPECT_EQ(InstanceLock::FileName("x11 :0"), "mxq-x11_:0.lock");
  EXPECT_EQ(InstanceLock::FileName("wayland /run/user/1000/wayland-1"),
            "mxq-wayland_%2Frun%2Fuser%2F1000%2Fwayland-1.lock");
  EXPECT_EQ(InstanceLock::FileName("x11 ../../etc/x"), "mxq-x11_..%2F..%2Fetc%2Fx.lock") << "never a path";
  // The length 9 is given because the text holds a NUL, at which a plain C string would end.
  EXPECT_EQ(InstanceLock::FileName(std::string("x11 a\nb\0c", 9)), "mxq-x11_a%0Ab%00c.lock");
  // This text has 309 characters and its partner below one more at the end, so cutting alone would
  // give both the same file name.
  const std::string longName = "wayland /" + std::string(300, 'w');
  const std::string cut = InstanceLock::FileName(longName);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_NE(cut, InstanceLock::FileName(longName + "x")) << "the hash tells long names apart";
}

}  // namespace
}  // namespace mxq
