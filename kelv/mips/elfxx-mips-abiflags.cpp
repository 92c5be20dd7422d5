// The ".MIPS.abiflags" record of a relocatable link: the reader makes no
// section of the inputs' records, so they are read from the inputs' section
// headers and merged into one (highest ISA, widest registers, every ASE and
// flag); a later link of the output then knows what its code needs.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Field offsets of the 24-byte record (version 0).
constexpr unsigned int at_version = 0, at_isa_level = 2, at_isa_rev = 3, at_gpr_size = 4,
                       at_cpr1_size = 5, at_cpr2_size = 6, at_fp_abi = 7, at_isa_ext = 8,
                       at_ases = 12, at_flags1 = 16, at_flags2 = 20;
static_assert(at_flags2 + 4 == mips_abiflags_size);

bool bad_record(kelv *in, const char *why) {
  _kelv_error_handler(kelv_msg("%s: %s in section `.MIPS.abiflags'"), kelv_archive_filename(in),
                      why);
  kelv_set_error(kelv_error_bad_value);
  return false;
}

void merge_record(const kelv_target *xv, kelv_byte *merged, const kelv_byte *rec) {
  if (std::make_pair(rec[at_isa_level], rec[at_isa_rev]) >
      std::make_pair(merged[at_isa_level], merged[at_isa_rev])) {
    merged[at_isa_level] = rec[at_isa_level];
    merged[at_isa_rev] = rec[at_isa_rev];
  }
  for (unsigned int f : {at_gpr_size, at_cpr1_size, at_cpr2_size})
    merged[f] = std::max(merged[f], rec[f]);
  // A file that does not care about the float ABI (0) takes any other's.
  if (merged[at_fp_abi] == 0) merged[at_fp_abi] = rec[at_fp_abi];
  if (xv->kelv_getx32(merged + at_isa_ext) == 0) std::memcpy(merged + at_isa_ext, rec + at_isa_ext, 4);
  for (unsigned int f : {at_ases, at_flags1, at_flags2})
    xv->kelv_putx32(xv->kelv_getx32(merged + f) | xv->kelv_getx32(rec + f), merged + f);
}

}  // namespace

bool _kelv_mips_elf_merge_abiflags(kelv *abfd, kelv_link_info *info, asection **secp,
                                   kelv_byte *merged) {
  *secp = nullptr;
  std::memset(merged, 0, mips_abiflags_size);
  bool any = false;
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
    if (in->xvec->flavour != kelv_target_elf_flavour ||
        kelv_get_arch(in) != kelv_arch_mips || elf_elfsections(in) == nullptr)
      continue;
    for (unsigned int i = 1; i < elf_numsections(in); ++i) {
      const Elf_Internal_Shdr *h = elf_elfsections(in)[i];
      if (h == nullptr || h->sh_type != SHT_MIPS_ABIFLAGS) continue;
      if (h->sh_size != mips_abiflags_size) return bad_record(in, "not one record");
      kelv_byte rec[mips_abiflags_size];
      if (!_kelv_read_at(in, static_cast<kelv_vma>(h->sh_offset), rec, sizeof rec)) return false;
      if (in->xvec->kelv_getx16(rec + at_version) != 0)
        return bad_record(in, "unsupported version");
      if (!any) std::memcpy(merged, rec, sizeof rec);
      else merge_record(in->xvec, merged, rec);
      any = true;
    }
  }
  if (!any) return true;
  asection *s = kelv_make_section(abfd, ".MIPS.abiflags");
  if (s == nullptr ||
      !kelv_set_section_flags(abfd, s, KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY |
                                           KELV_SEC_HAS_CONTENTS | KELV_SEC_DATA) ||
      !kelv_set_section_size(abfd, s, mips_abiflags_size))
    return false;
  s->alignment_power = 3;
  s->output_section = s;
  *secp = s;
  return true;
}
