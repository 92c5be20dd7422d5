// Output descriptors of the MIPS link tests, each on a file of its own in a
// scratch directory that goes when the test program ends, and the set-up of
// the GOT and stub tests over one: a big-endian output that is its own
// link's dynamic object and holds a ".got".
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/files.h"
#include "mips/elfxx-mips-link.h"

inline kelv *open_scratch_output(const char *target) {
  static TempDir dir("kelv_mipslink");
  static unsigned count = 0;
  return kelv_openw(keep_path(dir.path() + "/out" + std::to_string(count++)), target);
}

class MipsGotLink : public ::testing::Test {
 protected:
  void SetUp() override {
    abfd_ = open_scratch_output("elf32-tradbigmips");
    ASSERT_NE(abfd_, nullptr);
    kelv_set_format(abfd_, kelv_object);
    info_.hash = _kelv_mips_elf_link_hash_table_create(abfd_);
    elf_hash_table(&info_)->dynobj = abfd_;
    ASSERT_TRUE(mips_elf_create_got_section(abfd_, &info_, false));
  }
  void TearDown() override {
    if (abfd_ == nullptr) return;
    htab_delete(mips_elf_got_info(abfd_, nullptr)->got_entries);
    _kelv_elf_link_hash_table_free(info_.hash);
    kelv_close_all_done(abfd_);
  }
  kelv *abfd_ = nullptr;
  kelv_link_info info_{};
};
