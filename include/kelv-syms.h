// Public interface of the object-file library beyond sections: canonical
// symbol helpers, the relocation engine, archives, the link hash table and
// link parameters, and relocated contents of one section.
#ifndef KELV_SYMS_H
#define KELV_SYMS_H

#include "kelv.h"

// ---------------------------------------------------------------------------
// Symbols
// ---------------------------------------------------------------------------

int kelv_decode_symclass(asymbol *symbol);
// Takes the class as an int, the type kelv_decode_symclass returns, so the result of that call can
// be passed straight on.
bool kelv_is_undefined_symclass(int symclass);
void kelv_symbol_info(asymbol *symbol, symbol_info *ret);
void kelv_print_symbol_vandf(kelv *abfd, void *file, asymbol *symbol);
// The symbols come back as an untyped array with the size of one element in sizep. A caller steps
// through it by that many bytes and turns an element into a symbol with
// _kelv_generic_minisymbol_to_symbol.
long _kelv_generic_read_minisymbols(kelv *abfd, bool dynamic, void **minisymsp,
                                    unsigned int *sizep);
asymbol *_kelv_generic_minisymbol_to_symbol(kelv *abfd, bool dynamic, const void *minisym,
                                            asymbol *sym);
bool kelv_is_local_label(kelv *abfd, asymbol *sym);
bool kelv_set_symtab(kelv *abfd, asymbol **location, unsigned int symcount);

// ---------------------------------------------------------------------------
// Relocations
// ---------------------------------------------------------------------------

extern reloc_howto_type kelv_howto_32;

unsigned int kelv_get_reloc_size(const reloc_howto_type *howto);
// Tests whether the value still fits its field once it is shifted right. With bitsize 16 and
// rightshift 2, a signed field reaches from -131072 to 131068, that is -32768 * 4 to 32767 * 4.
kelv_reloc_status_type kelv_check_overflow(complain_overflow how, unsigned int bitsize,
                                           unsigned int rightshift,
                                           unsigned int addrsize, kelv_vma relocation);
kelv_reloc_status_type kelv_perform_relocation(kelv *abfd, arelent *reloc_entry, void *data,
                                               asection *input_section, kelv *output_kelv,
                                               char **error_message);
// Unlike kelv_perform_relocation, this takes the offset within the section at which data_start
// lies, so the buffer may hold just a part of the section.
kelv_reloc_status_type kelv_install_relocation(kelv *abfd, arelent *reloc_entry,
                                               void *data_start, kelv_vma data_start_offset,
                                               asection *input_section, char **error_message);
// Works from the section's contents and the offset of the field in them, with value and addend
// still apart. _kelv_relocate_contents takes the finished relocation and a pointer to the field
// itself.
kelv_reloc_status_type _kelv_final_link_relocate(reloc_howto_type *howto, kelv *input_kelv,
                                                 asection *input_section, kelv_byte *contents,
                                                 kelv_vma address, kelv_vma value,
                                                 kelv_vma addend);
kelv_reloc_status_type _kelv_relocate_contents(reloc_howto_type *howto, kelv *input_kelv,
                                               kelv_vma relocation, kelv_byte *location);
reloc_howto_type *kelv_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code);
reloc_howto_type *kelv_default_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code);
const char *kelv_get_reloc_code_name(kelv_reloc_code_real_type code);
// The again flag is an output: through it the pass tells its caller whether relaxing has to be run
// once more.
bool kelv_generic_relax_section(kelv *abfd, asection *section, kelv_link_info *link_info,
                                bool *again);
bool kelv_generic_gc_sections(kelv *abfd, kelv_link_info *link_info);
bool kelv_generic_merge_sections(kelv *abfd, kelv_link_info *link_info);
kelv_byte *kelv_generic_get_relocated_section_contents(kelv *abfd, kelv_link_info *link_info,
                                                       kelv_link_order *link_order,
                                                       kelv_byte *data, bool relocatable,
                                                       asymbol **symbols);

// Contents of one section with its relocations applied, without a link.
kelv_byte *kelv_simple_get_relocated_section_contents(kelv *abfd, asection *sec,
                                                      kelv_byte *outbuf, asymbol **symbol_table);

// ---------------------------------------------------------------------------
// Archives
// ---------------------------------------------------------------------------

inline constexpr const char ARMAG[] = "!<arch>\n";
inline constexpr const char ARMAGB[] = "!<bout>\n";
// The length of either magic string without its terminating zero. Compare this many bytes, since
// sizeof ARMAG is 9 and would take in the first byte of the member header that follows.
inline constexpr int SARMAG = 8;
inline constexpr const char ARFMAG[] = "`\n";
// All bits set, a value that stands for no entry when kelv_get_next_mapent walks the symbol map by
// index.
inline constexpr unsigned int KELV_NO_MORE_SYMBOLS = 0xffffffffu;

// A member header as it lies in the file. The fields are text padded with spaces and have no
// terminating zero, so string functions must be held to the field's width: a ten-digit ar_size
// runs straight into ar_fmag.
struct ar_hdr {
  char ar_name[16];
  char ar_date[12];
  char ar_uid[6];
  char ar_gid[6];
  char ar_mode[8];
  char ar_size[10];
  char ar_fmag[2];
};
// 16 + 12 + 6 + 6 + 8 + 10 + 2 = 60. The header is read and written as one block, so a changed
// field width would shift whatever follows it in the archive.
static_assert(sizeof(ar_hdr) == 60);

// One entry of the archive's symbol map: a name and the position of the member that defines it.
// Entries share a position when one member defines several symbols.
struct carsym {
  const char *name;
  file_ptr file_offset;
};

// Links a member's file position to its opened handle. Looking here before opening lets repeated
// requests for one position, as from two map entries of the same member, end at the same handle.
struct ar_cache {
  file_ptr ptr;
  kelv *arelt;
  ar_cache *next;
};

struct artdata {
  file_ptr first_file_filepos;
  ar_cache *cache;
  kelv *archive_head;
  // An array of symdef_count entries; a symindex counts into it.
  carsym *symdefs;
  symindex symdef_count;
  char *extended_names;
  int32_t armap_timestamp;
  // The file position of the map's date field, kept so that
  // _kelv_archive_bsd_update_armap_timestamp can rewrite the date in place. BSD linkers take a map
  // older than its archive file to be out of date.
  file_ptr armap_datepos;
  void *tdata;
  // Length of the extended-name table, so that offsets into it are checked.
  kelv_size_type extended_names_size;
};

// What is kept for one member: its raw header, the size field turned into a number, and the name,
// which may come from the extended-name table when it is too long for ar_name.
struct areltdata {
  char *arch_header;
  uint32_t parsed_size;
  const char *filename;
};

// Makes no check of the handle's kind. abfd must already be set up as an archive, or the pointer
// returned does not refer to an artdata.
inline artdata *kelv_ardata(const kelv *abfd) { return abfd->tdata.aout_ar_data; }

bool _kelv_generic_mkarchive(kelv *abfd);
const kelv_target *kelv_generic_archive_p(kelv *abfd);
bool kelv_slurp_armap(kelv *abfd);
bool kelv_slurp_bsd_armap_f2(kelv *abfd);
bool kelv_elf64_archive_slurp_armap(kelv *abfd);
bool _kelv_slurp_extended_name_table(kelv *abfd);
void *_kelv_generic_read_ar_hdr(kelv *abfd);
// mag gives the two closing bytes expected in ar_fmag, for archives whose headers end with
// something other than ARFMAG.
void *_kelv_generic_read_ar_hdr_mag(kelv *abfd, const char *mag);
kelv *_kelv_get_elt_at_filepos(kelv *archive, file_ptr filepos);
// Takes a place in the symbol map, not a count of members; the entry's file_offset leads on to the
// member, as with _kelv_get_elt_at_filepos.
kelv *_kelv_generic_get_elt_at_index(kelv *abfd, symindex index);
// Walks the members in turn: pass null for the first one, then the member returned last. That
// handle must still be open, since the next position is worked out from it.
kelv *kelv_openr_next_archived_file(kelv *archive, kelv *last_file);
kelv *kelv_generic_openr_next_archived_file(kelv *archive, kelv *last_file);
symindex kelv_get_next_mapent(kelv *abfd, symindex prev, carsym **entry);
int kelv_generic_stat_arch_elt(kelv *abfd, struct stat *buf);
kelv *_kelv_look_for_kelv_in_cache(kelv *arch_kelv, file_ptr filepos);
bool _kelv_add_kelv_to_archive_cache(kelv *arch_kelv, file_ptr filepos, kelv *new_elt);
kelv *_kelv_create_empty_archive_element_shell(kelv *obfd);

// Writing archives. The caller lists the members through archive_head and
// their next fields and sets has_armap; closing the archive writes it.
struct orl {
  char **name;          // the name copy
  // Nothing in the struct tells which of the two is held, so the code that fills the map and the
  // code that writes it must agree.
  union {
    file_ptr pos;
    kelv *akelv;        // the member defining the symbol
  } u;
  // With the names "foo" and "main" stored one after the other, zero bytes included, the offsets
  // are 0 and 4.
  int namidx;           // offset of the name in the map's string area
};

bool kelv_set_archive_head(kelv *output, kelv *new_head);
bool _kelv_write_archive_contents(kelv *arch);
// elength is the room the extended-name table takes. That table lies between the map and the first
// member, so it must be known before the member positions in the map can be worked out.
bool _kelv_compute_and_write_armap(kelv *arch, unsigned int elength);
// The three map writers share one signature, so a target can name the one for its format. stridx
// is the total length of the symbol names, from which the size of the map follows.
bool coff_write_armap(kelv *arch, unsigned int elength, orl *map, unsigned int symbol_count,
                      int stridx);
bool kelv_elf64_archive_write_armap(kelv *arch, unsigned int elength, orl *map,
                                    unsigned int symbol_count, int stridx);
bool bsd_write_armap(kelv *arch, unsigned int elength, orl *map, unsigned int symbol_count,
                     int stridx);
bool _kelv_archive_bsd_update_armap_timestamp(kelv *arch);
// Hands the table and its length back through tabloc and tablen. The two variants below also
// return, through name, what the table's own member is to be called.
bool _kelv_construct_extended_name_table(kelv *abfd, bool trailing_slash, char **tabloc,
                                         kelv_size_type *tablen);
bool _kelv_archive_coff_construct_extended_name_table(kelv *abfd, char **tabloc,
                                                      kelv_size_type *tablen, const char **name);
bool _kelv_archive_bsd_construct_extended_name_table(kelv *abfd, char **tabloc,
                                                     kelv_size_type *tablen, const char **name);
const char *normalize(kelv *abfd, const char *file);
// The three truncating functions take the same arguments and differ in how they fit a long file
// name into the 16 bytes of ar_name, so a target can choose its rule by pointer.
void kelv_dont_truncate_arname(kelv *abfd, const char *pathname, char *arhdr);
void kelv_bsd_truncate_arname(kelv *abfd, const char *pathname, char *arhdr);
void kelv_orva_truncate_arname(kelv *abfd, const char *pathname, char *arhdr);
areltdata *kelv_ar_hdr_from_filesystem(kelv *abfd, const char *filename, kelv *member);
ar_hdr *kelv_special_undocumented_glue(kelv *abfd, const char *filename);

// ---------------------------------------------------------------------------
// Link hash table and link parameters
// ---------------------------------------------------------------------------

enum kelv_link_hash_type {
  // Zero, so a cleared entry counts as new: the name has been looked up, but nothing is known of
  // the symbol yet.
  kelv_link_hash_new = 0,
  kelv_link_hash_undefined,
  kelv_link_hash_undefweak,
  kelv_link_hash_defined,
  kelv_link_hash_defweak,
  kelv_link_hash_common,
  kelv_link_hash_indirect,
  kelv_link_hash_warning
};

struct kelv_link_hash_common_entry {
  // A power of two, not a byte count: 3 means an alignment of 8 bytes.
  unsigned int alignment_power;
  asection *section;
};

struct kelv_link_hash_entry {
  // Must stay first. The hash table deals in kelv_hash_entry pointers, and these are cast to the
  // larger entry, which works just because both begin at the same address.
  kelv_hash_entry root;
  kelv_link_hash_type type;
  // Chains the table's list of undefined symbols. It lies outside the union, so an entry that
  // becomes defined can stay on the list until _kelv_link_next_undef drops it.
  kelv_link_hash_entry *next;
  // The entry's type tells which member is valid: undef for undefined and undefweak, def for
  // defined and defweak, c for common, i for indirect and warning. Set the type together with the
  // member, or the bytes are read as the wrong kind.
  union {
    struct {
      kelv *akelv;
    } undef;
    struct {
      kelv_vma value;
      asection *section;
    } def;
    struct {
      // The entry that really stands for the symbol. A lookup with follow set goes on through this
      // link, so links must not form a circle.
      kelv_link_hash_entry *link;
      const char *warning;
    } i;
    struct {
      kelv_size_type size;
      // The alignment and section sit in a block of their own, which keeps this member to a size
      // and a pointer, no larger than its neighbours.
      kelv_link_hash_common_entry *p;
    } c;
  } u;
};

enum kelv_link_hash_table_type { kelv_link_generic_hash_table = 0, kelv_link_elf_hash_table };

struct kelv_link_hash_table {
  kelv_hash_table table;
  // The target that made the table. Code for one format can compare it with its own vector before
  // treating entries as its larger kind.
  const kelv_target *creator;
  kelv_link_hash_entry *undefs;
  // Lets kelv_link_add_undef append without walking the list. Whoever takes the last entry off
  // must move it back too, or later additions hang from an entry that is no longer listed.
  kelv_link_hash_entry *undefs_tail;
  kelv_link_hash_table_type type;
};

// Extends the link entry with what the generic linker needs, again with the base first so that the
// pointers can be cast.
struct generic_link_hash_entry {
  kelv_link_hash_entry root;
  // Marks a global symbol already put out, so that meeting it once through an input and again in
  // the walk over the table does not write it twice.
  bool written;
  asymbol *sym;
};

struct generic_link_hash_table {
  kelv_link_hash_table root;
};

// strip_some keeps the symbols named in the link's keep_hash, so that table has to be filled when
// this value is chosen.
enum kelv_link_strip { strip_none = 0, strip_debugger, strip_some, strip_all };
enum kelv_link_discard { discard_sec_merge = 0, discard_none, discard_l, discard_all };
enum kelv_link_common_skip_ar_aymbols {
  kelv_link_common_skip_none = 0,
  kelv_link_common_skip_text,
  kelv_link_common_skip_data,
  kelv_link_common_skip_all
};

struct kelv_sym_chain {
  kelv_sym_chain *next;
  const char *name;
};

// How the link reports to its client. The bool entries return false to stop the link;
// error_handler returns nothing and takes a printf-style format.
struct kelv_link_callbacks {
  bool (*add_archive_element)(kelv_link_info *, kelv *, const char *);
  // Gets two groups of file, section and value, so that the message can show both places where the
  // name is defined.
  bool (*multiple_definition)(kelv_link_info *, const char *, kelv *, asection *, kelv_vma,
                              kelv *, asection *, kelv_vma);
  // Each side comes with its hash type, because a common symbol may meet a real definition as well
  // as another common one.
  bool (*multiple_common)(kelv_link_info *, const char *, kelv *, kelv_link_hash_type,
                          kelv_vma, kelv *, kelv_link_hash_type, kelv_vma);
  bool (*add_to_set)(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type, kelv *,
                     asection *, kelv_vma);
  bool (*constructor)(kelv_link_info *, bool, const char *, kelv *, asection *, kelv_vma);
  bool (*warning)(kelv_link_info *, const char *, const char *, kelv *, asection *, kelv_vma);
  bool (*undefined_symbol)(kelv_link_info *, const char *, kelv *, asection *, kelv_vma, bool);
  bool (*reloc_overflow)(kelv_link_info *, const char *, const char *, kelv_vma, kelv *,
                         asection *, kelv_vma);
  bool (*reloc_dangerous)(kelv_link_info *, const char *, kelv *, asection *, kelv_vma);
  bool (*unattached_reloc)(kelv_link_info *, const char *, kelv *, asection *, kelv_vma);
  bool (*notice)(kelv_link_info *, const char *, kelv *, asection *, kelv_vma);
  void (*error_handler)(int, const char *, ...);
};

// The settings and shared state of one link, passed through the calls from adding symbols to the
// final link. The switches are one bit wide, so store 0 or 1: assigning 2 would keep the low bit
// and leave 0.
struct kelv_link_info {
  unsigned int relocatable : 1;
  unsigned int emitrelocations : 1;
  unsigned int task_link : 1;
  unsigned int shared : 1;
  unsigned int symbolic : 1;
  unsigned int export_dynamic : 1;
  unsigned int static_link : 1;
  unsigned int traditional_format : 1;
  unsigned int optimize : 1;
  unsigned int no_undefined : 1;
  unsigned int allow_shlib_undefined : 1;
  unsigned int allow_multiple_definition : 1;
  unsigned int allow_undefined_version : 1;
  unsigned int keep_memory : 1;
  unsigned int notice_all : 1;
  unsigned int nocopyreloc : 1;
  unsigned int new_dtags : 1;
  unsigned int combreloc : 1;
  unsigned int eh_frame_hdr : 1;
  unsigned int strip_discarded : 1;
  unsigned int relax_finalizing : 1;
  unsigned int pie : 1;
  unsigned int executable : 1;
  unsigned int execstack : 1;
  unsigned int noexecstack : 1;
  kelv_link_strip strip;
  kelv_link_discard discard;
  kelv_link_common_skip_ar_aymbols common_skip_ar_aymbols;
  const kelv_link_callbacks *callbacks;
  // Must be set before symbols are added; the inputs meet in this table, and the final link reads
  // its results from it.
  kelv_link_hash_table *hash;
  kelv_hash_table *keep_hash;
  kelv_hash_table *notice_hash;
  // Names whose references are redirected; kelv_wrapped_link_hash_lookup consults it.
  kelv_hash_table *wrap_hash;
  kelv *input_kelvs;
  asection *create_object_symbols_section;
  kelv_sym_chain *gc_sym_list;
  void *base_file;
  const char *init_function;
  const char *fini_function;
  int mpc860c0;
  int pei386_auto_import;
  int pei386_runtime_pseudo_reloc;
  unsigned int spare_dynamic_tags;
  kelv_vma flags;
  kelv_vma flags_1;
};

// Says how a piece of an output section is produced, and thereby which union member of the link
// order holds its data. The two reloc kinds share the reloc member.
enum kelv_link_order_type {
  kelv_undefined_link_order = 0,
  kelv_indirect_link_order,
  kelv_data_link_order,
  kelv_section_reloc_link_order,
  kelv_symbol_reloc_link_order
};

struct kelv_link_order_reloc {
  kelv_reloc_code_real_type reloc;
  // The order's type decides: a section reloc order uses section, a symbol reloc order uses name.
  union {
    asection *section;
    const char *name;
  } u;
  kelv_vma addend;
};

// One piece of an output section, chained in a list. offset and size give its place in the output,
// whatever the source of the bytes.
struct kelv_link_order {
  kelv_link_order *next;
  kelv_link_order_type type;
  kelv_vma offset;
  kelv_size_type size;
  union {
    struct {
      asection *section;
    } indirect;
    struct {
      // The length of contents, apart from the order's own size, so that a short pattern can fill
      // a longer stretch. A 4-byte pattern in a 10-byte order is laid down at 0, 4 and 8, the last
      // copy cut to 2 bytes.
      unsigned int size;
      kelv_byte *contents;
    } data;
    struct {
      kelv_link_order_reloc *p;
    } reloc;
  } u;
};

// Called with a null entry, it allocates one. A derived function such as
// _kelv_generic_link_hash_newfunc allocates its larger entry first and passes it down, so each
// layer sets up just its own fields.
kelv_hash_entry *_kelv_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                         const char *string);
bool _kelv_link_hash_table_init(kelv_link_hash_table *table, kelv *abfd,
                                kelv_hash_newfunc_type newfunc);
// Without create, a missing name gives null. Without copy, the table keeps the caller's string,
// which must then live as long as the table. follow goes through indirect and warning entries to
// the symbol they lead to.
kelv_link_hash_entry *kelv_link_hash_lookup(kelv_link_hash_table *table, const char *string,
                                            bool create, bool copy, bool follow);
// Applies the link's wrap list first: for a wrapped name f, a reference to f looks up __wrap_f and
// one to __real_f looks up f. Use it for references, as a definition of f must keep its own name.
kelv_link_hash_entry *kelv_wrapped_link_hash_lookup(kelv *abfd, kelv_link_info *info,
                                                    const char *string, bool create, bool copy,
                                                    bool follow);
// Stops as soon as func returns false; info is handed to it unchanged.
void kelv_link_hash_traverse(kelv_link_hash_table *table,
                             bool (*func)(kelv_link_hash_entry *, void *), void *info);
// Appends at undefs_tail. h must not be on the list already: it has a single next field, and
// adding it twice would cut the list or close it into a loop.
void kelv_link_add_undef(kelv_link_hash_table *table, kelv_link_hash_entry *h);
// From pundef on, drops the entries of the undefined list that were defined
// since they were listed and returns the place of the next one still
// undefined or common (or of the list's end).
kelv_link_hash_entry **_kelv_link_next_undef(kelv_link_hash_table *table,
                                             kelv_link_hash_entry **pundef);
kelv_hash_entry *_kelv_generic_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                                 const char *string);
kelv_link_hash_table *_kelv_generic_link_hash_table_create(kelv *abfd);
void _kelv_generic_link_hash_table_free(kelv_link_hash_table *hash);

// Merges one symbol into the table according to its flags and section and the state of the entry
// already there. string is the target name of an indirect symbol or the text of a warning. hashp
// can bring in an entry found earlier and takes the resulting one back.
bool _kelv_generic_link_add_one_symbol(kelv_link_info *info, kelv *abfd, const char *name,
                                       flagword flags, asection *section, kelv_vma value,
                                       const char *string, bool copy, bool collect,
                                       kelv_link_hash_entry **hashp);
bool _kelv_generic_link_add_symbols(kelv *abfd, kelv_link_info *info);
bool _kelv_generic_link_add_symbols_collect(kelv *abfd, kelv_link_info *info);
// checkfn decides whether a member is needed and answers through its bool pointer; its return
// value tells of success or failure, so a member that is not wanted is no error.
bool _kelv_generic_link_add_archive_symbols(kelv *abfd, kelv_link_info *info,
                                            bool (*checkfn)(kelv *, kelv_link_info *, bool *));
void _kelv_generic_link_just_syms(asection *sec, kelv_link_info *info);
// Reads an input's symbols once into its outsymbols (in its pool).
bool generic_link_read_symbols(kelv *abfd);

// The generic final link and the link orders.
bool _kelv_generic_final_link(kelv *abfd, kelv_link_info *info);
// psymalloc carries the room allocated for the output's symbol array from one input to the next,
// so the array can grow as symbols are added.
bool _kelv_generic_link_output_symbols(kelv *output_kelv, kelv *input_kelv, kelv_link_info *info,
                                       size_t *psymalloc);
// Has the shape kelv_link_hash_traverse calls for, so the globals can be put out by a walk over
// the table; data carries the state of that walk.
bool _kelv_generic_link_write_global_symbol(kelv_link_hash_entry *h, void *data);
// Brings sym in line with the outcome of the link held in h, so an input's undefined reference
// takes on the section and value of the definition found.
void set_symbol_from_hash(asymbol *sym, kelv_link_hash_entry *h);
bool _kelv_generic_reloc_link_order(kelv *abfd, kelv_link_info *info, asection *sec,
                                    kelv_link_order *link_order);
kelv_link_order *kelv_new_link_order(kelv *abfd, asection *section);
// Chooses by the order's type between the data and indirect functions below. Reloc orders need a
// linker that can write relocations, such as the generic one with _kelv_generic_reloc_link_order.
bool _kelv_default_link_order(kelv *abfd, kelv_link_info *info, asection *sec,
                              kelv_link_order *link_order);
bool default_data_link_order(kelv *abfd, kelv_link_info *info, asection *sec,
                             kelv_link_order *link_order);
bool default_indirect_link_order(kelv *output_kelv, kelv_link_info *info,
                                 asection *output_section, kelv_link_order *link_order,
                                 bool generic_linker);
// Counts ahead of the output, so that the section's relocation array can be allocated at its full
// size.
unsigned int _kelv_count_link_order_relocs(kelv_link_order *link_order);
bool _kelv_generic_link_split_section(kelv *abfd, asection *sec);

// A link through an output's vector: its hash table, adding an input's
// symbols (objects and archives) through the input's vector, the final link.
inline kelv_link_hash_table *kelv_link_hash_table_create(kelv *abfd) {
  // The output's target chooses the table, because its final link expects entries of its own kind.
  return abfd->xvec->_kelv_link_hash_table_create(abfd);
}
inline void kelv_link_hash_table_free(kelv *abfd, kelv_link_hash_table *hash) {
  // abfd must have the vector that created the table, as the table's true size and extra memory
  // are known there.
  abfd->xvec->_kelv_link_hash_table_free(hash);
}
inline bool kelv_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  // Here abfd is an input, but the symbols go into info->hash, which belongs to the output's
  // target.
  return abfd->xvec->_kelv_link_add_symbols(abfd, info);
}
inline bool kelv_final_link(kelv *abfd, kelv_link_info *info) {
  // Run this after the inputs have been added: it works from the symbols, sections and link orders
  // gathered by then.
  return abfd->xvec->_kelv_final_link(abfd, info);
}

#endif
