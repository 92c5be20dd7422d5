/*
 * These tests follow a descriptor from creation to release: opening by name, file descriptor or
 * stream, writing, in-memory conversion and pool allocation. They check the state each way of
 * opening leaves behind, such as direction, cacheability and the number of streams in the cache,
 * and the error code after a failure. Descriptors that were opened are released through one of the
 * two close calls, and those only created are deleted directly. kelv_close needs a writer for the
 * format when the descriptor is written to, so tests that set no format use kelv_close_all_done.
 */
#include "kelv_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class Descriptor : public KelvTest {};

TEST_F(Descriptor, IdsAreConsecutiveAlsoAcrossFailedOpens) {
  kelv *a = _kelv_new_kelv();
  kelv *b = _kelv_new_kelv();
  // The exact numbers hold only if the id counter is at 0 when the test starts.
  EXPECT_EQ(a->id, 0u);
  EXPECT_EQ(b->id, 1u);
  EXPECT_EQ(kelv_openr("/nonexistent/file", nullptr), nullptr);  // takes id 2
  kelv *c = _kelv_new_kelv();
  EXPECT_EQ(c->id, 3u);
  EXPECT_EQ(a->arch_info, &kelv_default_arch_struct);
  // With no sections yet, the tail points at the list's head pointer, so the first section can be
  // linked through it like any later one.
  EXPECT_EQ(a->section_tail, &a->sections);
  EXPECT_EQ(a->section_htab.size, 251u);
  for (kelv *k : {a, b, c}) _kelv_delete_kelv(k);
}

TEST_F(Descriptor, OpenFailuresGiveTheLibraryError) {
  EXPECT_EQ(kelv_openr((dir_ + "/missing").c_str(), nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_system_call);

  const std::string &path = write_file("f", "data");
  // The file exists and is readable, so this failure comes from the target name alone. The count
  // checked below shows that no stream stays open after it.
  EXPECT_EQ(kelv_openr(path.c_str(), "no-such-target"), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_target);
  EXPECT_EQ(kelv_cache_open_files(), 0);

  // A directory opens but cannot be read: recognition fails with an error
  // code, nothing crashes.
  kelv *d = kelv_openr(dir_.c_str(), nullptr);
  // Whether a directory can be opened for reading depends on the platform, so both outcomes are
  // accepted, each with its own error check.
  if (d != nullptr) {
    EXPECT_FALSE(kelv_check_format(d, kelv_object));
    EXPECT_NE(kelv_get_error(), kelv_error_no_error);
    EXPECT_NE(std::string(kelv_errmsg(kelv_get_error())), "");
    EXPECT_TRUE(kelv_close(d));
  } else {
    EXPECT_EQ(kelv_get_error(), kelv_error_system_call);
  }

  if (geteuid() != 0) {  // root reads files whatever their mode
    const std::string &locked = write_file("locked", "secret");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(kelv_openr(locked.c_str(), nullptr), nullptr);
    EXPECT_EQ(kelv_get_error(), kelv_error_system_call);
  }
}

TEST_F(Descriptor, OpenrReadsAndCloses) {
  const std::string &path = write_file("f", "hello world");
  kelv *abfd = kelv_openr(path.c_str(), nullptr);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->direction, read_direction);
  EXPECT_TRUE(abfd->cacheable);
  // Passing null for the target picks the default one and records that it was not the caller's
  // choice.
  EXPECT_TRUE(abfd->target_defaulted);
  EXPECT_STREQ(abfd->xvec->name, "elf32-tradlittlemips");
  // Two character pointers are compared by address here: the descriptor keeps the caller's name
  // rather than a copy, so path has to outlive it.
  EXPECT_EQ(abfd->filename, path.c_str());
  char buf[6] = {};
  EXPECT_EQ(kelv_bread(buf, 5, abfd), 5u);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(kelv_get_size(abfd), 11);
  EXPECT_GT(kelv_get_mtime(abfd), 0);
  EXPECT_EQ(kelv_cache_open_files(), 1);
  EXPECT_TRUE(kelv_close(abfd));
  EXPECT_EQ(kelv_cache_open_files(), 0);
}

TEST_F(Descriptor, FdopenrDirectionFollowsTheAccessMode) {
  const std::string &path = write_file("f", "abc");
  struct Case {
    int flags;
    kelv_direction direction;
  };
  for (Case c : {Case{O_RDONLY, read_direction}, Case{O_WRONLY, write_direction},
                 Case{O_RDWR, both_direction}}) {
    // Each case needs a new file descriptor, because closing the previous one released it.
    int fd = open(path.c_str(), c.flags);
    ASSERT_GE(fd, 0);
    kelv *abfd = kelv_fdopenr(path.c_str(), "binary", fd);
    ASSERT_NE(abfd, nullptr);
    EXPECT_EQ(abfd->direction, c.direction);
    EXPECT_FALSE(abfd->cacheable);
    EXPECT_TRUE(abfd->opened_once);
    EXPECT_TRUE(kelv_close_all_done(abfd));  // also closes fd
  }
  // With -1 there is no access mode to ask for, so the open fails with a system call error.
  EXPECT_EQ(kelv_fdopenr(path.c_str(), nullptr, -1), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_system_call);
}

TEST_F(Descriptor, OpenstreamrWrapsTheCallersStream) {
  const std::string &path = write_file("f", "xyz");
  FILE *f = fopen(path.c_str(), "r");
  kelv *abfd = kelv_openstreamr("name", "binary", f);
  ASSERT_NE(abfd, nullptr);
  EXPECT_FALSE(abfd->cacheable);
  // Unlike a descriptor opened from a file number, one that wraps a stream is not marked as opened
  // once.
  EXPECT_FALSE(abfd->opened_once);
  char c;
  EXPECT_EQ(kelv_bread(&c, 1, abfd), 1u);
  EXPECT_EQ(c, 'x');
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Descriptor, WrittenExecutableGetsExecuteBits) {
  std::string path = dir_ + "/out";
  // The mask is process-wide and decides the mode of new files, so it is fixed for the check and
  // put back afterwards.
  mode_t old_mask = umask(022);
  kelv *abfd = kelv_openw(path.c_str(), "binary");
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(kelv_bwrite("x", 1, abfd), 1u);
  abfd->flags |= KELV_EXEC_P;
  // No format was set, so there is no writer: close fails and keeps the
  // descriptor open; the caller can still release it.
  EXPECT_FALSE(kelv_close(abfd));
  // The stream is still counted after the failed close, so the descriptor remains the caller's to
  // release.
  EXPECT_EQ(kelv_cache_open_files(), 1);
  EXPECT_TRUE(kelv_close_all_done(abfd));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // 0644 from w+ under 022, plus x bits
  umask(old_mask);

  // Opened for both directions: no execute bits.
  const std::string &path2 = write_file("both", "data");
  chmod(path2.c_str(), 0600);
  int fd = open(path2.c_str(), O_RDWR);
  kelv *both = kelv_fdopenr(path2.c_str(), "binary", fd);
  ASSERT_NE(both, nullptr);
  // The flag is the same as before, but the direction is both, so the mode must stay 0600.
  both->flags |= KELV_EXEC_P;
  EXPECT_TRUE(kelv_close_all_done(both));
  ASSERT_EQ(stat(path2.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Descriptor, OpenwReplacesAnExistingFile) {
  const std::string &path = write_file("old", "previous contents");
  kelv *abfd = kelv_openw(path.c_str(), "binary");
  ASSERT_NE(abfd, nullptr);
  EXPECT_TRUE(abfd->opened_once);
  // Opening for writing empties the file at once: the 17 bytes already there are gone before
  // anything is written.
  EXPECT_EQ(kelv_get_size(abfd), 0);
  EXPECT_TRUE(kelv_close_all_done(abfd));
}

TEST_F(Descriptor, InMemoryConversions) {
  const std::string &path = write_file("f", "abc");
  kelv *reader = kelv_openr(path.c_str(), nullptr);
  // A descriptor opened from a file can be converted neither way. The writable step is shown below
  // on a newly created descriptor, and the readable step on one already made writable in memory.
  EXPECT_FALSE(kelv_make_writable(reader));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
  EXPECT_FALSE(kelv_make_readable(reader));
  EXPECT_TRUE(kelv_close(reader));

  kelv_target vec = test_vector();
  // The template lends its target vector to the new descriptor, so both outlive it and the
  // template is deleted last.
  kelv *templ = _kelv_new_kelv();
  templ->xvec = &vec;
  kelv *abfd = kelv_create("mem", templ);
  ASSERT_TRUE(kelv_make_writable(abfd));
  EXPECT_EQ(abfd->direction, write_direction);
  EXPECT_NE(abfd->flags & KELV_IN_MEMORY, 0u);
  ASSERT_NE(kelv_make_section(abfd, ".text"), nullptr);
  EXPECT_EQ(kelv_bwrite("not an object", 13, abfd), 13u);

  // Turning the descriptor round keeps the bytes written but drops what was known about them:
  // sections, symbols and architecture go back to their initial state. The call succeeds even
  // though no target recognises the contents.
  ASSERT_TRUE(kelv_make_readable(abfd));
  EXPECT_EQ(abfd->direction, read_direction);
  EXPECT_EQ(abfd->sections, nullptr);
  EXPECT_EQ(abfd->section_count, 0u);
  // The lookup by name is checked apart from the list, since descriptors keep a section hash table
  // as well.
  EXPECT_EQ(kelv_get_section_by_name(abfd, ".text"), nullptr);
  EXPECT_EQ(abfd->symcount, 0u);
  EXPECT_EQ(abfd->arch_info, &kelv_default_arch_struct);
  EXPECT_EQ(abfd->format, kelv_unknown);  // the bytes were recognised afresh, as nothing
  EXPECT_EQ(kelv_get_error(), kelv_error_file_not_recognized);
  // Recognisers read the file; a failed recognition leaves the position
  // where the last one stopped, so the bytes are read from the start.
  char buf[4] = {};
  ASSERT_EQ(kelv_seek(abfd, 0, SEEK_SET), 0);
  EXPECT_EQ(kelv_bread(buf, 3, abfd), 3u);
  EXPECT_STREQ(buf, "not");
  EXPECT_TRUE(kelv_close(abfd));
  _kelv_delete_kelv(templ);
}

TEST_F(Descriptor, PoolAllocation) {
  kelv *abfd = _kelv_new_kelv();
  // A request for no bytes still takes 8, so each one gets an address of its own.
  void *a = kelv_alloc(abfd, 0);
  void *b = kelv_alloc(abfd, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 8);
  EXPECT_EQ(kelv_alloc(abfd, kelv_size_type{1} << 32), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_memory);
  auto *z = static_cast<unsigned char *>(kelv_zalloc(abfd, 1000));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(z[i], 0);
  // Releasing a block also gives back what was allocated after it, here the 1000 bytes at z, which
  // must not be used from now on. The next request that fits starts at b again, while a is
  // untouched.
  kelv_release(abfd, b);
  EXPECT_EQ(kelv_alloc(abfd, 8), b);
  _kelv_delete_kelv(abfd);
}

}  // namespace
