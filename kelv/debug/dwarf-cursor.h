// The bounded reader cursor that the debugging-information readers share.
#ifndef KELV_DWARF_CURSOR_H
#define KELV_DWARF_CURSOR_H

#include "core/libkelv.h"

#include <cstdint>
#include <cstring>

// A bounded reader over [p, end) of debugging data, in the file's data byte
// order: a read past end sets bad, leaves the cursor at end and yields 0 (or
// null), so a malformed record stops its reader without a read out of
// bounds.
struct dwarf_cursor {
  kelv *abfd;
  const kelv_byte *p;
  const kelv_byte *end;
  bool bad = false;

  bool need(kelv_size_type n) {
    if (bad || static_cast<kelv_size_type>(end - p) < n) {
      bad = true;
      p = end;
      return false;
    }
    return true;
  }
  unsigned u8() { return need(1) ? *p++ : 0; }
  int s8() { return need(1) ? static_cast<signed char>(*p++) : 0; }
  unsigned u16() {
    if (!need(2)) return 0;
    unsigned v = static_cast<unsigned>(abfd->xvec->kelv_getx16(p));
    p += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = static_cast<uint32_t>(abfd->xvec->kelv_getx32(p));
    p += 4;
    return v;
  }
  uint64_t u64() {
    if (!need(8)) return 0;
    uint64_t v = abfd->xvec->kelv_getx64(p);
    p += 8;
    return v;
  }
  kelv_vma address(unsigned size) {
    switch (size) {
      case 2: return u16();
      case 4: return u32();
      case 8: return u64();
      default: _kelv_abort("read_address", "dwarf2");
    }
  }
  kelv_vma offset(unsigned size) { return size == 8 ? u64() : u32(); }
  // A NUL-terminated string in place; an empty one gives null.
  const char *string() {
    if (bad) return nullptr;
    const void *nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (nul == nullptr) {
      bad = true;
      p = end;
      return nullptr;
    }
    const char *s = reinterpret_cast<const char *>(p);
    p = static_cast<const kelv_byte *>(nul) + 1;
    return *s != 0 ? s : nullptr;
  }
  // LEB128 with 32 bits of result; higher bits are dropped.
  uint32_t uleb() {
    uint32_t result = 0;
    unsigned shift = 0;
    for (;;) {
      if (!need(1)) return 0;
      unsigned b = *p++;
      if (shift < 32) result |= static_cast<uint32_t>(b & 0x7f) << shift;
      shift += 7;
      if ((b & 0x80) == 0) return result;
    }
  }
  int32_t sleb() {
    uint32_t result = 0;
    unsigned shift = 0, b;
    do {
      if (!need(1)) return 0;
      b = *p++;
      if (shift < 32) result |= static_cast<uint32_t>(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    if (shift < 32 && (b & 0x40)) result |= ~uint32_t{0} << shift;
    return static_cast<int32_t>(result);
  }
};

#endif
