// The run-time procedure table of IRIX-compatible links and the ".mdebug"
// external records of a link's global symbols.
#ifndef KELV_ELFXX_MIPS_RTPROC_H
#define KELV_ELFXX_MIPS_RTPROC_H

#include "mips/elfxx-mips-link.h"

struct accumulate;

// One run-time procedure descriptor.
struct RPDR {
  kelv_vma adr;
  int32_t regmask;
  int32_t regoffset;
  int32_t fregmask;
  int32_t fregoffset;
  int32_t frameoffset;
  int16_t framereg;
  int16_t pcreg;
  int32_t irpss;
  int32_t reserved;
  void *exception_info;
};

// State of the walk that writes the external records.
struct extsym_info {
  kelv *akelv;
  kelv_link_info *info;
  ecoff_debug_info *debug;
  const ecoff_debug_swap *swap;
  kelv_boolean failed;
};

void ecoff_swap_rpdr_out(kelv *abfd, const RPDR *in, kelv_byte *ex);
kelv_boolean mips_elf_create_procedure_table(accumulate *handle, kelv *abfd,
                                             kelv_link_info *info, asection *s,
                                             ecoff_debug_info *debug);
kelv_boolean mips_elf_output_extsym(mips_elf_link_hash_entry *h, extsym_info *einfo);

#endif
