// Lazy-binding stubs: the four stub words at the symbol's stub offset, the
// symbol moved to the stub, and a dynamic index the stub's 16-bit
// immediate cannot hold failing with the symbol's name.
#include "mips_output.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Checks how the library finishes a dynamic symbol that is called through a lazy-binding stub. The
// fixture places a small stub section and a symbol on a link built by its base class. Each test
// then sets the symbol's dynamic index, calls the finishing routine, and looks at the stub words,
// the symbol or the error. Error text travels through this string, which the installed handler
// overwrites on each message.
std::string last_error;
void capture(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  last_error = buf;
}

class Stub : public MipsGotLink {
 protected:
  void SetUp() override {
    MipsGotLink::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be tested
    // here before abfd_ is used.
    if (HasFatalFailure()) return;
    stub_ = kelv_make_section(abfd_, ".stub");
    ASSERT_NE(stub_, nullptr);
    stub_->_raw_size = 32;
    stub_->contents = static_cast<kelv_byte *>(kelv_zalloc(abfd_, stub_->_raw_size));
    stub_->output_section = stub_;
    stub_->vma = 0x400;
    h_ = elf_link_hash_lookup(elf_hash_table(&info_), "ext_fn", true, false, false);
    ASSERT_NE(h_, nullptr);
    // Four words from offset 16 fill the 32-byte section exactly, and the stub's address is 0x400
    // + 16 = 0x410.
    h_->plt.offset = 16;
    old_ = kelv_set_error_handler(capture);
  }
  void TearDown() override {
    kelv_set_error_handler(old_);
    MipsGotLink::TearDown();
  }
  asection *stub_ = nullptr;
  elf_link_hash_entry *h_ = nullptr;
  kelv_error_handler_type old_ = nullptr;
};

TEST_F(Stub, WordsAndSymbol) {
  h_->dynindx = 5;
  Elf_Internal_Sym sym{};
  sym.st_shndx = 1;
  ASSERT_TRUE(_kelv_mips_elf_finish_dynamic_symbol(abfd_, &info_, h_, &sym));
  const uint32_t want[4] = {0x8f998010, 0x03e07821, 0x0320f809, 0x24180005};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(kelv_getb32(stub_->contents + 16 + 4 * i), want[i]) << i;
  EXPECT_EQ(sym.st_shndx, 0u);
  EXPECT_EQ(sym.st_value, 0x410u);
}

TEST_F(Stub, IndexPastSixteenBitsFailsNamingTheSymbol) {
  // 0xffff is the largest index that fits sixteen bits, and 0x10000 is the first that does not.
  for (int32_t index : {0xffff, 0x10000}) {
    h_->dynindx = index;
    last_error.clear();
    Elf_Internal_Sym sym{};
    const bool ok = _kelv_mips_elf_finish_dynamic_symbol(abfd_, &info_, h_, &sym);
    EXPECT_EQ(ok, index < 0x10000) << index;
    if (index >= 0x10000) {
      EXPECT_NE(last_error.find("`ext_fn'"), std::string::npos) << last_error;
      EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    }
  }
}

}  // namespace
