// MIPS ELF header flags: which mixes of inputs a link accepts and refuses,
// with what messages, and what the output's flags become; the printed form
// and the ISA fields written from the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "mips/elfxx-mips.h"

namespace {

// Builds MIPS ELF descriptors with header flags and machine set by hand, runs the backend's merge,
// print and final-write functions on them, and checks the resulting flags, machine and messages.
// make() records each descriptor in made_ and TearDown closes them, so a test must not close one
// itself. The merge takes the input first and the output second, and changes the output in place.
class MipsFlags : public KelvTest {
 protected:
  // A descriptor with the given flags and machine; `text` gives it a
  // non-empty ".text".
  kelv *make(const char *target, flagword flags, unsigned long mach, bool text = true) {
    // The counter gives each descriptor its own file name, so an input and an output open together
    // do not share a path.
    kelv *abfd = kelv_openw(path("f" + std::to_string(n_++)).c_str(), target);
    EXPECT_NE(abfd, nullptr);
    EXPECT_TRUE(kelv_set_format(abfd, kelv_object));
    elf_elfheader(abfd)->e_flags = flags;
    elf_elfheader(abfd)->e_ident[EI_CLASS] = ELFCLASS32;
    // Marks the flags as already set, so a merge into this descriptor compares flags instead of
    // taking over the input's. FirstInputSetsTheOutput clears it to reach the other path.
    elf_tdata(abfd)->flags_init = true;
    EXPECT_TRUE(kelv_default_set_arch_mach(abfd, kelv_arch_mips, mach));
    if (text) {
      asection *s = kelv_make_section(abfd, ".text");
      kelv_set_section_size(abfd, s, 4);
    } else {
      // The section has contents but is none of .text, .data and .bss, which is what lets the
      // merge skip its checks.
      kelv_set_section_size(abfd, kelv_make_section(abfd, ".sdata"), 4);
    }
    made_.push_back(abfd);
    return abfd;
  }
  void TearDown() override {
    for (kelv *abfd : made_) kelv_close_all_done(abfd);
    KelvTest::TearDown();
  }

 private:
  int n_ = 0;
  std::vector<kelv *> made_;
};

struct MergeCase {
  const char *what;
  flagword out_flags;
  unsigned long out_mach;
  flagword in_flags;
  unsigned long in_mach;
  bool in_text;
  bool ok;
  const char *message;  // a part of the message, or "" for none
  flagword result;      // the output's flags afterwards
  unsigned long result_mach;
};

// Each refused row expects the output's starting flags and machine back. In the last row the input
// brings bits 0x1 and 0x8: 0x1 reaches the output (0x10001001), while 0x8 is dropped without a
// message. The "other fields" message shows 0x1010 and 0x1000 because the leading ISA digit is
// left out of it.
constexpr MergeCase merge_cases[] = {
    {"an input without .text, .data or .bss is not checked", 0x10001000, 6000, 0x60000020, 64,
     false, true, "", 0x10001000, 6000},
    {"an extending machine takes over", 0x20001000, 4000, 0x20851000, 4650, true, true, "",
     0x20851000, 4650},
    {"an extended machine changes nothing", 0x20851000, 4650, 0x20001000, 4000, true, true, "",
     0x20851000, 4650},
    {"unrelated machines", 0x20851000, 4650, 0x20831000, 4100, true, false,
     ": linking mips:4100 module with previous mips:4650 modules", 0x20851000, 4650},
    {"a higher ISA brings its ABI to an output without one", 0x10000000, 6000, 0x20001000, 4000,
     true, true, "", 0x20001000, 4000},
    {"two different ABIs", 0x10003000, 6000, 0x10002000, 6000, true, false,
     ": ABI mismatch: linking O64 module with previous EABI32 modules", 0x10003000, 6000},
    {"extensions are added", 0x10001000, 6000, 0x14001000, 6000, true, true, "", 0x14001000, 6000},
    {"PIC with non-PIC warns and keeps calls PIC", 0x10001000, 6000, 0x10001002, 6000, true, true,
     ": warning: linking PIC files with non-PIC files", 0x10001004, 6000},
    {"32-bit with 64-bit code", 0x10001000, 6000, 0x20000000, 4000, true, false,
     ": linking 32-bit code with 64-bit code", 0x10001000, 6000},
    {"other fields", 0x10001000, 6000, 0x10001010, 6000, true, false,
     ": uses different e_flags (0x1010) fields than previous modules (0x1000)", 0x10001000, 6000},
    {"noreorder is ORed in and never compared", 0x10001000, 6000, 0x10001009, 6000, true, true, "",
     0x10001001, 6000},
};

TEST_F(MipsFlags, MergeAcceptsAndRefuses) {
  for (const MergeCase &c : merge_cases) {
    SCOPED_TRACE(c.what);
    // A merge changes its output, so each row needs a fresh pair to start from its own flags.
    kelv *out = make("elf32-tradbigmips", c.out_flags, c.out_mach);
    kelv *in = make("elf32-tradbigmips", c.in_flags, c.in_mach, c.in_text);
    CapturedMessages messages;
    EXPECT_EQ(_kelv_mips_elf_merge_private_kelv_data(in, out), c.ok);
    if (!c.ok) {
      EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    }
    // An empty text demands silence. A text does not imply refusal: the PIC row warns and still
    // returns true.
    if (*c.message == '\0')
      EXPECT_TRUE(messages.messages().empty()) << messages.text();
    else
      EXPECT_TRUE(messages.contains(c.message)) << messages.text();
    EXPECT_EQ(elf_elfheader(out)->e_flags, c.result);
    EXPECT_EQ(kelv_get_mach(out), c.result_mach);
  }
}

TEST_F(MipsFlags, MergeRefusesOtherVectors) {
  // The first input has the same flags and machine as this output, so only its byte order can
  // cause the refusal.
  kelv *out = make("elf32-tradbigmips", 0x10001000, 6000);
  CapturedMessages messages;
  EXPECT_FALSE(_kelv_mips_elf_merge_private_kelv_data(
      make("elf32-tradlittlemips", 0x10001000, 6000), out));
  EXPECT_TRUE(messages.contains("endianness incompatible with that of the selected emulation"))
      << messages.text();
  // Without this, the message of the first refusal would still be there during the second check.
  messages.clear();
  EXPECT_FALSE(_kelv_mips_elf_merge_private_kelv_data(
      make("elf32-ntradbigmips", 0x10001020, 6000), out));
  EXPECT_TRUE(messages.contains("ABI is incompatible with that of the selected emulation"))
      << messages.text();
}

TEST_F(MipsFlags, FirstInputSetsTheOutput) {
  kelv *out = make("elf32-tradbigmips", 0, 0);
  // Undoes what make() set, so the merge copies the input's flags and machine whole and sets
  // flags_init itself.
  elf_tdata(out)->flags_init = false;
  kelv *in = make("elf32-tradbigmips", 0x20001001, 4000);
  EXPECT_TRUE(_kelv_mips_elf_merge_private_kelv_data(in, out));
  EXPECT_TRUE(elf_tdata(out)->flags_init);
  EXPECT_EQ(elf_elfheader(out)->e_flags, 0x20001001u);
  EXPECT_EQ(kelv_get_mach(out), 4000u);
}

TEST_F(MipsFlags, PrintedFlags) {
  struct { flagword flags; const char *target; const char *text; } rows[] = {
      {0x10001001, "elf32-tradbigmips", "private flags = 10001001: [abi=O32] [mips2] [not 32bitmode]\n"},
      {0x60000020, "elf32-ntradbigmips", "private flags = 60000020: [abi=N32] [mips64] [not 32bitmode]\n"},
      {0x2c000000, "elf64-tradbigmips", "private flags = 2c000000: [abi=64] [mips3] [mdmx] [mips16] [not 32bitmode]\n"},
      {0x80005100, "elf32-tradbigmips", "private flags = 80005100: [abi unknown] [unknown ISA] [32bitmode]\n"},
  };
  for (const auto &r : rows) {
    // make() writes ELFCLASS32 even for the elf64 row, and 0x2c000000 has no ABI bits, so "abi=64"
    // has to come from the target.
    kelv *abfd = make(r.target, r.flags, 0);
    char *text = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&text, &len);
    EXPECT_TRUE(_kelv_mips_elf_print_private_kelv_data(abfd, f));
    // The buffer and length of open_memstream are only valid after a flush or close, and the
    // buffer is then the caller's to free.
    std::fclose(f);
    EXPECT_EQ(std::string(text, len), r.text);
    std::free(text);
  }
}

// The ISA and processor fields written from the machine, unless the flags
// already name a processor; and the machine chains.
TEST_F(MipsFlags, IsaFieldsFromTheMachine) {
  kelv *a = make("elf32-tradbigmips", 0x00001001, 4300);
  _kelv_mips_elf_final_write_processing(a, false);
  EXPECT_EQ(elf_elfheader(a)->e_flags, 0x20001001u);
  // The 0x83 in bits 16 to 23 already names a processor, so even the ISA digit stays 0; above,
  // machine 4300 turned it into 2.
  kelv *b = make("elf32-tradbigmips", 0x00831000, 4300);
  _kelv_mips_elf_final_write_processing(b, false);
  EXPECT_EQ(elf_elfheader(b)->e_flags, 0x00831000u);
  // The base machine comes first and the extending one second: 4111 extends 4100, not the reverse.
  EXPECT_TRUE(mips_mach_extends_p(3000, 12310201));
  EXPECT_TRUE(mips_mach_extends_p(4100, 4111));
  EXPECT_FALSE(mips_mach_extends_p(4111, 4100));
  EXPECT_FALSE(mips_mach_extends_p(3000, 0));
}

}  // namespace
