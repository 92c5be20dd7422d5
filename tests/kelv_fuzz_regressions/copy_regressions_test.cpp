// Damaged objects copied through the library as kelv-copy copies them: each
// row is a fault the fuzz target found, made again by a small damage to a
// fixture or by a small hand-made file. The copy fails with the library's error (or succeeds, and the
// copy reads back), never crashing or sizing an allocation from a field
// that the file does not back.
#include <gtest/gtest.h>

#include <functional>

#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "damage.h"
#include "common/ecoff_builder.h"
#include "tools/copy-object.h"

// Under AddressSanitizer an allocation of 2 GiB or more fails the test: no
// header field of these small files may size one.
extern "C" const char *__asan_default_options() { return "max_allocation_size_mb=2048"; }

namespace {

using namespace regressions;

struct Row {
  const char *what;
  std::function<std::vector<uint8_t>()> make;
  kelv_error_type error;  // of the failed reading or copy; kelv_error_no_error when it succeeds
  const char *message = nullptr;  // a message the failure prints, when it is checked
};

const Row rows[] = {
    // The symbol table's size sized the copier's symbol vector before the
    // table was read: 2^56 bytes made the allocation throw.
    {"symbol table far larger than the file",
     damaged("fixture_64eb_o.o", {true, true},
             [](Image &i) { i.shdr(i.find(sht_symtab), i.l.sh_size(), 0xd8000000000168); }),
     kelv_error_file_truncated},
    {"symbol table past the end",
     damaged("fixture_el_o.o", {false, false},
             [](Image &i) { i.shdr(i.find(sht_symtab), i.l.sh_offset(), 0x7ffffff0); }),
     kelv_error_file_truncated},
    // A group section listed as a member of a group joined the members'
    // ring without closing it, and walks of the ring never ended.
    {"group listing another group",
     damaged("groups.o", {false, false},
             [](Image &i) { i.group_member(i.find(sht_group), i.find(sht_group, 1)); }),
     kelv_error_file_not_recognized},
    {"group listing itself",
     damaged("groups.o", {false, false},
             [](Image &i) { i.group_member(i.find(sht_group), i.find(sht_group)); }),
     kelv_error_file_not_recognized},
    // Section sizes far beyond the file sized the copy's buffer: near 2^64
    // it threw, near 4 GiB it cost that much memory before the read failed.
    {"section size near 2^64",
     damaged("fixture_64eb_o.o", {true, true},
             [](Image &i) { i.shdr(i.find(sht_progbits), i.l.sh_size(), 0xfffffffffffff000); }),
     kelv_error_file_truncated},
    {"section size near 4 GiB",
     damaged("fixture_el_o.o", {false, false},
             [](Image &i) { i.shdr(i.find(sht_progbits), i.l.sh_size(), 0xd0000000); }),
     kelv_error_file_truncated},
    {"ECOFF section size near 4 GiB",
     [] {
       ecoff_fixture::Image img;
       img.sections = {ecoff_fixture::with_data(".text", 0x400000, 0x20, {0, 0, 0, 0}),
                       ecoff_fixture::with_data(".data", 0x10000000, 0x40, {1, 2, 3, 4})};
       ecoff_fixture::Layout at;
       std::vector<uint8_t> bytes = ecoff_fixture::build(img, &at);
       put_uint(bytes, at.section_headers[1] + 16, 0xe0000000, 4, false);  // s_size
       return bytes;
     },
     kelv_error_file_truncated},
    // A symbol marked SHN_XINDEX in a file with no index table was copied
    // with that mark.
    {"symbol of an extended index with no index table",
     damaged("fixture_64eb_o.o", {true, true}, [](Image &i) { i.symbol_shndx(1, 0xffff); }),
     kelv_error_wrong_format, "extended section index without an index table"},
    // A section of no type that is not loaded (STYP_NOLOAD alone) was no
    // segment the ECOFF writer knew, and it aborted.
    {"ECOFF section that is not loaded",
     [] {
       ecoff_fixture::Image img;
       img.sections = {ecoff_fixture::with_data(".text", 0x400000, 0x20, {0, 0, 0, 0}),
                       ecoff_fixture::with_data(".x", 0, 0x2, {1, 2, 3, 4})};
       return ecoff_fixture::build(img);
     },
     kelv_error_no_error},
};

TEST(CopyRegressions, DamagedInputs) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempFile in(r.make());
    TempFile out(std::vector<uint8_t>{});
    CapturedMessages msgs;
    bool ok = false;
    KelvPtr ibfd = open_and_check(in.path(), nullptr, &ok);
    if (!ok) {  // refused as it is read
      EXPECT_EQ(kelv_get_error(), r.error) << kelv_errmsg(kelv_get_error());
      if (r.message != nullptr) EXPECT_TRUE(msgs.contains(r.message)) << msgs.text();
      continue;
    }
    kelv *obfd = kelv_openw(out.path(), ibfd->xvec->name);
    ASSERT_NE(obfd, nullptr);
    const char *failed = kelv_copy_object(ibfd.get(), obfd, "in", "out");
    if (r.error == kelv_error_no_error) {
      EXPECT_EQ(failed, nullptr) << kelv_errmsg(kelv_get_error());
      EXPECT_NE(open_object(out.path()), nullptr) << kelv_errmsg(kelv_get_error());
    } else {
      EXPECT_NE(failed, nullptr);
      EXPECT_EQ(kelv_get_error(), r.error) << kelv_errmsg(kelv_get_error());
      if (r.message != nullptr) EXPECT_TRUE(msgs.contains(r.message)) << msgs.text();
    }
  }
}

}  // namespace

// A section ending near the top of the 64-bit address space made the
// Tektronix hex writer's walk over its chunks wrap round to 0 and go on
// for ever; the copy is written and reads back.
TEST(CopyRegressions, TekhexCopyOfASectionAtTheTopOfTheAddressSpace) {
  Image img{read_file(program_path("fixture_64eb_o.o")), {true, true}};
  img.shdr(img.find(sht_progbits), 16, 0xffffffffffffe000);  // sh_addr of .text, in the last chunk
  TempFile in(img.bytes);
  TempFile out(std::vector<uint8_t>{});
  KelvPtr ibfd = open_object(in.path());
  ASSERT_NE(ibfd, nullptr) << kelv_errmsg(kelv_get_error());
  kelv *obfd = kelv_openw(out.path(), "tekhex");
  ASSERT_NE(obfd, nullptr);
  EXPECT_EQ(kelv_copy_object(ibfd.get(), obfd, "in", "out"), nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_NE(open_object(out.path()), nullptr) << kelv_errmsg(kelv_get_error());
}

// A section size just below 2^63 carried the next file offset past what a
// signed file position holds while the ELF writer laid the file out.
TEST(CopyRegressions, SectionEndPastTheLargestFileOffset) {
  KelvPtr ibfd = open_object(program_path("fixture_64eb_o.o"));
  ASSERT_NE(ibfd, nullptr);
  TempFile out(std::vector<uint8_t>{});
  kelv *obfd = kelv_openw(out.path(), ibfd->xvec->name);
  ASSERT_NE(obfd, nullptr);
  ASSERT_TRUE(kelv_set_format(obfd, kelv_object));
  asection *huge = kelv_make_section(obfd, ".huge");
  asection *small = kelv_make_section(obfd, ".small");
  ASSERT_NE(huge, nullptr);
  ASSERT_NE(small, nullptr);
  for (asection *s : {huge, small})
    ASSERT_TRUE(kelv_set_section_flags(obfd, s, KELV_SEC_HAS_CONTENTS));
  ASSERT_TRUE(kelv_set_section_size(obfd, huge, 0x7fffffffffffff00));
  ASSERT_TRUE(kelv_set_section_size(obfd, small, 4));
  // The small section lies past the huge one: neither it nor the file can
  // be written, and the layout must say so without wrapping an offset.
  const uint8_t word[4] = {1, 2, 3, 4};
  if (kelv_set_section_contents(obfd, small, word, 0, 4))
    EXPECT_FALSE(kelv_close(obfd)) << "a file with a section of 2^63 bytes";
  else
    kelv_copy_detail::discard_output(obfd);
}
