// Merging ECOFF symbolic debug information of many inputs into one output
// (the ECOFF linker and the ".mdebug" section of a MIPS ELF link), the
// external symbol tables, and the layout and writing of the result.
#ifndef KELV_ECOFF_DEBUG_MERGE_H
#define KELV_ECOFF_DEBUG_MERGE_H

#include <cstdlib>

#include "debug/ecoff-swap.h"
#include "kelv-syms.h"

struct objalloc;

// One piece of an output table: bytes in memory, or a range of an input
// file that is copied when the output is written.
struct shuffle {
  shuffle *next;
  unsigned long size;
  bool filep;
  union {
    struct {
      kelv *input_kelv;
      file_ptr offset;
    } file;
    kelv_byte *memory;
  } u;
};

// A hashed string or file-descriptor key; val is its output index, -1
// until given one.
struct string_hash_entry {
  kelv_hash_entry root;
  long val;
  string_hash_entry *next;  // next string in order of first use
};

struct string_hash_table {
  kelv_hash_table table;
};

// The merge state of one link.
struct accumulate {
  string_hash_table fdr_hash;
  string_hash_table str_hash;
  shuffle *line, *line_end;
  shuffle *pdr, *pdr_end;
  shuffle *sym, *sym_end;
  shuffle *opt, *opt_end;
  shuffle *aux, *aux_end;
  shuffle *ss, *ss_end;
  string_hash_entry *ss_hash, *ss_hash_end;
  shuffle *fdr, *fdr_end;
  shuffle *rfd, *rfd_end;
  unsigned long largest_file_shuffle;
  objalloc *memory;
  bool relocatable;
};

// The output's external symbol tables (records and strings), built in heap
// buffers for one write: freed, and the pointers cleared, when the holder
// goes.
struct ecoff_external_tables {
  ecoff_debug_info *debug;
  ~ecoff_external_tables() {
    std::free(debug->external_ext);
    std::free(debug->ssext);
    debug->external_ext = debug->external_ext_end = nullptr;
    debug->ssext = debug->ssext_end = nullptr;
  }
};

accumulate *kelv_ecoff_debug_init(kelv *output_kelv, ecoff_debug_info *output_debug,
                                  const ecoff_debug_swap *output_swap, kelv_link_info *info);
void kelv_ecoff_debug_free(accumulate *handle, kelv *output_kelv,
                           ecoff_debug_info *output_debug, const ecoff_debug_swap *output_swap,
                           kelv_link_info *info);
bool kelv_ecoff_debug_accumulate(accumulate *handle, kelv *output_kelv,
                                 ecoff_debug_info *output_debug,
                                 const ecoff_debug_swap *output_swap, kelv *input_kelv,
                                 ecoff_debug_info *input_debug,
                                 const ecoff_debug_swap *input_swap, kelv_link_info *info);
bool kelv_ecoff_debug_accumulate_other(accumulate *handle, kelv *output_kelv,
                                       ecoff_debug_info *output_debug,
                                       const ecoff_debug_swap *output_swap, kelv *input_kelv,
                                       kelv_link_info *info);
bool kelv_ecoff_debug_externals(kelv *abfd, ecoff_debug_info *debug,
                                const ecoff_debug_swap *swap, bool relocatable,
                                bool (*get_extr)(asymbol *, EXTR *),
                                void (*set_index)(asymbol *, kelv_size_type));
bool kelv_ecoff_debug_one_external(kelv *abfd, ecoff_debug_info *debug,
                                   const ecoff_debug_swap *swap, const char *name, EXTR *esym);

// Layout and writing.
kelv_size_type kelv_ecoff_debug_size(kelv *abfd, ecoff_debug_info *debug,
                                     const ecoff_debug_swap *swap);
bool kelv_ecoff_write_debug(kelv *abfd, ecoff_debug_info *debug, const ecoff_debug_swap *swap,
                            file_ptr where);
bool kelv_ecoff_write_accumulated_debug(accumulate *handle, kelv *abfd,
                                        ecoff_debug_info *debug, const ecoff_debug_swap *swap,
                                        kelv_link_info *info, file_ptr where);
bool _kelv_ecoff_get_accumulated_pdr(accumulate *handle, kelv_byte *buff);
bool _kelv_ecoff_get_accumulated_sym(accumulate *handle, kelv_byte *buff);
bool _kelv_ecoff_get_accumulated_ss(accumulate *handle, kelv_byte *buff);

#endif
