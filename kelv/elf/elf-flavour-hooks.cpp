// The ELF answers to the descriptor accessors of core: word size and
// address sign extension from the back-end record, the gp words of the
// object data, and the alternative machine codes.
#include "elf/elf-kelv.h"

namespace {

int elf_arch_size(const kelv *abfd) { return get_elf_backend_data(abfd)->s->arch_size; }

int elf_sign_extend_vma(const kelv *abfd) { return get_elf_backend_data(abfd)->sign_extend_vma; }

unsigned int *elf_gp_size(kelv *abfd) { return &elf_tdata(abfd)->gp_size; }

kelv_vma *elf_gp_value(kelv *abfd) { return &elf_tdata(abfd)->gp; }

bool elf_alt_mach_code(kelv *abfd, int alternative) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  int code;
  switch (alternative) {
    case 0: code = bed->elf_machine_code; break;
    case 1: code = bed->elf_machine_alt1; break;
    case 2: code = bed->elf_machine_alt2; break;
    default: return false;
  }
  if (code == 0) return false;
  elf_elfheader(abfd)->e_machine = static_cast<uint16_t>(code);
  return true;
}

void elf_sprintf_vma(kelv *abfd, char *buf, kelv_vma value) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_sprintf_vma != nullptr)
    bed->elf_backend_sprintf_vma(abfd, buf, value);
  else
    _kelv_elf_sprintf_vma(abfd, buf, value);
}

}  // namespace

extern const kelv_flavour_hooks _kelv_elf_flavour_hooks;
constinit const kelv_flavour_hooks _kelv_elf_flavour_hooks = {
    kelv_target_elf_flavour, elf_arch_size, elf_sign_extend_vma, elf_gp_size, elf_gp_value,
    elf_alt_mach_code, elf_sprintf_vma};
