// Helpers of the library core tests: a target vector to adjust and a
// minimal ELF header.
#ifndef KELV_TEST_UTIL_H
#define KELV_TEST_UTIL_H

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/kelv_test.h"
#include "core/libkelv.h"

// A vector with every default slot; tests adjust what they need.
inline kelv_target test_vector(const char *name = "test-vec") {
  kelv_target t = kelv_target_template(name, kelv_target_unknown_flavour, KELV_ENDIAN_BIG,
                                       KELV_ENDIAN_BIG);
  t._kelv_set_format[kelv_object] = kelv_true;
  t._kelv_write_contents[kelv_object] = kelv_true;
  t._kelv_set_section_contents = _kelv_generic_set_section_contents;
  return t;
}

// A minimal ELF32 MIPS executable header (no sections, no segments).
inline std::vector<uint8_t> elf32_header(bool big_endian, unsigned flags = 0) {
  std::vector<uint8_t> h(52, 0);
  h[0] = 0x7f; h[1] = 'E'; h[2] = 'L'; h[3] = 'F';
  h[4] = 1;                      // ELFCLASS32
  h[5] = big_endian ? 2 : 1;     // data encoding
  h[6] = 1;                      // EV_CURRENT
  auto put16 = [&](size_t off, unsigned v) { ::put16(h, off, v, big_endian); };
  auto put32 = [&](size_t off, unsigned v) { ::put32(h, off, v, big_endian); };
  put16(16, 2);      // ET_EXEC
  put16(18, 8);      // EM_MIPS
  put32(20, 1);      // e_version
  put32(24, 0x80020000);
  put32(36, flags);  // e_flags
  put16(40, 52);     // e_ehsize
  put16(42, 32);     // e_phentsize
  put16(46, 40);     // e_shentsize
  return h;
}

#endif
