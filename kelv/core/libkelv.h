// Internal interface of the object-file library: descriptor creation, the
// file cache, reports of broken invariants, slot fillers and the generic
// operations that format back ends put into their target vectors.
#ifndef LIBKELV_H
#define LIBKELV_H

#include "kelv.h"
#include "objalloc.h"
#include "source-location.h"

#include <libintl.h>

#include <cstdlib>
#include <memory>

// Owner of a block from kelv_malloc or kelv_zmalloc (or the C allocator):
// freed with free when the owner goes.
struct kelv_free_deleter {
  void operator()(void *p) const { std::free(p); }
};
template <typename T> using kelv_heap_ptr = std::unique_ptr<T, kelv_free_deleter>;

// Message catalog lookup of the library's texts (domain "kelv").
inline const char *kelv_msg(const char *text) { return dgettext("kelv", text); }

// The library's version text, shown in assertion and internal-error reports.
extern const char kelv_version_string[];

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

extern kelv_error_handler_type _kelv_error_handler;
extern const char *_kelv_error_program_name;
void _kelv_default_error_handler(const char *fmt, ...);
// Reports "KELV <version> assertion fail <file>:<line>" and carries on.
void kelv_assert(const char *file, int line);
// Reports an internal error and ends the process with status 1.
[[noreturn]] void _kelv_abort(const char *file, int line, const char *fn);

// Internal checks, one form for all: a failed check is reported as an
// assertion and the caller carries on; an impossible case is an internal
// error. The position is a fixed one where a report is pinned to a source
// and line, else the caller's own line, under the given source name or the
// caller's file name without directory and extension.
inline void KELV_ASSERT(bool ok, const char *file, int line) {
  if (!ok) kelv_assert(file, line);
}
void _kelv_assert_at(const char *source, source_location where);
inline void KELV_ASSERT(bool ok, const char *source = nullptr,
                        source_location where = source_location::current()) {
  if (!ok) _kelv_assert_at(source, where);
}
[[noreturn]] void _kelv_abort(const char *fn, const char *source = nullptr,
                              source_location where = source_location::current());

// ---------------------------------------------------------------------------
// Descriptors
// ---------------------------------------------------------------------------

extern unsigned int _kelv_id_counter;

kelv *_kelv_new_kelv();
kelv *_kelv_new_kelv_contained_in(kelv *obfd);
void _kelv_delete_kelv(kelv *abfd);

kelv_vma _kelv_get_gp_value(kelv *abfd);
void _kelv_set_gp_value(kelv *abfd, kelv_vma v);

// What the descriptor accessors (kelv_get_arch_size, the gp words,
// kelv_alt_mach_code...) need of a flavour's back-end record and private
// data. A flavour that has them lists one record in targets.cpp; the
// accessors ask it only for descriptors whose vector has a back-end record,
// and the data slots only for object descriptors with private data. A null
// slot means the flavour has no such thing.
struct kelv_flavour_hooks {
  kelv_flavour flavour;
  int (*arch_size)(const kelv *abfd);
  int (*sign_extend_vma)(const kelv *abfd);
  unsigned int *(*gp_size)(kelv *abfd);
  kelv_vma *(*gp_value)(kelv *abfd);
  bool (*alt_mach_code)(kelv *abfd, int alternative);
  // An address as the flavour prints it (into a buffer of 17 bytes or more).
  void (*sprintf_vma)(kelv *abfd, char *buf, kelv_vma value);
};
extern const kelv_flavour_hooks *const kelv_flavour_hooks_list[];

// ---------------------------------------------------------------------------
// Ranges of the file named by headers
// ---------------------------------------------------------------------------

// Why a range of the file does not fit, in the order the checks are made.
enum class kelv_range_fault { none, overflow, past_end, entry_size, count };

// Checks `size` bytes at `offset` of the descriptor's file, in this order:
// the offset is beyond any file position or offset + size overflows; the
// range ends past the end of the file (a file whose size cannot be had,
// kelv_get_size 0, bounds nothing: its reads fail on their own); with
// entsize, size is not a whole number of entries; with count, the range
// holds fewer than count entries. An empty range fits when it starts inside
// the file.
kelv_range_fault _kelv_file_range_fault(kelv *abfd, kelv_vma offset, kelv_size_type size,
                                        kelv_size_type entsize = 0, kelv_size_type count = 0);

// The same for `count` entries of `entsize` bytes; a product that does not
// fit is an overflow.
kelv_range_fault _kelv_file_table_fault(kelv *abfd, kelv_vma offset, kelv_size_type count,
                                        kelv_size_type entsize);

// True when the range fits; otherwise the error is set: `past_file` (by
// default file_truncated) for an overflow or a range past the end, bad_value
// for an entry size or count that does not match.
bool _kelv_file_range_ok(kelv *abfd, kelv_vma offset, kelv_size_type size,
                         kelv_error_type past_file = kelv_error_file_truncated);
bool _kelv_file_table_ok(kelv *abfd, kelv_vma offset, kelv_size_type count,
                         kelv_size_type entsize,
                         kelv_error_type past_file = kelv_error_file_truncated);
// Sets the error of a fault as the two above do; true for none.
bool _kelv_range_fault_ok(kelv_range_fault fault,
                          kelv_error_type past_file = kelv_error_file_truncated);

// Reads `size` bytes at `offset` of the descriptor's file into `buf` once
// _kelv_file_range_ok passes; a seek or read that falls short leaves
// file_truncated (system_call when the host failed).
bool _kelv_read_at(kelv *abfd, kelv_vma offset, void *buf, kelv_size_type size);
// The same into a new block, allocated only once the range is known to lie
// in the file: `spare` zero bytes follow the bytes read (a string table
// whose last string lacks its terminator then reads as if it had one).
// Null on failure. The heap form never allocates less than one byte.
kelv_heap_ptr<unsigned char> _kelv_malloc_read_at(kelv *abfd, kelv_vma offset,
                                                  kelv_size_type size, kelv_size_type spare = 0);
// In the descriptor's pool; a failed read gives the block back.
unsigned char *_kelv_alloc_read_at(kelv *abfd, kelv_vma offset, kelv_size_type size,
                                   kelv_size_type spare = 0);
// Into the caller's `buf` when it has one, else into a new heap block that
// `owned` holds and `buf` then points at.
bool _kelv_read_at_or_malloc(kelv *abfd, kelv_vma offset, kelv_size_type size,
                             unsigned char *&buf, kelv_heap_ptr<unsigned char> &owned);

// ---------------------------------------------------------------------------
// File cache
// ---------------------------------------------------------------------------

inline constexpr int KELV_CACHE_MAX_OPEN = 10;

extern kelv *kelv_last_cache;

bool kelv_cache_init(kelv *abfd);
FILE *kelv_open_file(kelv *abfd);
bool kelv_cache_delete(kelv *abfd);
FILE *kelv_cache_lookup_worker(kelv *abfd);
// The stream to use for a descriptor: the front of the ring costs one
// comparison, anything else goes through the worker (which may reopen).
inline FILE *kelv_cache_lookup(kelv *abfd) {
  return abfd == kelv_last_cache ? static_cast<FILE *>(abfd->iostream)
                                 : kelv_cache_lookup_worker(abfd);
}
// Number of host streams registered with the cache.
int kelv_cache_open_files();

// Reads and writes by position on a host descriptor (one that is
// by_position) and its open file fd. A read gives the bytes read before the
// end of the file or a failure of the host (then *failed); a write may wait
// in memory until _kelv_host_flush, or until the host file is closed.
kelv_size_type _kelv_host_read(kelv *host, int fd, ufile_ptr pos, void *buf, kelv_size_type size,
                               bool *failed);
bool _kelv_host_write(kelv *host, int fd, ufile_ptr pos, const void *buf, kelv_size_type size);
bool _kelv_host_flush(kelv *host, int fd);
// Forgets the window and any waiting writes.
void _kelv_host_io_free(kelv *host);

// ---------------------------------------------------------------------------
// Slot fillers: fixed answers for operations a format does not support.
// Each is a template over the slot's arguments so that one name fills
// slots of any signature.
// ---------------------------------------------------------------------------

template <class... A> bool kelv_false(A...) {
  kelv_set_error(kelv_error_invalid_operation);
  return false;
}
template <class... A> bool kelv_true(A...) { return true; }
template <class R, class... A> R kelv_nullvoidptr(A...) {
  kelv_set_error(kelv_error_invalid_operation);
  return nullptr;
}
template <class R = int, class... A> R kelv_0(A...) { return 0; }
template <class R = unsigned int, class... A> R kelv_0u(A...) { return 0; }
template <class R = long, class... A> R kelv_0l(A...) { return 0; }
template <class R = long, class... A> R _kelv_n1(A...) {
  kelv_set_error(kelv_error_invalid_operation);
  return -1;
}
template <class... A> void kelv_void(A...) {}

const kelv_target *_kelv_dummy_target(kelv *abfd);
bool _kelv_nocore_core_file_matches_executable_p(kelv *core, kelv *exec);
char *_kelv_nocore_core_file_failing_command(kelv *abfd);
int _kelv_nocore_core_file_failing_signal(kelv *abfd);

// Generic slot implementations.
bool _kelv_generic_get_section_contents(kelv *abfd, asection *section, void *location,
                                        file_ptr offset, kelv_size_type count);
bool _kelv_generic_get_section_contents_in_window(kelv *abfd, asection *section,
                                                  kelv_window *w, file_ptr offset,
                                                  kelv_size_type count);
bool _kelv_generic_set_section_contents(kelv *abfd, asection *section, const void *location,
                                        file_ptr offset, kelv_size_type count);
bool kelv_generic_is_local_label_name(kelv *abfd, const char *name);
asymbol *_kelv_generic_make_empty_symbol(kelv *abfd);

bool kelv_write_bigendian_4byte_int(kelv *abfd, unsigned int i);
bool _kelv_generic_verify_endian_match(kelv *ibfd, kelv *obfd);
void warn_deprecated(const char *what, const char *file, int line, const char *func);

// A vector whose every slot holds its format-neutral default: the byte-order
// slots for the given orders (formats without a byte order use big-endian),
// recognisers that answer "wrong format", writers that refuse, and the
// generic section-contents reader. Format back ends start from it and fill
// in what their format does.
constexpr kelv_target kelv_target_template(const char *name, kelv_flavour flavour,
                                           kelv_endian data, kelv_endian header);

// ---------------------------------------------------------------------------
// The configuration patterns (the vectors themselves are named only by the
// list in targets.cpp).
// ---------------------------------------------------------------------------

// The raw binary vector: it takes any file, so recognition uses it only when
// it is named.
extern const kelv_target *const kelv_catch_all_vector;

struct targmatch {
  const char *triplet;
  const kelv_target *vector;
};
extern const targmatch kelv_target_match[];

// Architecture list: NULL-terminated chain heads.
extern const kelv_arch_info_type *const kelv_archures_list[];

// ---------------------------------------------------------------------------
// Output string tables
// ---------------------------------------------------------------------------

struct strtab_hash_entry {
  kelv_hash_entry root;
  kelv_size_type index;       // byte offset, all ones until assigned
  strtab_hash_entry *next;    // next entry in offset order
  kelv_size_type len;         // bytes with the terminator, once assigned
};

struct kelv_strtab_hash {
  kelv_hash_table table;
  kelv_size_type size;
  strtab_hash_entry *first;
  strtab_hash_entry *last;
  bool xcoff;
};

kelv_strtab_hash *_kelv_stringtab_init();
kelv_strtab_hash *_kelv_xcoff_stringtab_init();
void _kelv_stringtab_free(kelv_strtab_hash *tab);
// Starts fetching the place where a lookup of str will look, so that a
// caller adding many strings overlaps the memory waits of the next ones.
void _kelv_stringtab_prefetch(kelv_strtab_hash *tab, const char *str);
kelv_size_type _kelv_stringtab_add(kelv_strtab_hash *tab, const char *str, bool hash,
                                   bool copy);
kelv_size_type _kelv_stringtab_size(kelv_strtab_hash *tab);
bool _kelv_stringtab_emit(kelv *abfd, kelv_strtab_hash *tab);

// Hash of a key as the library's string tables compute it.
unsigned int kelv_hash_string(const char *string);

// ---------------------------------------------------------------------------
// Nearest-line readers (dwarf1.cpp, dwarf2.cpp, stabs.cpp). Each answers
// the source file, function and line of section + offset.
// ---------------------------------------------------------------------------

// True when a section's contents can lie inside the file: the readers
// refuse larger debug sections before allocating room for them.
inline bool kelv_debug_section_fits(kelv *abfd, const asection *sec) {
  return _kelv_file_range_fault(abfd, 0, sec->_raw_size) == kelv_range_fault::none;
}

// DWARF 1 (".debug" and ".line"); keeps its state in the descriptor.
bool _kelv_dwarf1_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr, unsigned int *linenumber_ptr);

// DWARF 2; addr_size 0 means 4 (8 is passed for 64-bit MIPS files); the
// parsed state lives in *pinfo.
bool _kelv_dwarf2_find_nearest_line(kelv *abfd, asection *section, asymbol **symbols,
                                    kelv_vma offset, const char **filename_ptr,
                                    const char **functionname_ptr, unsigned int *linenumber_ptr,
                                    unsigned int addr_size, void **pinfo);

// Stabs (".stab" and ".stabstr"); true means no error, *pfound tells
// whether an answer was found; the state lives in *pinfo.
bool _kelv_stab_section_find_nearest_line(kelv *abfd, asymbol **symbols, asection *section,
                                          kelv_vma offset, bool *pfound,
                                          const char **pfilename, const char **pfnname,
                                          unsigned int *pline, void **pinfo);

// ---------------------------------------------------------------------------
// Process-wide state reset, used only by tests.
// ---------------------------------------------------------------------------

// Error code, handler and program name back to their initial values.
void kelv_error_reset_for_tests();
// Whether the reader messages of a recognition that found no format are
// reported (they are by default); a caller that takes any file as it is,
// as an archiver takes a member, turns them off.
void kelv_set_failed_recognition_messages(bool reported);
// Reports the messages a recognition in progress holds, before the
// library's abort path ends the process.
void _kelv_pass_on_held_messages();
// Descriptor and section id counters back to their initial values.
void kelv_counters_reset_for_tests();
// Forget the cache ring (streams already closed by the caller).
void kelv_cache_reset_for_tests();
// The default vector back to elf32-tradlittlemips.
void kelv_targets_reset_for_tests();

// ---------------------------------------------------------------------------
// Definition of the vector template (constexpr, so it lives here).
// ---------------------------------------------------------------------------

constexpr kelv_target kelv_target_template(const char *name, kelv_flavour flavour,
                                           kelv_endian data, kelv_endian header) {
  kelv_target t{};
  t.name = name;
  t.flavour = flavour;
  t.byteorder = data;
  t.header_byteorder = header;
  t.ar_pad_char = '/';
  t.ar_max_namelen = 15;

  bool dlittle = data == KELV_ENDIAN_LITTLE;
  t.kelv_getx64 = dlittle ? kelv_getl64 : kelv_getb64;
  t.kelv_getx_signed_64 = dlittle ? kelv_getl_signed_64 : kelv_getb_signed_64;
  t.kelv_putx64 = dlittle ? kelv_putl64 : kelv_putb64;
  t.kelv_getx32 = dlittle ? kelv_getl32 : kelv_getb32;
  t.kelv_getx_signed_32 = dlittle ? kelv_getl_signed_32 : kelv_getb_signed_32;
  t.kelv_putx32 = dlittle ? kelv_putl32 : kelv_putb32;
  t.kelv_getx16 = dlittle ? kelv_getl16 : kelv_getb16;
  t.kelv_getx_signed_16 = dlittle ? kelv_getl_signed_16 : kelv_getb_signed_16;
  t.kelv_putx16 = dlittle ? kelv_putl16 : kelv_putb16;
  bool hlittle = header == KELV_ENDIAN_LITTLE;
  t.kelv_h_getx64 = hlittle ? kelv_getl64 : kelv_getb64;
  t.kelv_h_getx_signed_64 = hlittle ? kelv_getl_signed_64 : kelv_getb_signed_64;
  t.kelv_h_putx64 = hlittle ? kelv_putl64 : kelv_putb64;
  t.kelv_h_getx32 = hlittle ? kelv_getl32 : kelv_getb32;
  t.kelv_h_getx_signed_32 = hlittle ? kelv_getl_signed_32 : kelv_getb_signed_32;
  t.kelv_h_putx32 = hlittle ? kelv_putl32 : kelv_putb32;
  t.kelv_h_getx16 = hlittle ? kelv_getl16 : kelv_getb16;
  t.kelv_h_getx_signed_16 = hlittle ? kelv_getl_signed_16 : kelv_getb_signed_16;
  t.kelv_h_putx16 = hlittle ? kelv_putl16 : kelv_putb16;

  for (int f = 0; f < kelv_type_end; ++f) {
    t._kelv_check_format[f] = _kelv_dummy_target;
    t._kelv_set_format[f] = kelv_false;
    t._kelv_write_contents[f] = kelv_false;
  }

  t._close_and_cleanup = kelv_true;
  t._kelv_free_cached_info = kelv_true;
  t._new_section_hook = kelv_true;
  t._kelv_get_section_contents = _kelv_generic_get_section_contents;
  t._kelv_get_section_contents_in_window = _kelv_generic_get_section_contents_in_window;

  t._kelv_copy_private_kelv_data = kelv_true;
  t._kelv_merge_private_kelv_data = kelv_true;
  t._kelv_copy_private_section_data = kelv_true;
  t._kelv_copy_private_symbol_data = kelv_true;
  t._kelv_set_private_flags = kelv_true;
  t._kelv_print_private_kelv_data = kelv_true;

  t._core_file_failing_command = _kelv_nocore_core_file_failing_command;
  t._core_file_failing_signal = _kelv_nocore_core_file_failing_signal;
  t._core_file_matches_executable_p = _kelv_nocore_core_file_matches_executable_p;

  t._kelv_slurp_armap = kelv_true;
  t._kelv_slurp_extended_name_table = kelv_true;
  t._kelv_construct_extended_name_table = kelv_false;
  t._kelv_truncate_arname = kelv_void;
  t.write_armap = kelv_false;
  t._kelv_read_ar_hdr_fn = kelv_nullvoidptr;
  t.openr_next_archived_file = kelv_nullvoidptr;
  t._kelv_get_elt_at_index = kelv_nullvoidptr;
  t._kelv_stat_arch_elt = _kelv_n1;
  t._kelv_update_armap_timestamp = kelv_true;

  t._kelv_get_symtab_upper_bound = kelv_0l;
  t._kelv_canonicalize_symtab = kelv_0l;
  t._kelv_make_empty_symbol = _kelv_generic_make_empty_symbol;
  t._kelv_print_symbol = kelv_void;
  t._kelv_get_symbol_info = kelv_void;
  t._kelv_is_local_label_name = kelv_generic_is_local_label_name;
  t._get_lineno = kelv_nullvoidptr;
  t._kelv_find_nearest_line = kelv_false;
  t._kelv_make_debug_symbol = kelv_nullvoidptr;
  t._read_minisymbols = _kelv_n1;
  t._minisymbol_to_symbol = kelv_nullvoidptr;

  t._get_reloc_upper_bound = kelv_0l;
  t._kelv_canonicalize_reloc = kelv_0l;
  t.reloc_type_lookup = kelv_nullvoidptr;

  t._kelv_set_arch_mach = kelv_default_set_arch_mach;
  t._kelv_set_section_contents = kelv_false;

  t._kelv_sizeof_headers = kelv_0;
  t._kelv_get_relocated_section_contents = kelv_nullvoidptr;
  t._kelv_relax_section = kelv_false;
  t._kelv_link_hash_table_create = kelv_nullvoidptr;
  t._kelv_link_hash_table_free = kelv_void;
  t._kelv_link_add_symbols = kelv_false;
  t._kelv_link_just_syms = kelv_void;
  t._kelv_final_link = kelv_false;
  t._kelv_link_split_section = kelv_false;
  t._kelv_gc_sections = kelv_true;
  t._kelv_merge_sections = kelv_true;
  t._kelv_discard_group = kelv_generic_discard_group;

  t._kelv_get_dynamic_symtab_upper_bound = _kelv_n1;
  t._kelv_canonicalize_dynamic_symtab = _kelv_n1;
  t._kelv_get_dynamic_reloc_upper_bound = _kelv_n1;
  t._kelv_canonicalize_dynamic_reloc = _kelv_n1;
  return t;
}

// The common frame of reading a section's relocated contents. The first
// reads the input section of link_order into data and its relocations into a
// fresh vector (*relocs, freed by the caller with std::free, may stay null);
// returns the relocation count, or -1 when the read failed.
long _kelv_read_contents_and_relocs(kelv_link_order *link_order, kelv_byte *data,
                                    asymbol **symbols, arelent ***relocs);
// Reports a relocation that did not apply (r is not kelv_reloc_ok) through
// the link callbacks; false when the read must fail.
bool _kelv_report_reloc_status(kelv_link_info *link_info, kelv_reloc_status_type r,
                               arelent *reloc, asection *input_section,
                               const char *error_message);

#endif
