// Set-up shared by the link tests: input objects from the test programs
// and an output descriptor whose section contents land in a plain file.
#ifndef KELV_LINK_TEST_UTIL_H
#define KELV_LINK_TEST_UTIL_H

#include "common/files.h"
#include "common/kelv_test.h"
#include "kelv-syms.h"

#include <string>
#include <vector>

// A relocatable test program, or with a "fixture:" prefix an assembled
// fixture of this area.
inline std::string program(const std::string &name) {
  if (name.rfind("fixture:", 0) == 0) return std::string(LINK_FIXTURE_DIR) + "/" + name.substr(8);
  return std::string(MIPS_PROGRAM_DIR) + "/" + name;
}

class LinkTest : public KelvTest {
 protected:
  void TearDown() override {
    for (kelv *k : open_) kelv_close(k);
    KelvTest::TearDown();
  }
  // A relocatable test program, recognised.
  kelv *input(const std::string &name) {
    kelv *k = kelv_openr(keep_path(program(name)), nullptr);
    EXPECT_NE(k, nullptr) << name;
    if (k == nullptr) return nullptr;
    EXPECT_TRUE(kelv_check_format(k, kelv_object)) << name;
    open_.push_back(k);
    return k;
  }
  // An output file whose sections are written at their file positions.
  kelv *output(const std::string &name) {
    // Little-endian, as the MIPS inputs of these tests.
    out_vec_ = kelv_target_template("test-out", kelv_target_unknown_flavour, KELV_ENDIAN_LITTLE,
                                    KELV_ENDIAN_LITTLE);
    out_vec_._kelv_set_format[kelv_object] = kelv_true;
    out_vec_._kelv_write_contents[kelv_object] = kelv_true;
    out_vec_._kelv_set_section_contents = _kelv_generic_set_section_contents;
    kelv *k = kelv_openw(path(name).c_str(), nullptr);
    EXPECT_NE(k, nullptr);
    k->xvec = &out_vec_;
    EXPECT_TRUE(kelv_set_format(k, kelv_object));
    return k;
  }
  asection *output_section(kelv *out, const char *name, kelv_size_type size, file_ptr pos) {
    asection *s = kelv_make_section(out, name);
    s->flags = KELV_SEC_HAS_CONTENTS;
    s->_raw_size = s->_cooked_size = size;
    s->filepos = pos;
    return s;
  }
  std::vector<kelv *> open_;
  kelv_target out_vec_;
};

#endif
