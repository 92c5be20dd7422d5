// Damaged objects copied through the library as kelv-copy copies them: each
// row is a fault the fuzz target found, made again by a small damage to a
// fixture or by a small hand-made file. The copy fails with the library's error (or succeeds, and the
// copy reads back), never crashing or sizing an allocation from a field
// that the file does not back.
#include <gtest/gtest.h>

#include <functional>

#include "common/bytes.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/programs.h"
#include "ecoff_builder.h"
#include "tools/copy-object.h"

namespace {

// Section header fields of the two fixtures' classes.
struct Layout {
  bool big;
  bool is64;
  std::size_t shoff() const { return is64 ? 40 : 32; }
  std::size_t shentsize() const { return is64 ? 64 : 40; }
  std::size_t sh_offset() const { return is64 ? 24 : 16; }
  std::size_t sh_size() const { return is64 ? 32 : 20; }
  int width() const { return is64 ? 8 : 4; }
};

struct Image {
  std::vector<uint8_t> bytes;
  Layout l;
  uint64_t shoff() const { return get_uint(bytes, l.shoff(), l.width(), l.big); }
  uint64_t shdr_field(uint32_t index, std::size_t field) const {
    return get_uint(bytes, shoff() + index * l.shentsize() + field, l.width(), l.big);
  }
  void shdr(uint32_t index, std::size_t field, uint64_t v) {
    put_uint(bytes, shoff() + index * l.shentsize() + field, v, l.width(), l.big);
  }
  // The index of the first section header of TYPE.
  uint32_t find(uint32_t type) const {
    uint32_t n = static_cast<uint32_t>(get_uint(bytes, l.is64 ? 60 : 48, 2, l.big));
    for (uint32_t i = 0; i < n; i++)
      if (get_uint(bytes, shoff() + i * l.shentsize() + 4, 4, l.big) == type) return i;
    return 0;
  }
};

constexpr uint32_t sht_symtab = 2;

// A fixture with one damage.
std::function<std::vector<uint8_t>()> damaged(const char *file, Layout l,
                                              std::function<void(Image &)> damage) {
  return [=] {
    Image img{read_file(program_path(file)), l};
    damage(img);
    return img.bytes;
  };
}

struct Row {
  const char *what;
  std::function<std::vector<uint8_t>()> make;
  kelv_error_type error;  // of the failed copy; kelv_error_no_error when it succeeds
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
    ASSERT_TRUE(ok) << kelv_errmsg(kelv_get_error());
    kelv *obfd = kelv_openw(out.path(), ibfd->xvec->name);
    ASSERT_NE(obfd, nullptr);
    const char *failed = kelv_copy_object(ibfd.get(), obfd, "in", "out");
    if (r.error == kelv_error_no_error) {
      EXPECT_EQ(failed, nullptr) << kelv_errmsg(kelv_get_error());
      EXPECT_NE(open_object(out.path()), nullptr) << kelv_errmsg(kelv_get_error());
    } else {
      EXPECT_NE(failed, nullptr);
      EXPECT_EQ(kelv_get_error(), r.error) << kelv_errmsg(kelv_get_error());
    }
  }
}

}  // namespace
