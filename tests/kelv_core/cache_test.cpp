/*
 * Exercises descriptor input and output through the stream cache, which keeps at most ten host
 * files open and reopens a closed one at its saved position. The tests open more files than the
 * limit, so reads, writes and seeks have to go through that close and reopen path, and the results
 * are compared with byte patterns or with a model in memory. Other tests cover streams handed in
 * from outside, archive members that read through their archive's stream, and buffers in memory
 * that use the same calls without a host file.
 */
#include "kelv_test_util.h"

#include <dirent.h>

namespace {

class Cache : public KelvTest {};

// Host file descriptors this process has open.
int open_fds() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n - 3;  // ".", ".." and the directory's own descriptor
}

// Byte i of file f is f * 31 + i * 7, cut to 8 bits: byte 4 of file 1 is 31 + 28 = 59. Files with
// different numbers below 256 differ at every position, so a read from the wrong stream shows up.
// The pattern repeats after 256 bytes.
std::vector<unsigned char> pattern(int file, size_t size) {
  std::vector<unsigned char> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<unsigned char>(file * 31 + i * 7);
  return v;
}

TEST_F(Cache, ManyDescriptorsNeverHoldMoreThanTenStreams) {
  constexpr int N = 25;
  constexpr size_t SIZE = 4096;
  // The process already has descriptors of its own, so later counts are taken relative to this
  // one.
  int base_fds = open_fds();
  std::vector<kelv *> files;
  std::vector<std::vector<unsigned char>> data;
  for (int i = 0; i < N; ++i) {
    data.push_back(pattern(i, SIZE));
    const std::string &path = write_file("f" + std::to_string(i), data.back());
    kelv *abfd = kelv_openr(path.c_str(), "binary");
    ASSERT_NE(abfd, nullptr) << i;
    files.push_back(abfd);
    EXPECT_LE(kelv_cache_open_files(), KELV_CACHE_MAX_OPEN);
    // The cache's counter and the host's count are checked separately: a stream that was dropped
    // from the cache but not closed would show only here.
    EXPECT_LE(open_fds() - base_fds, KELV_CACHE_MAX_OPEN);
  }

  // Interleaved sequential reads in a changing order: each descriptor
  // continues exactly where it stopped, also after being closed and reopened.
  std::vector<size_t> pos(N, 0);
  // Forty rounds of 100 bytes read 4000 of the 4096 bytes, so no read in this loop is cut short.
  constexpr size_t CHUNK = 100;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < N; ++k) {
      // 7 and 25 share no factor, so each round visits every file exactly once. Round 0 goes 0, 7,
      // 14, 21, 3 and round 1 starts at 3. With 25 files and ten streams, files keep being closed
      // between their reads.
      int i = (k * 7 + round * 3) % N;
      size_t n = std::min(CHUNK, SIZE - pos[i]);
      unsigned char buf[CHUNK];
      ASSERT_EQ(kelv_bread(buf, n, files[i]), n);
      ASSERT_TRUE(std::equal(buf, buf + n, data[i].begin() + pos[i])) << i << " at " << pos[i];
      pos[i] += n;
      ASSERT_EQ(kelv_tell(files[i]), static_cast<file_ptr>(pos[i]));
      ASSERT_LE(kelv_cache_open_files(), KELV_CACHE_MAX_OPEN);
      ASSERT_LE(open_fds() - base_fds, KELV_CACHE_MAX_OPEN);
    }
  }

  // Random access through seeks.
  for (int i = N - 1; i >= 0; --i) {
    unsigned char b;
    // The seek may hit a descriptor whose stream is closed at that moment, and the read after it
    // must still start at the new position.
    ASSERT_EQ(kelv_seek(files[i], 1000 + i, SEEK_SET), 0);
    ASSERT_EQ(kelv_bread(&b, 1, files[i]), 1u);
    EXPECT_EQ(b, data[i][1000 + i]);
  }
  for (kelv *f : files) EXPECT_TRUE(kelv_close(f));
  EXPECT_EQ(open_fds(), base_fds);
}

TEST_F(Cache, EleventhOpenClosesTheLeastRecentlyUsed) {
  std::vector<kelv *> files;
  // Eleven opens are one more than the limit, so exactly one stream has to go.
  for (int i = 0; i < 11; ++i) {
    const std::string &path = write_file("f" + std::to_string(i), pattern(i, 64));
    files.push_back(kelv_openr(path.c_str(), "binary"));
  }
  // files[0] was used least recently.
  EXPECT_EQ(files[0]->iostream, nullptr);
  for (int i = 1; i < 11; ++i) EXPECT_NE(files[i]->iostream, nullptr);
  unsigned char b;
  EXPECT_EQ(kelv_bread(&b, 1, files[0]), 1u);  // reopened, at its old position 0
  EXPECT_EQ(b, pattern(0, 64)[0]);
  // The descriptor used last is the head of the cache's order, and reopening a file counts as a
  // use.
  EXPECT_EQ(kelv_last_cache, files[0]);
  EXPECT_EQ(files[1]->iostream, nullptr);  // now the least recently used
  for (kelv *f : files) EXPECT_TRUE(kelv_close(f));
}

TEST_F(Cache, ReopenedOutputKeepsWhatWasWritten) {
  std::vector<std::string> paths;
  std::vector<kelv *> files;
  for (int i = 0; i < 11; ++i) {
    paths.push_back(dir_ + "/out" + std::to_string(i));
    files.push_back(kelv_openw(paths.back().c_str(), "binary"));
    ASSERT_NE(files.back(), nullptr);
    // Each output has six bytes written before later opens push the first one out.
    ASSERT_EQ(kelv_bwrite("first-", 6, files.back()), 6u);
  }
  ASSERT_EQ(files[0]->iostream, nullptr);  // closed by the cache, position saved
  ASSERT_EQ(kelv_bwrite("second", 6, files[0]), 6u);  // reopened for update
  for (kelv *f : files) EXPECT_TRUE(kelv_close_all_done(f));
  FILE *in = fopen(paths[0].c_str(), "r");
  char buf[32] = {};
  // 6 + 6 bytes. Reopening with truncation would lose "first-", and a lost position would put
  // "second" in the wrong place. Reading one byte less than the buffer holds keeps a terminator
  // for the string comparison.
  EXPECT_EQ(fread(buf, 1, sizeof buf - 1, in), 12u);
  fclose(in);
  EXPECT_STREQ(buf, "first-second");
}

// Writes that wait in memory reach the file in the order they were made:
// overlapping ones, ones far apart, ones larger than any waiting piece, and
// reads, size queries and the cache closing the file between them all see
// every byte written before.
TEST_F(Cache, ScatteredWritesLandInOrder) {
  const std::string path = dir_ + "/out";
  kelv *out = kelv_openw(path.c_str(), "binary");
  ASSERT_NE(out, nullptr);
  // Holds what the file should contain after each write. Growing it fills gaps with zeros, just as
  // a gap left by seeking past the end of a file reads back as zeros.
  std::vector<unsigned char> model;
  uint32_t seed = 12345;
  // A fixed seed makes every run issue the same writes. The low 8 bits are dropped because they
  // repeat quickly in a generator of this kind.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  std::vector<kelv *> others;
  for (int step = 0; step < 3000; ++step) {
    // About one write in four appends at the current end, and the rest start anywhere in the first
    // 300000 bytes, so they overlap or leave gaps.
    size_t pos = next(4) == 0 ? model.size() : next(300000);
    // About one write in fifty is 70000 to 109999 bytes long, the others 1 to 2000.
    size_t len = next(50) == 0 ? 70000 + next(40000) : 1 + next(2000);
    std::vector<unsigned char> bytes = pattern(step, len);
    ASSERT_EQ(kelv_seek(out, static_cast<file_ptr>(pos), SEEK_SET), 0);
    ASSERT_EQ(kelv_bwrite(bytes.data(), len, out), len);
    if (model.size() < pos + len) model.resize(pos + len);
    std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
    ASSERT_EQ(kelv_tell(out), static_cast<file_ptr>(pos + len));
    // Runs six times, at steps 250, 750 and so on up to 2750. The read and the size query must
    // both take account of writes that have not reached the file yet.
    if (step % 500 == 250) {
      size_t at = next(static_cast<uint32_t>(model.size()));
      size_t n = std::min<size_t>(5000, model.size() - at);
      std::vector<unsigned char> back(n);
      ASSERT_EQ(kelv_seek(out, static_cast<file_ptr>(at), SEEK_SET), 0);
      ASSERT_EQ(kelv_bread(back.data(), n, out), n);
      ASSERT_TRUE(std::equal(back.begin(), back.end(), model.begin() + at)) << step;
      EXPECT_EQ(kelv_get_size(out), static_cast<long>(model.size()));
    }
    // Ten inputs opened after the last use of the output fill the cache and push the output out.
    // The remaining steps then have to reopen it without losing earlier data.
    if (step == 1000) {  // the output becomes the least recently used stream
      for (int i = 0; i < KELV_CACHE_MAX_OPEN; ++i)
        others.push_back(kelv_openr(write_file("in" + std::to_string(i), pattern(i, 8)).c_str(), "binary"));
      ASSERT_EQ(out->iostream, nullptr);
    }
  }
  for (kelv *f : others) EXPECT_TRUE(kelv_close(f));
  EXPECT_TRUE(kelv_close_all_done(out));
  FILE *in = fopen(path.c_str(), "r");
  // One byte more than expected, so a file that is too long gives a larger count instead of
  // passing unnoticed.
  std::vector<unsigned char> file(model.size() + 1);
  EXPECT_EQ(fread(file.data(), 1, file.size(), in), model.size());
  fclose(in);
  file.pop_back();
  EXPECT_TRUE(file == model);
}

TEST_F(Cache, StreamsTheCacheDidNotOpenAreNeverClosed) {
  std::vector<FILE *> streams;
  std::vector<kelv *> files;
  // Twelve streams opened by the caller go past the limit of ten. The cache counts them but has no
  // way to reopen them itself, so it must leave them open.
  for (int i = 0; i < 12; ++i) {
    const std::string &path = write_file("s" + std::to_string(i), pattern(i, 8));
    streams.push_back(fopen(path.c_str(), "r"));
    files.push_back(kelv_openstreamr(path.c_str(), "binary", streams.back()));
    ASSERT_NE(files.back(), nullptr);
  }
  EXPECT_EQ(kelv_cache_open_files(), 12);  // past the limit: nothing could be closed
  for (kelv *f : files) EXPECT_NE(f->iostream, nullptr);
  for (kelv *f : files) EXPECT_TRUE(kelv_close(f));
}

TEST_F(Cache, CacheCloseThenReadReopens) {
  const std::string &path = write_file("f", pattern(1, 32));
  kelv *abfd = kelv_openr(path.c_str(), "binary");
  unsigned char buf[4];
  ASSERT_EQ(kelv_bread(buf, 4, abfd), 4u);
  EXPECT_TRUE(kelv_cache_close(abfd));
  EXPECT_TRUE(kelv_cache_close(abfd));  // nothing open: still true
  EXPECT_EQ(kelv_cache_open_files(), 0);
  // The reopened stream is put back at the library's position (4).
  EXPECT_EQ(kelv_seek(abfd, 0, SEEK_CUR), 0);  // no host call needed
  ASSERT_EQ(kelv_bread(buf, 4, abfd), 4u);
  // Byte 4 of the pattern is 31 + 28 = 59. A stream reopened at the start would give 31 instead.
  EXPECT_EQ(buf[0], pattern(1, 32)[4]);
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Cache, ShortReadsAndSeeksOnFiles) {
  const std::string &path = write_file("f", pattern(2, 10));
  kelv *abfd = kelv_openr(path.c_str(), "binary");
  unsigned char buf[20];
  // A short read returns the bytes it did get and also sets the error, so a caller has to compare
  // the count and not only test for zero.
  EXPECT_EQ(kelv_bread(buf, 20, abfd), 10u);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  // The position is already at the end, so no byte reaches the buffer although the request names 8
  // GiB.
  EXPECT_EQ(kelv_bread(buf, kelv_size_type{1} << 33, abfd), 0u);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_NE(kelv_seek(abfd, -100, SEEK_SET), 0);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);  // before the start
  // The failed seek leaves the position where the short read ended.
  EXPECT_EQ(kelv_tell(abfd), 10);
  EXPECT_TRUE(kelv_close(abfd));
}

TEST_F(Cache, ArchiveMemberPositionsAreRelativeToItsOrigin) {
  const std::string &path = write_file("lib.a", std::string("!<arch>\nHEADERmember-data"));
  kelv *ar = kelv_openr(path.c_str(), "binary");
  kelv *member = _kelv_new_kelv_contained_in(ar);
  // The archive magic takes 8 bytes and "HEADER" 6, so the member's data starts at byte 14.
  // Position 0 of the member is that byte.
  member->origin = 14;
  member->filename = "m.o";
  ASSERT_EQ(kelv_seek(member, 0, SEEK_SET), 0);
  char buf[7] = {};
  ASSERT_EQ(kelv_bread(buf, 6, member), 6u);
  EXPECT_STREQ(buf, "member");
  EXPECT_EQ(kelv_tell(member), 6);
  EXPECT_EQ(member->iostream, nullptr);  // the member uses its archive's stream
  _kelv_delete_kelv(member);
  EXPECT_TRUE(kelv_close(ar));
}

TEST_F(Cache, InMemoryReadsWritesAndSeeks) {
  kelv *abfd = _kelv_new_kelv();
  ASSERT_TRUE(kelv_make_writable(abfd));
  // For a descriptor in memory, iostream points to the buffer record and not to a host stream.
  auto *bim = static_cast<kelv_in_memory *>(abfd->iostream);
  std::vector<unsigned char> hundred = pattern(3, 100);
  EXPECT_EQ(kelv_bwrite(hundred.data(), 100, abfd), 100u);
  kelv_byte *buf128 = bim->buffer;
  EXPECT_EQ(bim->size, 100u);

  // Growing to 128 stays within the allocated step; 129 reallocates.
  ASSERT_EQ(kelv_bwrite(hundred.data(), 28, abfd), 28u);
  EXPECT_EQ(bim->size, 128u);
  EXPECT_EQ(bim->buffer, buf128);
  ASSERT_EQ(kelv_bwrite(hundred.data(), 1, abfd), 1u);
  // Only the size is checked here, since a reallocation may return the same address.
  EXPECT_EQ(bim->size, 129u);

  // Seeking past the end of a writable buffer grows it with zeros.
  ASSERT_EQ(kelv_seek(abfd, 300, SEEK_SET), 0);
  EXPECT_EQ(bim->size, 300u);
  EXPECT_EQ(bim->buffer[250], 0);

  // Reading at the end.
  bim->size = 100;
  abfd->direction = read_direction;
  unsigned char buf[100];
  ASSERT_EQ(kelv_seek(abfd, 90, SEEK_SET), 0);
  kelv_set_error(kelv_error_no_error);
  EXPECT_EQ(kelv_bread(buf, 100, abfd), 10u);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_TRUE(std::equal(buf, buf + 10, hundred.begin() + 90));
  // Sets the position past the end directly, since a seek would refuse it for a read-only buffer.
  // The read must return nothing and not compute a negative remainder.
  abfd->where = 120;
  EXPECT_EQ(kelv_bread(buf, 100, abfd), 0u);

  // Seeking past the end of a read-only buffer fails and leaves the end.
  EXPECT_EQ(kelv_seek(abfd, 150, SEEK_SET), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
  EXPECT_EQ(kelv_tell(abfd), 100);
  // 100 - 200 lies before the start, so the seek fails and the position stays at 100.
  EXPECT_EQ(kelv_seek(abfd, -200, SEEK_CUR), -1);
  EXPECT_EQ(kelv_tell(abfd), 100);
  EXPECT_EQ(kelv_seek(abfd, -10, SEEK_CUR), 0);
  EXPECT_EQ(kelv_tell(abfd), 90);
  EXPECT_EQ(kelv_flush(abfd), 0);
  EXPECT_EQ(kelv_get_size(abfd), 100);
  EXPECT_TRUE(kelv_close_all_done(abfd));
}

TEST_F(Cache, StatOfAnInMemoryDescriptorIsAnInternalError) {
  kelv *abfd = _kelv_new_kelv();
  ASSERT_TRUE(kelv_make_writable(abfd));
  struct stat st;
  // The call runs in a child process, which must exit with status 1 and print the message. The
  // parent's descriptor is untouched and still has to be closed below.
  EXPECT_EXIT(kelv_stat(abfd, &st), testing::ExitedWithCode(1), "kelvio line 198 in kelv_stat");
  EXPECT_TRUE(kelv_close_all_done(abfd));
}

}  // namespace
