// The default host callback: the target descriptor table, error numbers,
// open-flag and errno conversion, stat packing.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "callback.h"

namespace {

// Exercises the default host callback table through its function pointers, then the cb_ conversion
// helpers on their own. The tests share the one default_callback object, so SetUp runs init to
// bring its descriptor table back to a known state before anything is opened. Each test also gets
// a temporary file, named by process id and holding the four bytes "data", which TearDown removes
// after shutdown.
class Callback : public ::testing::Test {
 protected:
  host_callback *cb = &default_callback;
  std::string path;
  void SetUp() override {
    cb->init(cb);
    path = testing::TempDir() + "callback_test_" + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fclose(f);
  }
  void TearDown() override {
    cb->shutdown(cb);
    unlink(path.c_str());
  }
};

TEST_F(Callback, OpensTakeTheLowestFreeSlotUpToNine) {
  // Slots 0 to 2 belong to the standard streams, so seven opens yield 3 to 9. The eighth fails
  // with target error 24, the number that EMFILE converts to.
  for (int fd = 3; fd <= 9; fd++)
    EXPECT_EQ(cb->open(cb, path.c_str(), 0), fd);
  EXPECT_EQ(cb->open(cb, path.c_str(), 0), -1);
  EXPECT_EQ(cb->get_errno(cb), 24);
  EXPECT_EQ(cb->close(cb, 5), 0);
  EXPECT_EQ(cb->open(cb, path.c_str(), 0), 5);
  // init closes what the program opened and starts again at 3.
  cb->init(cb);
  EXPECT_EQ(cb->open(cb, path.c_str(), 0), 3);
}

TEST_F(Callback, BadDescriptorsAreRefusedWithEinval) {
  char buf[4];
  struct stat st;
  // 10 lies past the last slot, -1 before the first, and 4 is in range but not open.
  for (int fd : {10, -1, 4}) {
    // Cleared so that the 22 must come from this round's read, not from the previous descriptor.
    cb->last_errno = 0;
    EXPECT_EQ(cb->read(cb, fd, buf, 1), -1) << fd;
    EXPECT_EQ(cb->get_errno(cb), 22);
    EXPECT_EQ(cb->write(cb, fd, buf, 1), -1);
    EXPECT_EQ(cb->close(cb, fd), -1);
    EXPECT_EQ(cb->lseek(cb, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(cb->isatty(cb, fd), -1);
    EXPECT_EQ(cb->fstat(cb, fd, &st), -1);
    EXPECT_EQ(cb->get_errno(cb), 22);
  }
}

TEST_F(Callback, FailedOpenKeepsTheSlotFree) {
  EXPECT_EQ(cb->open(cb, (path + ".missing").c_str(), 0), -1);
  EXPECT_EQ(cb->get_errno(cb), 2);
  // Slot 3 is still the lowest free one, so the failed open reserved nothing.
  EXPECT_EQ(cb->open(cb, path.c_str(), 0), 3);
}

TEST_F(Callback, ClosingTheStandardDescriptorsKeepsTheHostStreams) {
  for (int fd = 0; fd <= 2; fd++) {
    EXPECT_EQ(cb->close(cb, fd), 0);
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "host descriptor " << fd << " was closed";
  }
  // The slots stay taken, so no later open is handed 0-2 and the program's
  // file output cannot land on the simulator's console.
  int fd = cb->open(cb, path.c_str(), 0);
  EXPECT_EQ(fd, 3);
  EXPECT_NE(cb->fdmap[fd], 1);
  cb->shutdown(cb);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
  EXPECT_TRUE(cb->fdopen[1]);
}

TEST_F(Callback, ReadWriteSeekThroughTargetDescriptors) {
  int fd = cb->open(cb, path.c_str(), 0x2);  // read-write
  ASSERT_EQ(fd, 3);
  char buf[8] = {};
  // The read asks for 8 bytes and gets the file's 4; the zeroed buf supplies the terminator that
  // the string comparison needs.
  EXPECT_EQ(cb->read(cb, fd, buf, 8), 4);
  EXPECT_STREQ(buf, "data");
  EXPECT_EQ(cb->lseek(cb, fd, 0, SEEK_SET), 0);
  EXPECT_EQ(cb->write(cb, fd, "DA", 2), 2);
  EXPECT_EQ(cb->close(cb, fd), 0);
  FILE *f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgets(buf, sizeof buf, f), buf);
  fclose(f);
  EXPECT_STREQ(buf, "DAta");
}

TEST_F(Callback, OpenFlagConversion) {
  struct row {
    int target;
    int host;
  };
  // Target bits are spelled as numbers because they differ from the host's: 0x601 is 0x400
  // truncate, 0x200 create and 0x1 write-only.
  const row rows[] = {
      {0x601, O_WRONLY | O_CREAT | O_TRUNC},
      {0x8, O_APPEND | O_RDONLY},
      {0x3, O_ACCMODE},
      {0x2 | 0x800 | 0x200, O_RDWR | O_EXCL | O_CREAT},
      {0x4000 | 0x2000 | 0x8000, O_NONBLOCK | O_SYNC | O_NOCTTY},
      {0x10000 | 0x1, O_WRONLY},  // bits no pair names are dropped
  };
  for (const row &r : rows)
    EXPECT_EQ(cb_target_to_host_open(cb, r.target), r.host) << std::hex << r.target;
}

TEST_F(Callback, ErrnoConversion) {
  struct row {
    int host;
    int target;
  };
  // A host number without a target counterpart, such as 4095, converts to 0, just as 0 itself
  // does.
  const row rows[] = {
      {ENOENT, 2},   {EINVAL, 22},   {EMFILE, 24}, {ENOSYS, 88},   {EDQUOT, 132},
      {ENOTSUP, 134},  // ENOTSUP and EOPNOTSUPP share a host number: the first name wins
      {EWOULDBLOCK, 11}, {0, 0}, {4095, 0},
  };
  for (const row &r : rows)
    EXPECT_EQ(cb_host_to_target_errno(cb, r.host), r.target) << r.host;
}

TEST_F(Callback, SyscallMapIsEmpty) { EXPECT_EQ(cb_target_to_host_syscall(cb, 1), -1); }

TEST_F(Callback, StatPacking) {
  // Works on a copy, so that changing stat_map does not leak into the shared table.
  host_callback local = *cb;
  unsigned char buf[8];
  memset(buf, 0xee, sizeof buf);
  local.stat_map = nullptr;
  EXPECT_EQ(cb_host_to_target_stat(&local, nullptr, buf), 0);
  local.stat_map = "st_dev,2:st_ino,2";
  // Without a buffer only the packed size is returned: 2 + 2 = 4.
  EXPECT_EQ(cb_host_to_target_stat(&local, nullptr, nullptr), 4);

  struct stat st = {};
  st.st_dev = 0x1234;
  st.st_ino = 0xabcdef;
  EXPECT_EQ(cb_host_to_target_stat(&local, &st, buf), 4);
  // Fields are packed low byte first and cut to their width: 0x1234 becomes 34 12, and 0xabcdef
  // keeps only ef cd. The fifth byte, still 0xee, shows that nothing was written past the returned
  // length.
  const unsigned char packed[] = {0x34, 0x12, 0xef, 0xcd, 0xee};
  EXPECT_EQ(memcmp(buf, packed, sizeof packed), 0);

  local.stat_map = "st_mode,4";
  memset(buf, 0xee, sizeof buf);
  EXPECT_EQ(cb_host_to_target_stat(&local, &st, buf), 4);
  const unsigned char zeros[] = {0, 0, 0, 0, 0xee};
  EXPECT_EQ(memcmp(buf, zeros, sizeof zeros), 0);

  // A missing or zero width rejects the whole map: the last one returns 0 although its first field
  // is well formed.
  for (const char *bad : {"st_dev", "st_dev,0", "st_dev,2:st_ino"}) {
    local.stat_map = bad;
    EXPECT_EQ(cb_host_to_target_stat(&local, &st, buf), 0) << bad;
  }
}

TEST_F(Callback, ConsoleWritesShareTheBufferedStream) {
  // Target descriptor 1 and formatted printing both go through stdout's
  // buffer, so their order is kept.
  testing::internal::CaptureStdout();
  cb->write(cb, 1, "one ", 4);
  sim_cb_printf(cb, "%s ", "two");
  cb->write(cb, 1, "three", 5);
  cb->flush_stdout(cb);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one two three");
}

}  // namespace
