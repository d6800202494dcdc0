// Whole-file reads that read only regular files and never block, and the crash-safe replacement
// that changes nothing but a regular file.
#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "file_size_limit.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace mxq {
namespace {

namespace fs = std::filesystem;
using State = FileRead::State;
using testing::AsUnprivilegedUser;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Runs ReadRegularFile and ReplaceFileContents against real files in a temporary folder that
// belongs to the single test. Most tests put something at file_, attempt a read or a save, then
// check the content, the metadata and the folder's listing, since a save that goes wrong could
// leave a temporary file behind. Tests that rely on permission bits make the call through
// AsUnprivilegedUser, because root is not bound by those bits.
class FileIoTest : public ::testing::Test {
 protected:
  // Sorted because directory_iterator promises no order. Names with a leading dot are listed too,
  // which is how a stray temporary file shows up.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before file_, whose initialiser uses it.
  TempDir dir_;
  fs::path file_ = dir_ / "WUBL.INI";
};

TEST_F(FileIoTest, ReadsARegularFileWhole) {
  // The explicit length of 21 keeps the text beyond the embedded NUL, where a plain C string would
  // stop after "[Options]".
  WriteText(file_, std::string("[Options]\0\nNumBugs=3\n", 21));
  const FileRead read = ReadRegularFile(file_);
  EXPECT_EQ(read.state, State::kRead);
  EXPECT_EQ(read.bytes, std::string("[Options]\0\nNumBugs=3\n", 21));
  EXPECT_EQ(ReadRegularFile(dir_ / "none").state, State::kMissing);
  // A link whose target does not exist counts as missing, not as unreadable.
  fs::create_symlink("none", dir_ / "dangling");
  EXPECT_EQ(ReadRegularFile(dir_ / "dangling").state, State::kMissing);
}

TEST_F(FileIoTest, AMissingFileIsCreatedWithItsFolderAndTheUmasksMode) {
  const auto nested = dir_ / "a" / "b" / "WUBL.INI";
  // New files start from 0666, and 0666 without the bits of 027 gives the 0640 expected below. The
  // umask belongs to the whole process, so it is put back before an assertion can leave the test.
  const mode_t saved = ::umask(027);
  const bool replaced = ReplaceFileContents(nested, "[Options]\nNumBugs=3\n");
  ::umask(saved);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(ReadText(nested), "[Options]\nNumBugs=3\n");
  EXPECT_EQ(fs::status(nested).permissions(), fs::perms(0640));
}

TEST_F(FileIoTest, FollowsASymbolicLinkAndKeepsIt) {
  const auto real = dir_ / "real.ini";
  WriteText(real, "old");
  fs::create_symlink("real.ini", file_);
  EXPECT_EQ(ReadRegularFile(file_).bytes, "old");
  ASSERT_TRUE(ReplaceFileContents(file_, "new"));
  // The new content has to land on the link's target; a rename onto the link's own path would turn
  // it into a regular file.
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(ReadText(real), "new");
}

TEST_F(FileIoTest, KeepsThePermissionBits) {
  WriteText(file_, "[Options]\n");
  fs::permissions(file_, fs::perms(0640));
  // Filtered through this umask, 0640 would shrink to 0600.
  const mode_t saved = ::umask(077);  // the umask does not take bits of a kept mode
  const bool replaced = ReplaceFileContents(file_, "x");
  ::umask(saved);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));
}

// What can stand in the settings file's place, and be neither read nor replaced.
struct OddFile {
  const char* name;
  std::function<void(const fs::path&)> make;
};

// The fixture is not itself parameterised, so the parameter comes in through the second base.
class OddFileTest : public FileIoTest, public ::testing::WithParamInterface<OddFile> {};

TEST_P(OddFileTest, IsNeitherReadNorReplaced) {
  GetParam().make(file_);
  // Taken after make, because link_to_a_fifo puts a second entry beside the file.
  const std::vector<std::string> entries = Entries();
  struct stat before {};
  // An ASSERT that fails inside make leaves only that lambda, so this check also stops the test
  // when nothing was created.
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  EXPECT_EQ(ReadRegularFile(file_).state, State::kUnreadable);  // and returns: no FIFO blocks it
  EXPECT_FALSE(ReplaceFileContents(file_, "[Options]\n"));
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  // stat follows links, so for the link cases this compares the target's inode. A regular file put
  // in place of the link would show another one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Entries(), entries) << "a temporary file stayed";
}

INSTANTIATE_TEST_SUITE_P(
    InThePlaceOfTheFile, OddFileTest,
    ::testing::Values(OddFile{"folder", [](const fs::path& p) { fs::create_directory(p); }},
                      OddFile{"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
                      OddFile{"link_to_a_fifo",
                              [](const fs::path& p) {
                                ASSERT_EQ(::mkfifo((p.string() + ".fifo").c_str(), 0600), 0);
                                // The target is a bare file name, which resolves against the
                                // link's own folder.
                                fs::create_symlink(p.filename().string() + ".fifo", p);
                              }},
                      OddFile{"link_to_dev_zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
                      OddFile{"socket",
                              [](const fs::path& p) {
                                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                sockaddr_un address{};
                                address.sun_family = AF_UNIX;
                                std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
                                // Binding creates the socket's entry in the folder, and it stays
                                // there after the descriptor is closed.
                                ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                                ::close(fd);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileIoTest, AFileOverTheLimitIsUnreadable) {
  WriteText(file_, std::string(100, 'x'));
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
  EXPECT_EQ(ReadRegularFile(file_, 100).state, State::kRead);
  EXPECT_EQ(ReadRegularFile(file_, 99).state, State::kUnreadable);
  fs::resize_file(file_, std::uintmax_t{1} << 30);  // sparse: not one byte of it is read
  EXPECT_EQ(ReadRegularFile(file_).state, State::kUnreadable);
}

TEST_F(FileIoTest, AFullDiskFailsAndLeavesTheOldFile) {
  const std::string old = "[Options]\nNumBugs=1\n; " + std::string(100, 'x') + "\n";
  WriteText(file_, old);
  bool replaced = true;
  {
    // The old text is 123 bytes, so the doubled text of 246 cannot fit in 64. The limit's scope
    // holds only the save, and the checks run after it has ended.
    const testing::FileSizeLimit limit(64);
    replaced = ReplaceFileContents(file_, old + old);
  }
  EXPECT_FALSE(replaced);
  EXPECT_EQ(ReadText(file_), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"WUBL.INI"}) << "temporary file left";
}

TEST_F(FileIoTest, RemovesLeftoversOfItsOwnNamingOnly) {
  // A leftover is a dot, the file's name, a dot and six letters or digits. The first two match and
  // go; "toolong1" has eight characters, "ab-12_" has a dash and an underscore, and the others do
  // not carry this file's name.
  for (const char* name : {".WUBL.INI.abc123", ".WUBL.INI.ZZZZZZ", ".WUBL.INI.toolong1", ".WUBL.INI.ab-12_",
                           ".other.ini.abc123", "notes"}) {
    WriteText(dir_ / name, "x");
  }
  ASSERT_TRUE(ReplaceFileContents(file_, "new"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{".WUBL.INI.ab-12_", ".WUBL.INI.toolong1", ".other.ini.abc123",
                                                 "WUBL.INI", "notes"}));
}

TEST_F(FileIoTest, ALeftoverThatALiveSaveHoldsStays) {
  // A live save holds a lock on its temporary file until it has renamed it.
  WriteText(dir_ / ".WUBL.INI.live01", "being written");
  WriteText(dir_ / ".WUBL.INI.dead01", "left by a killed save");
  // A flock lock belongs to the open file description, so it conflicts with another open of the
  // same file even within this process. The descriptor has to stay open until the save and the
  // listing are done.
  const int held = ::open((dir_ / ".WUBL.INI.live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(ReplaceFileContents(file_, "new"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{".WUBL.INI.live01", "WUBL.INI"}));
  ::close(held);
}

TEST_F(FileIoTest, SavesAtTheSameMomentAllSucceed) {
  // Two processes saving the same file, as two setup dialogs may: no save removes the other's
  // temporary file, and every one of them lands whole.
  constexpr int kSaves = 400;
  pid_t children[2];
  for (int n = 0; n < 2; ++n) {
    children[n] = ::fork();
    if (children[n] == 0) {
      int failed = 0;
      // The children write different letters and lengths, 100 times 'a' and 101 times 'b', so a
      // mixed or shortened result can be told from a whole one.
      for (int i = 0; i < kSaves; ++i) failed += ReplaceFileContents(file_, std::string(100 + n, 'a' + n)) ? 0 : 1;
      // _Exit skips destructors, so a child does not delete the folder its sibling and parent
      // still use. The exit status carries the result to the parent.
      std::_Exit(failed == 0 ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  const std::string last = ReadText(file_);
  EXPECT_TRUE(last == std::string(100, 'a') || last == std::string(101, 'b')) << last;
  EXPECT_EQ(Entries(), std::vector<std::string>{"WUBL.INI"});
}

TEST_F(FileIoTest, NoPermissionFailsAndLeavesTheOldFile) {
  WriteText(file_, "[Options]\nNumBugs=1\n");
  // Without write permission on the folder no temporary file can be created in it. The mode is
  // opened up again below so that the folder can be cleaned up.
  fs::permissions(dir_.path(), fs::perms(0555));
  EXPECT_TRUE(AsUnprivilegedUser(dir_.path(), [&] { return !ReplaceFileContents(file_, "new"); }));
  fs::permissions(dir_.path(), fs::perms(0700));
  EXPECT_EQ(ReadText(file_), "[Options]\nNumBugs=1\n");
}

TEST_F(FileIoTest, AReadOnlyFileIsNotReplaced) {
  WriteText(file_, "[Options]\nNumBugs=1\n");
  // A rename asks for write permission on the folder, not on the file it replaces, so the save has
  // to heed the file's own mode.
  fs::permissions(file_, fs::perms(0444));
  EXPECT_TRUE(AsUnprivilegedUser(dir_.path(), [&] { return !ReplaceFileContents(file_, "new"); }));
  EXPECT_EQ(ReadText(file_), "[Options]\nNumBugs=1\n");
}

TEST_F(FileIoTest, AReplacementKeepsTheOwnerAndGroup) {
  // Only root may give a file to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "makes a file of another user's";
  constexpr uid_t kNobody = 65534;
  WriteText(file_, "old");
  ASSERT_EQ(::chown(file_.c_str(), kNobody, kNobody), 0);
  ::chmod(file_.c_str(), 0640);
  ASSERT_TRUE(ReplaceFileContents(file_, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(ReadText(file_), "new");
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNobody);
  // The mask drops the file type bits and keeps the permission and set-id bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileIoTest, AnotherUsersWritableFileIsNotTakenFromThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users";
  // root's file, writable by all, through a link in nobody's folder: a replacement by nobody
  // would make it nobody's, so it stays as it is and the save fails.
  const TempDir other;
  const fs::path theirs = other / "WUBL.INI";
  WriteText(theirs, "root's");
  ::chmod(theirs.c_str(), 0666);
  ::chmod(other.path().c_str(), 0777);
  fs::create_symlink(theirs, file_);
  EXPECT_TRUE(AsUnprivilegedUser(dir_.path(), [&] { return !ReplaceFileContents(file_, "nobody's"); }));
  EXPECT_EQ(ReadText(theirs), "root's");
  struct stat info {};
  ASSERT_EQ(::stat(theirs.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  // Entries lists only dir_, while a temporary file would appear here, next to the link's target.
  for (const auto& entry : fs::directory_iterator(other.path())) EXPECT_EQ(entry.path().filename(), "WUBL.INI");
}

TEST_F(FileIoTest, AnUnreadableFileIsUnreadable) {
  WriteText(file_, "[Options]\nNumBugs=1\n");
  // Mode 0200 allows writing but not reading: the file is there, so the answer must be unreadable
  // rather than missing.
  fs::permissions(file_, fs::perms(0200));
  EXPECT_TRUE(AsUnprivilegedUser(dir_.path(), [&] { return ReadRegularFile(file_).state == State::kUnreadable; }));
}

}  // namespace
}  // namespace mxq
