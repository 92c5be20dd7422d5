// Public interface of the object-file library: scalar types, the open-file
// descriptor, sections, symbols, relocations, target vectors, architecture
// rows, error codes and the operations callers use on them.
#ifndef KELV_H
#define KELV_H

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

// A descriptor, struct kelv, ties the other records together. Its xvec points to a constant table
// of function pointers for one file format, and format-dependent work goes through that table,
// while generic code stays the same for each format. Sections hang off the descriptor as a linked
// list and are also found by name through a hash table embedded in it; symbols point to their
// section, and relocations reach a symbol through a pointer to a pointer and a howto that
// describes the field to patch. The format's private state sits in the tdata union, and
// kelv_preserve sets the recognition state aside while another format is tried.
struct objalloc;

// ---------------------------------------------------------------------------
// Scalar types
// ---------------------------------------------------------------------------

typedef bool kelv_boolean;
// Arithmetic wraps at 64 bits, not at the file's own width: 0xffffffff + 1 gives 0x100000000 here,
// so code for a 32-bit file that relies on wrapping to 0 has to mask the result.
typedef uint64_t kelv_vma;          // addresses, also for 32-bit files
typedef int64_t kelv_signed_vma;
typedef uint64_t kelv_size_type;    // sizes
// Signed, so relative and negative offsets can be expressed. Comparing one with a kelv_size_type
// converts it to unsigned, and a negative offset then looks like a huge one; test the sign first.
typedef int64_t file_ptr;           // file offsets
typedef uint64_t ufile_ptr;
// Descriptor, section and symbol flags share this type but not their meanings. The bit 0x10, for
// one, is KELV_HAS_SYMS, KELV_SEC_READONLY or KELV_SYM_FUNCTION depending on the field it is in,
// and the compiler does not notice a mix-up.
typedef uint32_t flagword;
typedef kelv_vma symvalue;
typedef unsigned char kelv_byte;
typedef unsigned long symindex;

struct kelv;
struct sec;
struct symbol_cache_entry;
struct reloc_cache_entry;
struct reloc_howto_struct;
struct kelv_target;
struct kelv_arch_info;

typedef struct sec asection;
typedef struct symbol_cache_entry asymbol;
typedef struct reloc_cache_entry arelent;
typedef struct reloc_howto_struct reloc_howto_type;
typedef struct kelv_arch_info kelv_arch_info_type;

// Records owned by other parts of the library; only pointers pass through
// this header.
struct kelv_link_info;
struct kelv_link_hash_table;
struct kelv_link_order;
struct kelv_window;
struct lineno_cache_entry;
typedef struct lineno_cache_entry alent;
struct orl;
struct relent_chain;
struct kelv_comdat_info;
struct artdata;
struct areltdata;
struct elf_obj_tdata;
struct ecoff_tdata;
struct srec_data_struct;
struct ihex_data_struct;
struct tekhex_data_struct;

// ---------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------

enum kelv_error_type : int {
  // The codes count up from 0 without gaps, which makes kelv_error_invalid_error_code 19, the
  // number of real codes before it. A new code goes before that last one so that it stays the
  // upper bound.
  kelv_error_no_error = 0,
  kelv_error_system_call,
  kelv_error_invalid_target,
  kelv_error_wrong_format,
  kelv_error_wrong_object_format,
  kelv_error_invalid_operation,
  kelv_error_no_memory,
  kelv_error_no_symbols,
  kelv_error_no_armap,
  kelv_error_no_more_archived_files,
  kelv_error_malformed_archive,
  kelv_error_file_not_recognized,
  kelv_error_file_ambiguously_recognized,
  kelv_error_no_contents,
  kelv_error_nonrepresentable_section,
  kelv_error_no_debug_section,
  kelv_error_bad_value,
  kelv_error_file_truncated,
  kelv_error_file_too_big,
  kelv_error_invalid_error_code
};

// Takes a printf-style format and its arguments. The type carries no format attribute, so the
// arguments have to be matched to the format by hand.
typedef void (*kelv_error_handler_type)(const char *, ...);

kelv_error_type kelv_get_error();
void kelv_set_error(kelv_error_type error_tag);
const char *kelv_errmsg(kelv_error_type error_tag);
void kelv_perror(const char *message);
kelv_error_handler_type kelv_set_error_handler(kelv_error_handler_type handler);
kelv_error_handler_type kelv_get_error_handler();
void kelv_set_error_program_name(const char *name);

// ---------------------------------------------------------------------------
// Hash tables of strings (section names, link symbols, string tables)
// ---------------------------------------------------------------------------

struct kelv_hash_entry {
  // This one link serves two lists: the pending list until the chains are made, a bucket chain
  // afterwards. Code that follows it has to know which state the table is in.
  kelv_hash_entry *next;   // next entry of the same bucket
  const char *string;      // the key
  // Stored in full rather than reduced to a bucket number, so an entry can be placed among any
  // number of buckets without reading the string again.
  unsigned int hash;       // the key's full hash
};

struct kelv_hash_table;
typedef kelv_hash_entry *(*kelv_hash_newfunc_type)(kelv_hash_entry *, kelv_hash_table *,
                                                   const char *);

// Keeping the hash beside the pointer lets a probe pass over an entry with another hash without
// touching the entry's own memory.
struct kelv_hash_slot {
  kelv_hash_entry *entry;        // NULL: a free slot
  unsigned int key;              // the entry's lookup hash
};

struct kelv_hash_walk_item {
  kelv_hash_entry *entry;
  unsigned int bucket;
};

// Lookups go through `slots`, an open-addressed index of every entry that
// doubles as it fills. The bucket chains give the order of a walk; they are
// made when first walked (until then `table` is NULL and `pending` lists the
// entries through `next`, newest first).
struct kelv_hash_table {
  kelv_hash_entry **table;       // bucket heads
  unsigned int size;             // number of buckets
  kelv_hash_newfunc_type newfunc;
  // Entries that are forgotten do not give their memory back one by one; it returns when the pool
  // goes with the table. A by-value copy of the table shares this pool with the original.
  objalloc *memory;              // the table's own pool
  kelv_hash_slot *slots;         // the lookup index (NULL while empty)
  // Works as a mask because the slot count is a power of two. With 64 slots it is 63, and a hash
  // of 0x1234 gives slot 0x34, that is 52. A count that is not a power of two would leave some
  // slots out of reach.
  unsigned int slot_mask;        // its slot count less one
  unsigned int count;            // entries in the index
  kelv_hash_entry *pending;      // entries not yet in a bucket chain
  // A walk's order, made with the chains and kept for later walks: entries
  // added since are in `added` (oldest first) until the next walk puts them
  // in place. `changes` counts entries that come or go.
  kelv_hash_walk_item *order;
  // Covers the entries already placed in the kept order. Those still waiting in added are outside
  // it, so it can be lower than count.
  unsigned int order_count;
  kelv_hash_entry **added;
  unsigned int added_count;
  unsigned int added_room;
  unsigned long changes;
  // A caller that edits the chains obtained from kelv_hash_table_buckets would make a kept order
  // stale, hence the switch to do without one.
  bool chains_outside;           // the caller keeps chains itself: no kept order
};

bool kelv_hash_table_init_n(kelv_hash_table *table, kelv_hash_newfunc_type newfunc,
                            unsigned int size);
bool kelv_hash_table_init(kelv_hash_table *table, kelv_hash_newfunc_type newfunc);
void kelv_hash_table_free(kelv_hash_table *table);
// The bucket heads, made if not yet there (NULL: no memory), for a caller
// that keeps chains of its own.
kelv_hash_entry **kelv_hash_table_buckets(kelv_hash_table *table);
// Forgets every entry (their memory stays in the pool until the table goes).
void kelv_hash_table_empty(kelv_hash_table *table);
// The two bools stand side by side, so create and copy given in the wrong order still compile.
kelv_hash_entry *kelv_hash_lookup(kelv_hash_table *table, const char *string, bool create,
                                  bool copy);
void kelv_hash_replace(kelv_hash_table *table, kelv_hash_entry *old, kelv_hash_entry *nw);
// Has the signature of kelv_hash_newfunc_type, so a table of plain entries can be set up with it
// directly.
kelv_hash_entry *kelv_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                   const char *string);
void *kelv_hash_allocate(kelv_hash_table *table, kelv_size_type size);
void kelv_hash_traverse(kelv_hash_table *table, bool (*func)(kelv_hash_entry *, void *),
                        void *info);

// ---------------------------------------------------------------------------
// Descriptor
// ---------------------------------------------------------------------------

enum kelv_format : int {
  // These values index the per-format arrays of kelv_target, so their order is part of that
  // table's layout. kelv_type_end is 4, the length of the arrays, and is not a format; a value has
  // to be below it before it is used as an index.
  kelv_unknown = 0,
  kelv_object,
  kelv_archive,
  kelv_core,
  kelv_type_end
};

enum kelv_direction {
  // The values are bits: read 1 and write 2 make both 3. Ask whether a descriptor can be read with
  // a mask; comparing with read_direction by equality misses one opened both ways.
  no_direction = 0,
  read_direction = 1,
  write_direction = 2,
  both_direction = 3
};

// Descriptor flag bits (struct kelv::flags).
inline constexpr flagword KELV_NO_FLAGS = 0x00;
// Bits to be combined: 0x11 says the file has relocations and symbols. The gaps at 0x08, 0x80 and
// 0x200 have no name here.
inline constexpr flagword KELV_HAS_RELOC = 0x01;
inline constexpr flagword KELV_EXEC_P = 0x02;
inline constexpr flagword KELV_HAS_LINENO = 0x04;
inline constexpr flagword KELV_HAS_SYMS = 0x10;
inline constexpr flagword KELV_HAS_LOCALS = 0x20;
inline constexpr flagword KELV_DYNAMIC = 0x40;
inline constexpr flagword KELV_D_PAGED = 0x100;
inline constexpr flagword KELV_TRADITIONAL_FORMAT = 0x400;
inline constexpr flagword KELV_IN_MEMORY = 0x800;

// Contents of a descriptor held in memory instead of a host file.
struct kelv_in_memory {
  // There is no field for the allocated length, so code that enlarges the buffer has to work out
  // the room it has from this size by one fixed rule.
  kelv_size_type size;   // bytes of valid data
  kelv_byte *buffer;
};

struct kelv {
  unsigned int id;
  const char *filename;
  // Points to a shared, constant table; changing a descriptor's format means pointing this
  // elsewhere, not editing the table. The inline wrappers below use it without a test, so it has
  // to be set before they are called.
  const kelv_target *xvec;
  void *iostream;
  bool cacheable;
  bool target_defaulted;
  // Linked both ways so that a descriptor can be taken out of the middle of the list without a
  // search for its neighbour.
  kelv *lru_prev, *lru_next;
  ufile_ptr where;
  bool opened_once;
  // Needed beside mtime because 0 is itself a valid time and cannot stand for "not set".
  bool mtime_set;
  int32_t mtime;
  // A separate flag, since an empty file has the real size 0.
  bool size_known;     // a file opened for reading: its size, taken once
  long known_size;
  // An ordinary file opened by name is read and written by position, through
  // host_io (its window and waiting writes; see core/host-io.cpp).
  bool by_position;
  struct kelv_host_io *host_io;
  int ifd;
  kelv_format format;
  kelv_direction direction;
  flagword flags;
  ufile_ptr origin;
  bool output_has_begun;
  // Held by value, so each descriptor has its own name table. A section made for a new name lives
  // inside an entry of this table, and freeing the table therefore takes such sections with it.
  kelv_hash_table section_htab;
  asection *sections;
  // Address of the link where the next section goes: &sections while the list is empty, else the
  // next field of the last section. This makes appending a constant-time step (store through it,
  // then move it to the new section's next). Since it can point into the descriptor itself, a byte
  // copy of a descriptor would leave it aimed at the original.
  asection **section_tail;
  // Has to change together with the list: code that links or unlinks a section by hand updates
  // this count as well.
  unsigned int section_count;
  kelv_vma start_address;
  unsigned int symcount;
  asymbol **outsymbols;
  unsigned int dynsymcount;
  const kelv_arch_info_type *arch_info;
  void *arelt_data;
  kelv *my_archive;
  kelv *next;
  kelv *archive_head;
  bool has_armap;
  // Separate from next, so a descriptor can be on a link's input list and on another list at the
  // same time.
  kelv *link_next;
  int archive_pass;
  union {
    // One pointer seen under several types, with no tag of its own. The descriptor's format and
    // target flavour tell which member is in use; reading another one treats foreign memory as the
    // wrong record. Generic code that just saves or moves the pointer uses any.
    artdata *aout_ar_data;
    elf_obj_tdata *elf_obj_data;
    ecoff_tdata *ecoff_obj_data;
    srec_data_struct *srec_data;
    ihex_data_struct *ihex_data;
    tekhex_data_struct *tekhex_data;
    void *any;
  } tdata;
  void *usrdata;
  objalloc *memory;
  // The DWARF 1 reader's record of this file, made by its first lookup.
  struct dwarf1_debug *dwarf1_find_line_info;
};

// Pool of a descriptor.
void *kelv_alloc(kelv *abfd, kelv_size_type size);
// Memory from the descriptor's pool goes back through kelv_release or with the pool; a pool block
// must not be handed to free().
void *kelv_zalloc(kelv *abfd, kelv_size_type size);
void kelv_release(kelv *abfd, void *block);

// Heap allocation that records kelv_error_no_memory on failure.
void *kelv_malloc(kelv_size_type size);
void *kelv_realloc(void *ptr, kelv_size_type size);
void *kelv_zmalloc(kelv_size_type size);

kelv *kelv_openr(const char *filename, const char *target);
kelv *kelv_fdopenr(const char *filename, const char *target, int fd);
kelv *kelv_openstreamr(const char *filename, const char *target, void *stream);
kelv *kelv_openw(const char *filename, const char *target);
kelv *kelv_create(const char *filename, kelv *templ);
// The result matters for a file being written: output can still be waiting in host_io, so a failed
// write may first show up at the close.
bool kelv_close(kelv *abfd);
bool kelv_close_all_done(kelv *abfd);
bool kelv_make_writable(kelv *abfd);
bool kelv_make_readable(kelv *abfd);

// The separate debug-file link (".gnu_debuglink").
unsigned long kelv_calc_gnu_debuglink_crc32(unsigned long crc, const unsigned char *buf,
                                            size_t len);
// The path of the matching debug file (heap, the caller frees it) or NULL.
char *kelv_follow_gnu_debuglink(kelv *abfd, const char *dir);
// First of two steps: the section returned here is the sect passed to
// kelv_fill_in_gnu_debuglink_section. Making it early lets it take part in the file's layout
// before its bytes are known.
asection *kelv_create_gnu_debuglink_section(kelv *abfd, const char *filename);
bool kelv_fill_in_gnu_debuglink_section(kelv *abfd, asection *sect, const char *filename);

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

inline constexpr flagword KELV_SEC_NO_FLAGS = 0x0;
// Section properties are sums of bits: loaded read-only code with contents is 0x1 + 0x2 + 0x10 +
// 0x20 + 0x200 = 0x233. Occupying memory and having bytes in the file are separate bits, since
// zero-filled data has the first without the second.
inline constexpr flagword KELV_SEC_ALLOC = 0x1;
inline constexpr flagword KELV_SEC_LOAD = 0x2;
inline constexpr flagword KELV_SEC_RELOC = 0x4;
inline constexpr flagword KELV_SEC_READONLY = 0x10;
inline constexpr flagword KELV_SEC_CODE = 0x20;
inline constexpr flagword KELV_SEC_DATA = 0x40;
inline constexpr flagword KELV_SEC_ROM = 0x80;
inline constexpr flagword KELV_SEC_CONSTRUCTOR = 0x100;
inline constexpr flagword KELV_SEC_HAS_CONTENTS = 0x200;
inline constexpr flagword KELV_SEC_NEVER_LOAD = 0x400;
inline constexpr flagword KELV_SEC_COFF_SHARED_LIBRARY = 0x800;
inline constexpr flagword KELV_SEC_THREAD_LOCAL = 0x1000;
inline constexpr flagword KELV_SEC_IS_COMMON = 0x8000;
inline constexpr flagword KELV_SEC_DEBUGGING = 0x10000;
inline constexpr flagword KELV_SEC_IN_MEMORY = 0x20000;
inline constexpr flagword KELV_SEC_EXCLUDE = 0x40000;
inline constexpr flagword KELV_SEC_LINK_ONCE = 0x100000;
// A mask over a two-bit field, not a flag. Mask first and then compare: flags of 0x500000 masked
// give 0x400000, same size. Discard is 0 and cannot be found with a bit test. To change the rule
// clear the mask first, because OR-ing one-only (0x200000) onto same-size (0x400000) yields
// 0x600000, same contents.
inline constexpr flagword KELV_SEC_LINK_DUPLICATES = 0x600000;
inline constexpr flagword KELV_SEC_LINK_DUPLICATES_DISCARD = 0x0;
inline constexpr flagword KELV_SEC_LINK_DUPLICATES_ONE_ONLY = 0x200000;
inline constexpr flagword KELV_SEC_LINK_DUPLICATES_SAME_SIZE = 0x400000;
inline constexpr flagword KELV_SEC_LINK_DUPLICATES_SAME_CONTENTS = 0x600000;
inline constexpr flagword KELV_SEC_LINKER_CREATED = 0x800000;
inline constexpr flagword KELV_SEC_KEEP = 0x1000000;
inline constexpr flagword KELV_SEC_SMALL_DATA = 0x2000000;
inline constexpr flagword KELV_SEC_MERGE = 0x20000000;
inline constexpr flagword KELV_SEC_STRINGS = 0x40000000;
// Uses bit 31, so section flags have to stay in an unsigned type; held in a 32-bit int the value
// would be negative.
inline constexpr flagword KELV_SEC_GROUP = 0x80000000;

// Linked one way. Taking a section out needs its predecessor, and if it was the last one the
// descriptor's section_tail has to be moved back too, or the next append would be lost.
struct sec {
  const char *name;
  int id;
  int index;
  sec *next;
  flagword flags;
  // The bit-fields from here to flag24 add up to 32 bits, and flag13 to flag24 are named after the
  // bit they start at. A new flag can be carved out of those without changing the size of the
  // struct. Being bit-fields, none of them can have its address taken.
  unsigned int user_set_vma : 1;
  unsigned int reloc_done : 1;
  unsigned int linker_mark : 1;
  unsigned int linker_has_input : 1;
  unsigned int gc_mark : 1;
  unsigned int segment_mark : 1;
  // Three bits hold 0 to 7, and the ELF_INFO_TYPE values use 0 to 4. A value of 8 would be stored
  // as 0 and read back as no type.
  unsigned int sec_info_type : 3;
  unsigned int use_rela_p : 1;
  unsigned int has_tls_reloc : 1;
  unsigned int need_finalize_relax : 1;
  unsigned int has_gp_reloc : 1;
  unsigned int flag13 : 1;
  unsigned int flag14 : 1;
  unsigned int flag15 : 1;
  unsigned int flag16 : 4;
  unsigned int flag20 : 4;
  unsigned int flag24 : 8;
  // The address the section has when the program runs; lma is the address it is loaded at. They
  // differ when, for example, start-up code copies data from ROM to RAM.
  kelv_vma vma;
  kelv_vma lma;
  kelv_size_type _cooked_size;
  kelv_size_type _raw_size;
  // Places an input section inside its output section. The final address of a byte is
  // output_section->vma + output_offset + its offset in this section: 0x400000 + 0x120 + 8 =
  // 0x400128.
  kelv_vma output_offset;
  sec *output_section;
  // An exponent, not a byte count: 4 means 16-byte alignment. Shift a 64-bit one by it, since an
  // int is too narrow for large powers.
  unsigned int alignment_power;
  // The records themselves, one after another, whereas orelocation is an array of pointers to
  // records. They are walked differently, and there is a single reloc_count.
  arelent *relocation;
  arelent **orelocation;
  unsigned int reloc_count;
  file_ptr filepos;
  file_ptr rel_filepos;
  file_ptr line_filepos;
  void *userdata;
  kelv_byte *contents;
  alent *lineno;
  unsigned int lineno_count;
  unsigned int entsize;
  kelv_comdat_info *comdat;
  sec *kept_section;
  file_ptr moving_line_filepos;
  int target_index;
  void *used_by_kelv;
  relent_chain *constructor_chain;
  // The four standard sections are shared between descriptors, so this is no way to get from one
  // of them to the file that uses it.
  kelv *owner;
  asymbol *symbol;
  // Has the same type as a relocation's sym_ptr_ptr, so a relocation against the section itself
  // can refer to the section's symbol through it.
  asymbol **symbol_ptr_ptr;
  kelv_link_order *link_order_head;
  kelv_link_order *link_order_tail;
};

// sec_info_type values
inline constexpr unsigned ELF_INFO_TYPE_NONE = 0;
inline constexpr unsigned ELF_INFO_TYPE_STABS = 1;
inline constexpr unsigned ELF_INFO_TYPE_MERGE = 2;
inline constexpr unsigned ELF_INFO_TYPE_EH_FRAME = 3;
inline constexpr unsigned ELF_INFO_TYPE_JUST_SYMS = 4;

// The standard sections shared by every descriptor.
extern asection kelv_com_section;
// Recognised by address, so a copy of one of these sections is an ordinary section to the tests
// below. Refer to the objects themselves instead of duplicating them.
extern asection kelv_und_section;
extern asection kelv_abs_section;
extern asection kelv_ind_section;
extern asymbol *kelv_com_symbol;
extern asymbol *kelv_und_symbol;
extern asymbol *kelv_abs_symbol;
extern asymbol *kelv_ind_symbol;

// Tests the flag, unlike the three address tests after it, so a common section other than
// kelv_com_section counts as common too. It reads through s, which therefore must not be NULL.
inline bool kelv_is_com_section(const asection *s) { return (s->flags & KELV_SEC_IS_COMMON) != 0; }
// A plain pointer comparison that does not read the section, so NULL simply gives false. The same
// holds for the absolute and indirect tests.
inline bool kelv_is_und_section(const asection *s) { return s == &kelv_und_section; }
inline bool kelv_is_abs_section(const asection *s) { return s == &kelv_abs_section; }
inline bool kelv_is_ind_section(const asection *s) { return s == &kelv_ind_section; }

// Entry of a descriptor's section hash table: a section made for a new name
// lives inside its entry.
struct section_hash_entry {
  // Stays the first member: the hash functions deal in kelv_hash_entry pointers, and a cast to the
  // larger entry is right just because both start at the same address.
  kelv_hash_entry root;
  asection section;
};

// Fits kelv_hash_newfunc_type. A section table needs it in place of kelv_hash_newfunc, whose plain
// entry has no room for the embedded section.
kelv_hash_entry *kelv_section_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                           const char *string);
asection *kelv_section_init(kelv *abfd, asection *newsect);
void kelv_section_list_clear(kelv *abfd);
asection *kelv_get_section_by_name(kelv *abfd, const char *name);
char *kelv_get_unique_section_name(kelv *abfd, const char *templat, int *count);
asection *kelv_make_section_old_way(kelv *abfd, const char *name);
asection *kelv_make_section_anyway(kelv *abfd, const char *name);
asection *kelv_make_section(kelv *abfd, const char *name);
bool kelv_set_section_flags(kelv *abfd, asection *section, flagword flags);
void kelv_map_over_sections(kelv *abfd, void (*operation)(kelv *, asection *, void *),
                            void *user_storage);
bool kelv_set_section_size(kelv *abfd, asection *section, kelv_size_type val);
// The offset counts from the start of the section, not of the file: offset 0x10 in a section with
// filepos 0x400 is file position 0x410.
bool kelv_set_section_contents(kelv *abfd, asection *section, const void *location,
                               file_ptr offset, kelv_size_type count);
bool kelv_get_section_contents(kelv *abfd, asection *section, void *location,
                               file_ptr offset, kelv_size_type count);
void _kelv_strip_section_from_output(kelv_link_info *info, asection *section);
bool kelv_generic_discard_group(kelv *abfd, asection *group);

// ---------------------------------------------------------------------------
// Symbols
// ---------------------------------------------------------------------------

inline constexpr flagword KELV_SYM_NO_FLAGS = 0x0;
inline constexpr flagword KELV_SYM_LOCAL = 0x1;
inline constexpr flagword KELV_SYM_GLOBAL = 0x2;
// A second name for the same bit, so a test for one is a test for the other, and the two cannot be
// separate cases of a switch.
inline constexpr flagword KELV_SYM_EXPORT = KELV_SYM_GLOBAL;
inline constexpr flagword KELV_SYM_DEBUGGING = 0x8;
inline constexpr flagword KELV_SYM_FUNCTION = 0x10;
inline constexpr flagword KELV_SYM_WEAK = 0x80;
inline constexpr flagword KELV_SYM_SECTION_SYM = 0x100;
inline constexpr flagword KELV_SYM_OUTPUT_IN_PLACE = 0x400;
inline constexpr flagword KELV_SYM_CONSTRUCTOR = 0x800;
inline constexpr flagword KELV_SYM_WARNING = 0x1000;
inline constexpr flagword KELV_SYM_INDIRECT = 0x2000;
inline constexpr flagword KELV_SYM_FILE = 0x4000;
inline constexpr flagword KELV_SYM_DYNAMIC = 0x8000;
inline constexpr flagword KELV_SYM_OBJECT = 0x10000;
inline constexpr flagword KELV_SYM_DEBUGGING_RELOC = 0x20000;
inline constexpr flagword KELV_SYM_THREAD_LOCAL = 0x40000;

struct symbol_cache_entry {
  kelv *the_kelv;
  const char *name;
  symvalue value;
  flagword flags;
  asection *section;
  union {
    // Nothing records which member was stored; whoever sets it has to know how to read it back.
    // Where pointers have 32 bits, storing p does not fill the whole of i.
    void *p;
    kelv_vma i;
  } udata;
};

struct symbol_info {
  symvalue value;
  char type;
  const char *name;
  unsigned char stab_type;
  signed char stab_other;
  short stab_desc;
  const char *stab_name;
};

enum kelv_print_symbol_type {
  kelv_print_symbol_name = 0,
  kelv_print_symbol_more = 1,
  kelv_print_symbol_all = 2
};

// ---------------------------------------------------------------------------
// Relocations
// ---------------------------------------------------------------------------

enum kelv_reloc_status_type {
  kelv_reloc_ok = 0,
  kelv_reloc_overflow,
  kelv_reloc_outofrange,
  kelv_reloc_continue,
  kelv_reloc_notsupported,
  kelv_reloc_other,
  kelv_reloc_undefined,
  kelv_reloc_dangerous
};

enum complain_overflow {
  // Chooses how a value is checked against its field. In 16 bits, signed accepts -32768 to 32767
  // and unsigned 0 to 65535, so 0x9000 (36864) fits as unsigned and overflows as signed.
  complain_overflow_dont = 0,
  complain_overflow_bitfield,
  complain_overflow_signed,
  complain_overflow_unsigned
};

struct reloc_cache_entry {
  // Points to a slot that holds the symbol pointer, not to the symbol. Putting another symbol in
  // the slot redirects each relocation that refers to it, and the slot has to live as long as they
  // do.
  asymbol **sym_ptr_ptr;
  kelv_size_type address;
  // Unsigned, with negative addends in two's complement: -4 is 0xfffffffffffffffc, and adding it
  // to 0x1000 wraps to 0xffc as intended. Convert it to kelv_signed_vma before comparing or
  // printing it as a signed number.
  kelv_vma addend;
  reloc_howto_type *howto;
};

// Describes how a computed value is put into the section's bytes: shifted right by rightshift,
// left by bitpos, then merged under dst_mask so that the bits outside the mask keep their
// contents. A branch field with rightshift 2, bitpos 0 and dst_mask 0xffff stores a distance of
// 0x40 as 0x10.
struct reloc_howto_struct {
  unsigned int type;
  unsigned int rightshift;
  int size;
  unsigned int bitsize;
  bool pc_relative;
  unsigned int bitpos;
  complain_overflow complain_on_overflow;
  kelv_reloc_status_type (*special_function)(kelv *, arelent *, asymbol *, void *, asection *,
                                             kelv *, char **);
  const char *name;
  bool partial_inplace;
  kelv_vma src_mask;
  kelv_vma dst_mask;
  bool pcrel_offset;
};

// Generic relocation codes; only the ones the library uses are named.
enum kelv_reloc_code_real_type {
  _dummy_first_kelv_reloc_code_real = 0,
  KELV_RELOC_64 = 1,
  KELV_RELOC_32 = 2,
  KELV_RELOC_26 = 3,
  KELV_RELOC_24 = 4,
  KELV_RELOC_16 = 5,
  KELV_RELOC_14 = 6,
  KELV_RELOC_8 = 7,
  KELV_RELOC_64_PCREL = 8,
  KELV_RELOC_32_PCREL = 9,
  KELV_RELOC_24_PCREL = 10,
  KELV_RELOC_16_PCREL = 11,
  KELV_RELOC_12_PCREL = 12,
  KELV_RELOC_8_PCREL = 13,
  KELV_RELOC_16_PCREL_S2 = 47,
  KELV_RELOC_GPREL16 = 51,
  KELV_RELOC_GPREL32 = 52,
  KELV_RELOC_NONE = 54,
  KELV_RELOC_MIPS_JMP = 145,
  KELV_RELOC_MIPS16_JMP = 146,
  KELV_RELOC_MIPS16_GPREL = 147,
  KELV_RELOC_HI16 = 148,
  KELV_RELOC_HI16_S = 149,
  KELV_RELOC_LO16 = 150,
  KELV_RELOC_PCREL_HI16_S = 151,
  KELV_RELOC_PCREL_LO16 = 152,
  KELV_RELOC_MIPS_LITERAL = 153,
  KELV_RELOC_MIPS_GOT16,
  KELV_RELOC_MIPS_CALL16,
  KELV_RELOC_MIPS_GOT_HI16,
  KELV_RELOC_MIPS_GOT_LO16,
  KELV_RELOC_MIPS_CALL_HI16,
  KELV_RELOC_MIPS_CALL_LO16,
  KELV_RELOC_MIPS_SUB,
  KELV_RELOC_MIPS_GOT_PAGE,
  KELV_RELOC_MIPS_GOT_OFST,
  KELV_RELOC_MIPS_GOT_DISP,
  KELV_RELOC_MIPS_SHIFT5,
  KELV_RELOC_MIPS_SHIFT6,
  KELV_RELOC_MIPS_INSERT_A,
  KELV_RELOC_MIPS_INSERT_B,
  KELV_RELOC_MIPS_DELETE,
  KELV_RELOC_MIPS_HIGHEST,
  KELV_RELOC_MIPS_HIGHER,
  KELV_RELOC_MIPS_SCN_DISP,
  KELV_RELOC_MIPS_REL16,
  KELV_RELOC_MIPS_RELGOT,
  KELV_RELOC_MIPS_JALR,  // 174
  KELV_RELOC_CTOR = 342,
  KELV_RELOC_VTABLE_INHERIT = 630,
  KELV_RELOC_VTABLE_ENTRY = 631,
  // The largest value of the enum. The type has no fixed underlying type, so this also sets its
  // range: numbers up to 1023 can be converted to it, including those in the gaps, which have no
  // name.
  KELV_RELOC_UNUSED = 799
};
// The codes after KELV_RELOC_MIPS_LITERAL (153) are numbered by position alone. Adding, dropping
// or inserting one in that run moves the last from 174 and stops the build.
static_assert(KELV_RELOC_MIPS_JALR == 174);

// Comes before kelv_canonicalize_reloc: it gives the room needed for the pointer array that the
// latter fills through loc. Both return a signed long, so test for a negative result before using
// it as a size or a count.
long kelv_get_reloc_upper_bound(kelv *abfd, asection *sect);
long kelv_canonicalize_reloc(kelv *abfd, asection *sec, arelent **loc, asymbol **syms);
void kelv_set_reloc(kelv *abfd, asection *sec, arelent **rel, unsigned int count);

// ---------------------------------------------------------------------------
// Architectures
// ---------------------------------------------------------------------------

enum kelv_architecture {
  kelv_arch_unknown,
  kelv_arch_obscure,
  kelv_arch_m68k,
  kelv_arch_vax,
  kelv_arch_i960,
  kelv_arch_or32,
  kelv_arch_a29k,
  kelv_arch_sparc,
  kelv_arch_mips,
  kelv_arch_i386,
  kelv_arch_we32k,
  kelv_arch_tahoe,
  kelv_arch_i860,
  kelv_arch_i370,
  kelv_arch_romp,
  kelv_arch_alliant,
  kelv_arch_convex,
  kelv_arch_m88k,
  kelv_arch_m98k,
  kelv_arch_pyramid,
  kelv_arch_h8300,
  kelv_arch_pdp11,
  kelv_arch_powerpc,
  kelv_arch_rs6000,
  kelv_arch_hppa,
  kelv_arch_d10v,
  kelv_arch_d30v,
  kelv_arch_dlx,
  kelv_arch_m68hc11,
  kelv_arch_m68hc12,
  kelv_arch_z8k,
  kelv_arch_h8500,
  kelv_arch_sh,
  kelv_arch_alpha,
  kelv_arch_arm,
  kelv_arch_ns32k,
  kelv_arch_w65,
  kelv_arch_tic30,
  kelv_arch_tic4x,
  kelv_arch_tic54x,
  kelv_arch_tic80,
  kelv_arch_v850,
  kelv_arch_arc,
  kelv_arch_m32r,
  kelv_arch_mn10200,
  kelv_arch_mn10300,
  kelv_arch_fr30,
  kelv_arch_frv,
  kelv_arch_mcore,
  kelv_arch_ia64,
  kelv_arch_ip2k,
  kelv_arch_iq2000,
  kelv_arch_pj,
  kelv_arch_avr,
  kelv_arch_cris,
  kelv_arch_s390,
  kelv_arch_openrisc,
  kelv_arch_mmix,
  kelv_arch_xstormy16,
  kelv_arch_msp430,
  kelv_arch_xtensa,
  kelv_arch_last
};
// The architectures are numbered by position, and these anchors catch an insertion or removal that
// would shift them. A new architecture goes just before kelv_arch_last, whose expected value here
// then rises with it.
static_assert(kelv_arch_mips == 8 && kelv_arch_we32k == 10 && kelv_arch_rs6000 == 23 &&
              kelv_arch_sh == 32 && kelv_arch_last == 61);

struct kelv_arch_info {
  int bits_per_word;
  int bits_per_address;
  // Not 8 on each machine. A target with 16-bit bytes has two octets per byte, so its address
  // 0x100 lies at octet 0x200; kelv_octets_per_byte gives the factor.
  int bits_per_byte;
  kelv_architecture arch;
  unsigned long mach;
  const char *arch_name;
  const char *printable_name;
  // An exponent like alignment_power: 3 stands for 8 bytes.
  unsigned int section_align_power;
  bool the_default;
  // Answers with an architecture row instead of a yes or no, so the caller learns which of the two
  // to go on with. kelv_default_compatible fits this slot and kelv_default_scan the next, for rows
  // without rules of their own.
  const kelv_arch_info_type *(*compatible)(const kelv_arch_info_type *a,
                                           const kelv_arch_info_type *b);
  bool (*scan)(const kelv_arch_info_type *info, const char *string);
  const kelv_arch_info_type *next;
};

extern const kelv_arch_info_type kelv_default_arch_struct;

const kelv_arch_info_type *kelv_get_arch_info(kelv *abfd);
void kelv_set_arch_info(kelv *abfd, const kelv_arch_info_type *arg);
kelv_architecture kelv_get_arch(kelv *abfd);
unsigned long kelv_get_mach(kelv *abfd);
const char *kelv_printable_name(kelv *abfd);
unsigned int kelv_arch_bits_per_byte(kelv *abfd);
unsigned int kelv_arch_bits_per_address(kelv *abfd);
const kelv_arch_info_type *kelv_lookup_arch(kelv_architecture arch, unsigned long machine);
bool kelv_default_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long mach);
const char *kelv_printable_arch_mach(kelv_architecture arch, unsigned long machine);
unsigned int kelv_octets_per_byte(kelv *abfd);
unsigned int kelv_arch_mach_octets_per_byte(kelv_architecture arch, unsigned long machine);
const kelv_arch_info_type *kelv_scan_arch(const char *string);
const char **kelv_arch_list();
const kelv_arch_info_type *kelv_arch_get_compatible(const kelv *abfd, const kelv *bbfd,
                                                    bool accept_unknowns);
const kelv_arch_info_type *kelv_default_compatible(const kelv_arch_info_type *a,
                                                   const kelv_arch_info_type *b);
bool kelv_default_scan(const kelv_arch_info_type *info, const char *string);

// ---------------------------------------------------------------------------
// Target vectors
// ---------------------------------------------------------------------------

enum kelv_flavour {
  kelv_target_unknown_flavour,
  kelv_target_aout_flavour,
  kelv_target_coff_flavour,
  kelv_target_ecoff_flavour,
  kelv_target_xcoff_flavour,
  kelv_target_elf_flavour,
  kelv_target_ieee_flavour,
  kelv_target_nlm_flavour,
  kelv_target_oasys_flavour,
  kelv_target_tekhex_flavour,
  kelv_target_srec_flavour,
  kelv_target_ihex_flavour,
  kelv_target_som_flavour,
  kelv_target_os9k_flavour,
  kelv_target_versados_flavour,
  kelv_target_msdos_flavour,
  kelv_target_ovax_flavour,
  kelv_target_evax_flavour,
  kelv_target_mmo_flavour,
  kelv_target_mach_o_flavour,
  kelv_target_pef_flavour,
  kelv_target_pef_xlib_flavour,
  kelv_target_sym_flavour
};
static_assert(kelv_target_sym_flavour == 22);

// Not usable as a bool: unknown is 2 and would pass as true. Big is 0, so a zero-filled record
// reads as big-endian, not as unknown.
enum kelv_endian { KELV_ENDIAN_BIG = 0, KELV_ENDIAN_LITTLE = 1, KELV_ENDIAN_UNKNOWN = 2 };

// One object-file format in one byte order: properties and the table of
// operations, in fixed slot order.
struct kelv_target {
  const char *name;
  kelv_flavour flavour;
  kelv_endian byteorder;
  // Kept apart from byteorder because a format may store its headers in another order than the
  // section data. The two groups of access functions below have to agree with these two fields.
  kelv_endian header_byteorder;
  flagword object_flags;
  flagword section_flags;
  char symbol_leading_char;
  char ar_pad_char;
  unsigned short ar_max_namelen;

  // Data byte order.
  kelv_vma (*kelv_getx64)(const void *);
  // Many neighbouring slots have the same signature, so a table filled by position still compiles
  // with two of them swapped, and the error shows up as wrong values. Keep the order exactly when
  // adding a vector.
  kelv_signed_vma (*kelv_getx_signed_64)(const void *);
  void (*kelv_putx64)(kelv_vma, void *);
  kelv_vma (*kelv_getx32)(const void *);
  kelv_signed_vma (*kelv_getx_signed_32)(const void *);
  void (*kelv_putx32)(kelv_vma, void *);
  kelv_vma (*kelv_getx16)(const void *);
  kelv_signed_vma (*kelv_getx_signed_16)(const void *);
  void (*kelv_putx16)(kelv_vma, void *);

  // Header byte order.
  kelv_vma (*kelv_h_getx64)(const void *);
  kelv_signed_vma (*kelv_h_getx_signed_64)(const void *);
  void (*kelv_h_putx64)(kelv_vma, void *);
  kelv_vma (*kelv_h_getx32)(const void *);
  kelv_signed_vma (*kelv_h_getx_signed_32)(const void *);
  void (*kelv_h_putx32)(kelv_vma, void *);
  kelv_vma (*kelv_h_getx16)(const void *);
  kelv_signed_vma (*kelv_h_getx_signed_16)(const void *);
  void (*kelv_h_putx16)(kelv_vma, void *);

  // Format, indexed by kelv_format.
  const kelv_target *(*_kelv_check_format[kelv_type_end])(kelv *);
  // Picked by the descriptor's current format, as in
  // xvec->_kelv_write_contents[abfd->format](abfd). The unknown format, 0, has an element of its
  // own. The recognisers above return a target instead of a bool, so one can answer with a vector
  // other than the one that was tried.
  bool (*_kelv_set_format[kelv_type_end])(kelv *);
  bool (*_kelv_write_contents[kelv_type_end])(kelv *);

  // Generic.
  bool (*_close_and_cleanup)(kelv *);
  bool (*_kelv_free_cached_info)(kelv *);
  bool (*_new_section_hook)(kelv *, asection *);
  bool (*_kelv_get_section_contents)(kelv *, asection *, void *, file_ptr, kelv_size_type);
  bool (*_kelv_get_section_contents_in_window)(kelv *, asection *, kelv_window *, file_ptr,
                                               kelv_size_type);

  // Copying format-private data.
  bool (*_kelv_copy_private_kelv_data)(kelv *, kelv *);
  bool (*_kelv_merge_private_kelv_data)(kelv *, kelv *);
  // Each descriptor is followed by its own section. Input and output have the same types, so the
  // compiler does not catch the two pairs being swapped.
  bool (*_kelv_copy_private_section_data)(kelv *, asection *, kelv *, asection *);
  bool (*_kelv_copy_private_symbol_data)(kelv *, asymbol *, kelv *, asymbol *);
  bool (*_kelv_set_private_flags)(kelv *, flagword);
  bool (*_kelv_print_private_kelv_data)(kelv *, void *);

  // Core files.
  char *(*_core_file_failing_command)(kelv *);
  int (*_core_file_failing_signal)(kelv *);
  bool (*_core_file_matches_executable_p)(kelv *, kelv *);

  // Archives.
  bool (*_kelv_slurp_armap)(kelv *);
  bool (*_kelv_slurp_extended_name_table)(kelv *);
  bool (*_kelv_construct_extended_name_table)(kelv *, char **, kelv_size_type *,
                                              const char **);
  void (*_kelv_truncate_arname)(kelv *, const char *, char *);
  bool (*write_armap)(kelv *, unsigned int, orl *, unsigned int, int);
  void *(*_kelv_read_ar_hdr_fn)(kelv *);
  kelv *(*openr_next_archived_file)(kelv *, kelv *);
  kelv *(*_kelv_get_elt_at_index)(kelv *, symindex);
  int (*_kelv_stat_arch_elt)(kelv *, struct stat *);
  bool (*_kelv_update_armap_timestamp)(kelv *);

  // Symbols.
  long (*_kelv_get_symtab_upper_bound)(kelv *);
  long (*_kelv_canonicalize_symtab)(kelv *, asymbol **);
  asymbol *(*_kelv_make_empty_symbol)(kelv *);
  void (*_kelv_print_symbol)(kelv *, void *, asymbol *, kelv_print_symbol_type);
  void (*_kelv_get_symbol_info)(kelv *, asymbol *, symbol_info *);
  bool (*_kelv_is_local_label_name)(kelv *, const char *);
  alent *(*_get_lineno)(kelv *, asymbol *);
  bool (*_kelv_find_nearest_line)(kelv *, asection *, asymbol **, kelv_vma, const char **,
                                  const char **, unsigned int *);
  asymbol *(*_kelv_make_debug_symbol)(kelv *, void *, unsigned long);
  // Hands back a raw array through the void ** and the size of one element through the last
  // argument. Callers step by that size, not by sizeof(asymbol), and turn an element into a symbol
  // with the next slot.
  long (*_read_minisymbols)(kelv *, bool, void **, unsigned int *);
  asymbol *(*_minisymbol_to_symbol)(kelv *, bool, const void *, asymbol *);

  // Relocations.
  long (*_get_reloc_upper_bound)(kelv *, asection *);
  long (*_kelv_canonicalize_reloc)(kelv *, asection *, arelent **, asymbol **);
  reloc_howto_type *(*reloc_type_lookup)(kelv *, kelv_reloc_code_real_type);

  // Writing.
  bool (*_kelv_set_arch_mach)(kelv *, kelv_architecture, unsigned long);
  bool (*_kelv_set_section_contents)(kelv *, asection *, const void *, file_ptr,
                                     kelv_size_type);

  // Linking.
  int (*_kelv_sizeof_headers)(kelv *, bool);
  kelv_byte *(*_kelv_get_relocated_section_contents)(kelv *, kelv_link_info *,
                                                     kelv_link_order *, kelv_byte *, bool,
                                                     asymbol **);
  bool (*_kelv_relax_section)(kelv *, asection *, kelv_link_info *, bool *);
  kelv_link_hash_table *(*_kelv_link_hash_table_create)(kelv *);
  // Belongs with the create slot above: a table goes back to the target that made it, as another
  // target's table may have a different layout.
  void (*_kelv_link_hash_table_free)(kelv_link_hash_table *);
  bool (*_kelv_link_add_symbols)(kelv *, kelv_link_info *);
  void (*_kelv_link_just_syms)(asection *, kelv_link_info *);
  bool (*_kelv_final_link)(kelv *, kelv_link_info *);
  bool (*_kelv_link_split_section)(kelv *, asection *);
  bool (*_kelv_gc_sections)(kelv *, kelv_link_info *);
  bool (*_kelv_merge_sections)(kelv *, kelv_link_info *);
  bool (*_kelv_discard_group)(kelv *, asection *);

  // Dynamic symbols and relocations.
  long (*_kelv_get_dynamic_symtab_upper_bound)(kelv *);
  long (*_kelv_canonicalize_dynamic_symtab)(kelv *, asymbol **);
  long (*_kelv_get_dynamic_reloc_upper_bound)(kelv *);
  long (*_kelv_canonicalize_dynamic_reloc)(kelv *, arelent **, asymbol **);

  const kelv_target *alternative_target;
  // Extra constants in a type private to the flavour. Check the flavour before casting; the data
  // is constant because the vector is shared.
  const void *backend_data;
};

// The recognition list (NULL-terminated) and the default-vector list.
extern const kelv_target *const _kelv_target_vector[];
extern const kelv_target *const *kelv_target_vector;
extern const unsigned int _kelv_target_vector_entries;
// The array elements are not const, unlike those of the recognition list, so the default can be
// replaced at run time.
extern const kelv_target *kelv_default_vector[];
extern const kelv_target *const *kelv_associated_vector;

const kelv_target *kelv_find_target(const char *target_name, kelv *abfd);
bool kelv_set_default_target(const char *name);
const char **kelv_target_list();
const kelv_target *kelv_search_for_target(int (*search_func)(const kelv_target *, void *),
                                          void *data);
bool kelv_check_format(kelv *abfd, kelv_format format);
// The extra argument can receive a list of target names, for the case where several targets accept
// the file and kelv_error_file_ambiguously_recognized applies.
bool kelv_check_format_matches(kelv *abfd, kelv_format format, char ***matching);
bool kelv_set_format(kelv *abfd, kelv_format format);
const char *kelv_format_string(kelv_format format);

// Calls through the descriptor's vector used by symbol and line lookups.
inline long kelv_get_symtab_upper_bound(kelv *abfd) {
  // Called before kelv_canonicalize_symtab to learn how much room its symbol pointer array needs.
  // The result is signed; check it before it becomes an allocation size, where a negative would
  // turn into a huge number.
  return abfd->xvec->_kelv_get_symtab_upper_bound(abfd);
}
inline long kelv_canonicalize_symtab(kelv *abfd, asymbol **location) {
  return abfd->xvec->_kelv_canonicalize_symtab(abfd, location);
}
inline bool kelv_find_nearest_line(kelv *abfd, asection *sec, asymbol **syms, kelv_vma off,
                                   const char **file, const char **func, unsigned int *line) {
  return abfd->xvec->_kelv_find_nearest_line(abfd, sec, syms, off, file, func, line);
}
inline asymbol *kelv_make_empty_symbol(kelv *abfd) {
  return abfd->xvec->_kelv_make_empty_symbol(abfd);
}

// ---------------------------------------------------------------------------
// File access
// ---------------------------------------------------------------------------

kelv_size_type kelv_bread(void *ptr, kelv_size_type size, kelv *abfd);
// The count returned is unsigned, so test it for equality with the size asked for. A test for less
// than zero cannot succeed: -1 in this type is 18446744073709551615.
kelv_size_type kelv_bwrite(const void *ptr, kelv_size_type size, kelv *abfd);
// Follows the C library's fseek, with its int result and its direction argument, and so differs
// from the operations that return a bool.
int kelv_seek(kelv *abfd, file_ptr position, int direction);
file_ptr kelv_tell(kelv *abfd);
int kelv_flush(kelv *abfd);
int kelv_stat(kelv *abfd, struct stat *statbuf);
long kelv_get_mtime(kelv *abfd);
long kelv_get_size(kelv *abfd);
bool kelv_cache_close(kelv *abfd);

// ---------------------------------------------------------------------------
// Byte-order access
// ---------------------------------------------------------------------------

kelv_vma kelv_getb64(const void *p);
kelv_vma kelv_getl64(const void *p);
kelv_signed_vma kelv_getb_signed_64(const void *p);
kelv_signed_vma kelv_getl_signed_64(const void *p);
// The b functions read the most significant byte first, the l functions the least significant. The
// bytes 12 34 56 78 (hex) give 0x12345678 here and 0x78563412 with kelv_getl32.
kelv_vma kelv_getb32(const void *p);
kelv_vma kelv_getl32(const void *p);
// Sign-extends to 64 bits: the bytes ff ff ff fe give -2, where kelv_getb32 gives 4294967294.
// Which one is right depends on the field, not on the byte order.
kelv_signed_vma kelv_getb_signed_32(const void *p);
kelv_signed_vma kelv_getl_signed_32(const void *p);
kelv_vma kelv_getb16(const void *p);
kelv_vma kelv_getl16(const void *p);
kelv_signed_vma kelv_getb_signed_16(const void *p);
kelv_signed_vma kelv_getl_signed_16(const void *p);
void kelv_putb64(kelv_vma data, void *p);
void kelv_putl64(kelv_vma data, void *p);
// Takes a 64-bit value but stores four bytes, so higher bits are dropped: 0x100000001 is written
// as 00 00 00 01. A range check, where one matters, comes before the call.
void kelv_putb32(kelv_vma data, void *p);
void kelv_putl32(kelv_vma data, void *p);
void kelv_putb16(kelv_vma data, void *p);
void kelv_putl16(kelv_vma data, void *p);
// The width is given in bits, not bytes: with 24 and big_p true, the bytes 01 02 03 give 0x010203.
kelv_vma kelv_get_bits(const void *addr, int bits, bool big_p);
void kelv_put_bits(kelv_vma data, void *addr, int bits, bool big_p);
// Turns a byte alignment into the exponent that alignment_power holds: 16 becomes 4.
unsigned int kelv_log2(kelv_vma x);

// ---------------------------------------------------------------------------
// Small descriptor operations
// ---------------------------------------------------------------------------

const char *kelv_archive_filename(kelv *abfd);
bool kelv_set_file_flags(kelv *abfd, flagword flags);
bool kelv_set_start_address(kelv *abfd, kelv_vma vma);
int kelv_get_arch_size(kelv *abfd);
int kelv_get_sign_extend_vma(kelv *abfd);
unsigned int kelv_get_gp_size(kelv *abfd);
void kelv_set_gp_size(kelv *abfd, unsigned int i);
kelv_vma kelv_scan_vma(const char *string, const char **end, int base);
// The buffer's length is not passed, so the caller provides the room: a 64-bit value in hex takes
// 16 digits and a terminating zero, 17 bytes.
void kelv_sprintf_vma(kelv *abfd, char *buf, kelv_vma value);
void kelv_fprintf_vma(kelv *abfd, void *stream, kelv_vma value);
kelv_byte *kelv_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                               kelv_link_order *link_order, kelv_byte *data,
                                               bool relocatable, asymbol **symbols);
// flags_valid and at_valid tell whether the value after each was given at all, since 0 is a
// possible flag word and a possible address. count is the number of entries in secs.
bool kelv_record_phdr(kelv *abfd, unsigned long type, bool flags_valid, flagword flags,
                      bool at_valid, kelv_vma at, bool includes_filehdr, bool includes_phdrs,
                      unsigned int count, asection **secs);
bool kelv_alt_mach_code(kelv *abfd, int alternative);

// Recognition state of a descriptor saved around a format probe. Plain data:
// it is copied by value and must stay trivially copyable.
struct kelv_preserve {
  void *marker;
  // Holds the descriptor's tdata pointer without its type, which works for each format because the
  // union's members are all pointers.
  void *tdata;
  flagword flags;
  const kelv_arch_info_type *arch_info;
  asection *sections;
  // May point at the descriptor's own sections field, when the list was empty. That stays correct
  // because the state goes back to the descriptor it came from; restoring it to another one would
  // break the list.
  asection **section_tail;
  unsigned int section_count;
  // A shallow copy: it shares its pool, slots and chains with the table it was taken from. The
  // descriptor needs a fresh table before a probe adds sections, and just one of the two copies
  // may be freed.
  kelv_hash_table section_htab;
};

// Each successful save is followed by one of the next two calls: restore to put the old state back
// after a failed probe, finish to let it go once the new state is kept.
bool kelv_preserve_save(kelv *abfd, kelv_preserve *preserve);
void kelv_preserve_restore(kelv *abfd, kelv_preserve *preserve);
void kelv_preserve_finish(kelv *abfd, kelv_preserve *preserve);

#endif
