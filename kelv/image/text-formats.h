// Shared pieces of the text and raw image formats (S-records, Intel hex,
// Tektronix hex, raw binary): the slot defaults these vectors have in
// common and the printable form of a byte for "unexpected character"
// reports.
#ifndef KELV_TEXT_FORMATS_H
#define KELV_TEXT_FORMATS_H

#include "kelv-syms.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstring>

// The symbol-information slot of these formats: the generic decoding.
inline void kelv_text_format_symbol_info(kelv *, asymbol *symbol, symbol_info *ret) {
  kelv_symbol_info(symbol, ret);
}

// The vectors of these formats (srec.cpp, tekhex.cpp, binary.cpp, ihex.cpp).
extern const kelv_target srec_vec, symbolsrec_vec, tekhex_vec, binary_vec, ihex_vec;

// A vector of a format without byte order, archives or relocations: the
// template plus the archive, link and dynamic-symbol slots these formats
// share. Slots whose generic operation the library does not have yet keep
// the template's refusing default.
constexpr kelv_target kelv_text_format_vector(const char *name, kelv_flavour flavour,
                                              flagword object_flags, flagword section_flags) {
  kelv_target t = kelv_target_template(name, flavour, KELV_ENDIAN_UNKNOWN, KELV_ENDIAN_UNKNOWN);
  t.object_flags = object_flags;
  t.section_flags = section_flags;
  t.ar_pad_char = ' ';
  t.ar_max_namelen = 16;
  t._kelv_set_format[kelv_archive] = _kelv_generic_mkarchive;
  t._kelv_write_contents[kelv_archive] = _kelv_write_archive_contents;

  t._kelv_slurp_armap = kelv_false;
  t._kelv_slurp_extended_name_table = kelv_false;
  t._kelv_construct_extended_name_table = kelv_false;
  t._kelv_truncate_arname = kelv_void;
  t.write_armap = kelv_false;
  t._kelv_stat_arch_elt = kelv_generic_stat_arch_elt;
  t._kelv_update_armap_timestamp = kelv_false;

  t._kelv_make_empty_symbol = _kelv_generic_make_empty_symbol;
  t._kelv_is_local_label_name = kelv_generic_is_local_label_name;
  t._read_minisymbols = _kelv_generic_read_minisymbols;
  t._minisymbol_to_symbol = _kelv_generic_minisymbol_to_symbol;
  t._kelv_get_symbol_info = kelv_text_format_symbol_info;

  t._kelv_get_relocated_section_contents = kelv_generic_get_relocated_section_contents;
  t._kelv_relax_section = kelv_generic_relax_section;
  t._kelv_link_hash_table_create = _kelv_generic_link_hash_table_create;
  t._kelv_link_hash_table_free = _kelv_generic_link_hash_table_free;
  t._kelv_link_add_symbols = _kelv_generic_link_add_symbols;
  t._kelv_final_link = _kelv_generic_final_link;
  t._kelv_link_split_section = _kelv_generic_link_split_section;
  t._kelv_link_just_syms = _kelv_generic_link_just_syms;
  t._kelv_gc_sections = kelv_generic_gc_sections;
  t._kelv_merge_sections = kelv_generic_merge_sections;
  return t;
}

// Contents of a section of a text image: decoded from the file by read
// (section, buffer of the section's size) on first use and kept with the
// section. The buffer is zero-filled, so a file changed since the scan
// leaves no stale bytes.
template <typename Read>
bool kelv_text_get_section_contents(kelv *abfd, asection *section, void *location,
                                    file_ptr offset, kelv_size_type count, Read read) {
  if (section->used_by_kelv == nullptr) {
    auto *contents = static_cast<kelv_byte *>(kelv_zalloc(abfd, section->_raw_size));
    if (contents == nullptr && section->_raw_size != 0) return false;
    if (!read(abfd, section, contents)) return false;
    section->used_by_kelv = contents;
  }
  memcpy(location, static_cast<kelv_byte *>(section->used_by_kelv) + offset,
         static_cast<size_t>(count));
  return true;
}

// Whether contents given for a section are written to a text image: only
// non-empty data of loadable, allocated sections.
inline bool kelv_text_writes_contents(const asection *section, kelv_size_type count) {
  return count != 0 && (section->flags & KELV_SEC_ALLOC) != 0 &&
         (section->flags & KELV_SEC_LOAD) != 0;
}

// Two upper-case hex digits of the byte at p; returns the end.
inline constexpr char kelv_hex_digits[] = "0123456789ABCDEF";
inline char *kelv_put_hex(char *p, unsigned int byte) {
  p[0] = kelv_hex_digits[(byte >> 4) & 0xf];
  p[1] = kelv_hex_digits[byte & 0xf];
  return p + 2;
}

// Files the chunk n into the list of written chunks (head, tail) sorted by
// address: appended when not below the last chunk, else inserted in place.
template <typename Chunk> void kelv_insert_chunk_sorted(Chunk *&head, Chunk *&tail, Chunk *n) {
  if (tail == nullptr || n->where >= tail->where) {
    n->next = nullptr;
    if (tail != nullptr)
      tail->next = n;
    else
      head = n;
    tail = n;
  } else {
    Chunk **pp = &head;
    while (*pp != nullptr && (*pp)->where < n->where) pp = &(*pp)->next;
    n->next = *pp;
    *pp = n;
  }
}

// The byte as a report shows it: itself when printable, else "\ooo".
struct kelv_byte_text {
  char text[8];
};
inline kelv_byte_text kelv_printable_byte(int c) {
  kelv_byte_text b{};
  if (c >= 0x20 && c < 0x7f) {
    b.text[0] = static_cast<char>(c);
  } else {
    snprintf(b.text, sizeof b.text, "\\%03o", static_cast<unsigned>(c) & 0xffu);
  }
  return b;
}

// One byte of a text image, or EOF at a short read; a read that failed for
// another reason than the file's end sets *errorptr.
inline int kelv_text_get_byte(kelv *abfd, bool *errorptr) {
  kelv_byte c;
  if (kelv_bread(&c, 1, abfd) != 1) {
    if (kelv_get_error() != kelv_error_file_truncated) *errorptr = true;
    return EOF;
  }
  return c;
}

// Reports the byte c that does not belong at line lineno with the format's
// message (file name, line, byte); EOF is a truncated file unless the read
// itself failed (error).
inline void kelv_text_bad_byte(kelv *abfd, unsigned int lineno, int c, bool error,
                               const char *message) {
  if (c == EOF) {
    if (!error) kelv_set_error(kelv_error_file_truncated);
    return;
  }
  (*_kelv_error_handler)(message, kelv_archive_filename(abfd), lineno,
                         kelv_printable_byte(c).text);
  kelv_set_error(kelv_error_bad_value);
}

// Keeps a copy of count bytes written at offset of section as a new chunk
// of the image, filed by load address.
template <typename Chunk>
bool kelv_text_add_chunk(kelv *abfd, asection *section, const void *location, file_ptr offset,
                         kelv_size_type count, Chunk *&head, Chunk *&tail) {
  auto *n = static_cast<Chunk *>(kelv_alloc(abfd, sizeof(Chunk)));
  if (n == nullptr) return false;
  auto *data = static_cast<kelv_byte *>(kelv_alloc(abfd, count));
  if (data == nullptr) return false;
  memcpy(data, location, static_cast<size_t>(count));
  n->data = data;
  n->where = section->lma + offset;
  n->size = count;
  kelv_insert_chunk_sorted(head, tail, n);
  return true;
}

#endif
