// Real MIPS programs opened many at a time: recognition, the section list
// and section contents read through the file cache.
#include "kelv_test_util.h"

#include "common/programs.h"

namespace {

class Programs : public KelvTest {};

TEST_F(Programs, ManyOpenProgramsReadTheirSectionsThroughTheCache) {
  const std::string programs[] = {program_path("fixture_el"), program_path("fixture_eb")};
  const char *vectors[] = {"elf32-tradlittlemips", "elf32-tradbigmips"};
  const std::vector<unsigned char> images[] = {read_file(programs[0]), read_file(programs[1])};
  ASSERT_FALSE(images[0].empty());
  ASSERT_FALSE(images[1].empty());

  constexpr int N = 25;
  std::vector<kelv *> files;
  for (int i = 0; i < N; ++i) {
    kelv *abfd = kelv_openr(programs[i % 2].c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kelv_check_format(abfd, kelv_object)) << kelv_errmsg(kelv_get_error());
    EXPECT_STREQ(abfd->xvec->name, vectors[i % 2]);
    EXPECT_NE(kelv_get_section_by_name(abfd, ".text"), nullptr);
    files.push_back(abfd);
    ASSERT_LE(kelv_cache_open_files(), KELV_CACHE_MAX_OPEN);
  }

  // Every loadable section of every descriptor, 16 bytes at a time, in an
  // order that keeps the cache closing and reopening streams.
  int checked = 0;
  for (kelv_vma off = 0;; off += 16) {
    bool any = false;
    for (int k = 0; k < N; ++k) {
      kelv *abfd = files[(k * 11) % N];
      const auto &image = images[((k * 11) % N) % 2];
      for (asection *s = abfd->sections; s != nullptr; s = s->next) {
        if ((s->flags & KELV_SEC_LOAD) == 0 || (s->flags & KELV_SEC_HAS_CONTENTS) == 0 ||
            off >= s->_raw_size)
          continue;
        any = true;
        kelv_size_type n = std::min<kelv_size_type>(16, s->_raw_size - off);
        unsigned char buf[16];
        ASSERT_TRUE(kelv_get_section_contents(abfd, s, buf, static_cast<file_ptr>(off), n))
            << s->name << ": " << kelv_errmsg(kelv_get_error());
        ASSERT_LE(static_cast<size_t>(s->filepos + off + n), image.size());
        ASSERT_TRUE(std::equal(buf, buf + n, image.begin() + s->filepos + off)) << s->name;
        ++checked;
        ASSERT_LE(kelv_cache_open_files(), KELV_CACHE_MAX_OPEN);
      }
    }
    if (!any) break;
  }
  EXPECT_GT(checked, 100);
  for (kelv *f : files) EXPECT_TRUE(kelv_close(f));
}

}  // namespace
