// Default operations of target vectors, heap allocation wrappers, the
// fixed-width byte-order accessors and small helpers.
#include "core/libkelv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Slot fillers with fixed signatures
// ---------------------------------------------------------------------------

const kelv_target *_kelv_dummy_target(kelv *) {
  // Null with wrong_format is how a recogniser says the file is not its own; the vector template
  // puts this in its check slots until a back end replaces it.
  kelv_set_error(kelv_error_wrong_format);
  return nullptr;
}

bool _kelv_nocore_core_file_matches_executable_p(kelv *, kelv *) {
  kelv_set_error(kelv_error_invalid_operation);
  return false;
}

char *_kelv_nocore_core_file_failing_command(kelv *) {
  kelv_set_error(kelv_error_invalid_operation);
  return nullptr;
}

int _kelv_nocore_core_file_failing_signal(kelv *) {
  kelv_set_error(kelv_error_invalid_operation);
  return 0;
}

// ---------------------------------------------------------------------------
// Generic slot implementations
// ---------------------------------------------------------------------------

bool _kelv_generic_get_section_contents(kelv *abfd, asection *section, void *location,
                                        file_ptr offset, kelv_size_type count) {
  // An empty read succeeds before the range is looked at, so even an offset outside the section is
  // accepted.
  if (count == 0) return true;
  kelv_size_type off = static_cast<kelv_size_type>(offset);
  // Testing off first keeps the subtraction from wrapping. In a 100-byte section, offset 90 with
  // count 20 is refused because only 10 bytes remain.
  if (offset < 0 || off > section->_raw_size || count > section->_raw_size - off) {
    kelv_set_error(kelv_error_invalid_operation);
    return false;
  }
  // The section's bounds come from headers and may exceed the file, so the range is checked again
  // there against the file itself.
  return _kelv_read_at(abfd, static_cast<kelv_vma>(section->filepos + offset), location, count);
}

bool _kelv_generic_get_section_contents_in_window(kelv *, asection *, kelv_window *, file_ptr,
                                                  kelv_size_type) {
  // The call does not return, which is why no value follows it.
  _kelv_abort("libkelv", 763, "_kelv_generic_get_section_contents_in_window");
}

bool _kelv_generic_set_section_contents(kelv *abfd, asection *section, const void *location,
                                        file_ptr offset, kelv_size_type count) {
  if (count == 0) return true;
  // Keeping offset and count inside the section is up to the caller; the bytes land at filepos +
  // offset.
  if (kelv_seek(abfd, section->filepos + offset, SEEK_SET) != 0) return false;
  return kelv_bwrite(location, count, abfd) == count;
}

bool kelv_generic_is_local_label_name(kelv *abfd, const char *name) {
  // Where symbols carry a leading underscore, L1 is local; elsewhere any name starting with a dot
  // is, so .L1 and .text both count. An empty name is never local.
  char locals_prefix = abfd->xvec->symbol_leading_char == '_' ? 'L' : '.';
  return name[0] == locals_prefix;
}

asymbol *_kelv_generic_make_empty_symbol(kelv *abfd) {
  // Zeroed memory leaves the other fields at zero or null; only the owner is filled in. The symbol
  // comes from the descriptor's pool and is not to be freed with free.
  auto *sym = static_cast<asymbol *>(kelv_zalloc(abfd, sizeof(asymbol)));
  if (sym != nullptr) sym->the_kelv = abfd;
  return sym;
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------

void *kelv_malloc(kelv_size_type size) {
  // Sizes are 64-bit, so the limit keeps the cast to size_t from cutting off high bits on a 32-bit
  // host.
  if (size > UINT32_MAX) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  void *ptr = malloc(static_cast<size_t>(size));
  // Null for a zero size is a legal answer from malloc and sets no error, so callers that test for
  // null should ask for at least one byte.
  if (ptr == nullptr && size != 0) kelv_set_error(kelv_error_no_memory);
  return ptr;
}

void *kelv_realloc(void *ptr, kelv_size_type size) {
  if (size > UINT32_MAX) {
    kelv_set_error(kelv_error_no_memory);
    return nullptr;
  }
  void *ret = ptr == nullptr ? malloc(static_cast<size_t>(size))
                             : realloc(ptr, static_cast<size_t>(size));
  // When growth fails the old block is still allocated and still the caller's, so the result must
  // not overwrite the only pointer to it.
  if (ret == nullptr && size != 0) kelv_set_error(kelv_error_no_memory);
  return ret;
}

void *kelv_zmalloc(kelv_size_type size) {
  void *ptr = kelv_malloc(size);
  if (ptr != nullptr && size != 0) memset(ptr, 0, static_cast<size_t>(size));
  return ptr;
}

bool kelv_write_bigendian_4byte_int(kelv *abfd, unsigned int i) {
  kelv_byte buffer[4];
  // Big-endian whatever byte order the descriptor's target has.
  kelv_putb32(i, buffer);
  return kelv_bwrite(buffer, 4, abfd) == 4;
}

// ---------------------------------------------------------------------------
// Byte-order accessors: byte by byte, any alignment.
// ---------------------------------------------------------------------------

namespace {
inline const kelv_byte *B(const void *p) { return static_cast<const kelv_byte *>(p); }
inline kelv_byte *W(void *p) { return static_cast<kelv_byte *>(p); }

// Takes the most significant byte first: bytes 12 34 give 0x1234. The little-endian reader walks
// from the other end and gives 0x3412.
template <int N> kelv_vma get_big(const void *p) {
  kelv_vma v = 0;
  for (int i = 0; i < N; ++i) v = (v << 8) | B(p)[i];
  return v;
}
template <int N> kelv_vma get_little(const void *p) {
  kelv_vma v = 0;
  for (int i = N - 1; i >= 0; --i) v = (v << 8) | B(p)[i];
  return v;
}
// Stores the lowest byte last and shifts down, so bits above N bytes are dropped without notice.
template <int N> void put_big(kelv_vma v, void *p) {
  for (int i = N - 1; i >= 0; --i, v >>= 8) W(p)[i] = static_cast<kelv_byte>(v);
}
template <int N> void put_little(kelv_vma v, void *p) {
  for (int i = 0; i < N; ++i, v >>= 8) W(p)[i] = static_cast<kelv_byte>(v);
}
template <int N> kelv_signed_vma sign_extend(kelv_vma v) {
  if constexpr (N == 8) {
    return static_cast<kelv_signed_vma>(v);
  } else {
    // Flipping the sign bit and subtracting it extends the sign without a branch. For two bytes,
    // 0xfffe becomes 0x7ffe and then -2, while 0x7ffe becomes 0xfffe and then 0x7ffe again.
    constexpr kelv_vma sign = kelv_vma{1} << (8 * N - 1);
    return static_cast<kelv_signed_vma>((v ^ sign) - sign);
  }
}
}  // namespace

// Plain functions around the templates, so that target vectors can store their addresses in slots.
// The unsigned readers leave the upper bits zero; the signed ones extend the sign.
kelv_vma kelv_getb64(const void *p) { return get_big<8>(p); }
kelv_vma kelv_getl64(const void *p) { return get_little<8>(p); }
kelv_signed_vma kelv_getb_signed_64(const void *p) { return sign_extend<8>(get_big<8>(p)); }
kelv_signed_vma kelv_getl_signed_64(const void *p) { return sign_extend<8>(get_little<8>(p)); }
kelv_vma kelv_getb32(const void *p) { return get_big<4>(p); }
kelv_vma kelv_getl32(const void *p) { return get_little<4>(p); }
kelv_signed_vma kelv_getb_signed_32(const void *p) { return sign_extend<4>(get_big<4>(p)); }
kelv_signed_vma kelv_getl_signed_32(const void *p) { return sign_extend<4>(get_little<4>(p)); }
kelv_vma kelv_getb16(const void *p) { return get_big<2>(p); }
kelv_vma kelv_getl16(const void *p) { return get_little<2>(p); }
kelv_signed_vma kelv_getb_signed_16(const void *p) { return sign_extend<2>(get_big<2>(p)); }
kelv_signed_vma kelv_getl_signed_16(const void *p) { return sign_extend<2>(get_little<2>(p)); }
void kelv_putb64(kelv_vma data, void *p) { put_big<8>(data, p); }
void kelv_putl64(kelv_vma data, void *p) { put_little<8>(data, p); }
void kelv_putb32(kelv_vma data, void *p) { put_big<4>(data, p); }
void kelv_putl32(kelv_vma data, void *p) { put_little<4>(data, p); }
void kelv_putb16(kelv_vma data, void *p) { put_big<2>(data, p); }
void kelv_putl16(kelv_vma data, void *p) { put_little<2>(data, p); }

kelv_vma kelv_get_bits(const void *addr, int bits, bool big_p) {
  // Only whole bytes up to 64 bits are accepted; anything else ends the process. A width of 0
  // reads nothing and gives 0.
  if (bits % 8 != 0 || bits < 0 || bits > 64) _kelv_abort("libkelv", 682, "kelv_get_bits");
  int bytes = bits / 8;
  kelv_vma data = 0;
  for (int i = 0; i < bytes; ++i) {
    // Visits the most significant byte first in either order: 24 little-endian bits stored as 01
    // 02 03 are read at index 2, 1, 0 and give 0x030201.
    int index = big_p ? i : bytes - i - 1;
    data = (data << 8) | B(addr)[index];
  }
  return data;
}

void kelv_put_bits(kelv_vma data, void *addr, int bits, bool big_p) {
  if (bits % 8 != 0 || bits < 0 || bits > 64) _kelv_abort("libkelv", 662, "kelv_put_bits");
  int bytes = bits / 8;
  for (int i = 0; i < bytes; ++i) {
    // Runs the opposite way to kelv_get_bits, lowest byte first: 0x010203 in 24 big-endian bits
    // puts 03 at index 2, 02 at 1 and 01 at 0.
    int index = big_p ? bytes - i - 1 : i;
    W(addr)[index] = static_cast<kelv_byte>(data);
    data >>= 8;
  }
}

// Rounds down by counting shifts until nothing is left: 20 goes through 10, 5, 2 and 1, giving 4.
// Both 0 and 1 give 0.
unsigned int kelv_log2(kelv_vma x) {
  unsigned int result = 0;
  while ((x = (x >> 1)) != 0) ++result;
  return result;
}

// ---------------------------------------------------------------------------
// Other helpers
// ---------------------------------------------------------------------------

bool _kelv_generic_verify_endian_match(kelv *ibfd, kelv *obfd) {
  kelv_endian in = ibfd->xvec->byteorder, out = obfd->xvec->byteorder;
  // An unknown order on either side matches anything, so only a definite big against little
  // mismatch is reported.
  if (in == out || in == KELV_ENDIAN_UNKNOWN || out == KELV_ENDIAN_UNKNOWN) return true;
  const char *msg = in == KELV_ENDIAN_BIG
                        ? kelv_msg("%s: compiled for a big endian system and target is little endian")
                        : kelv_msg("%s: compiled for a little endian system and target is big endian");
  _kelv_error_handler(msg, kelv_archive_filename(ibfd));
  // Set after the report, so the caller finds this code whatever the handler did.
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

void warn_deprecated(const char *what, const char *file, int line, const char *func) {
  // One bit pattern per calling function: a function warns once.
  static uintptr_t mask = 0;
  if ((~reinterpret_cast<uintptr_t>(func) & ~mask) == 0) return;
  // Without a function name the shorter message is used, and file and line are left out as well.
  if (func != nullptr)
    fprintf(stderr, kelv_msg("Deprecated %s called at %s line %d in %s\n"), what, file, line,
            func);
  else
    fprintf(stderr, kelv_msg("Deprecated %s called\n"), what);
  mask |= ~reinterpret_cast<uintptr_t>(func);
}
