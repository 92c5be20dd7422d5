// ELF core files: recognition of a core file of the vector's class, byte
// order and machine (its sections come from the program headers, its notes
// fill the core facts), and the core-file slots of every ELF vector.
#include <cstring>

#include "elf/elf-kelv.h"

namespace {

// The two classes differ here only in record sizes and the header swaps.
struct CoreClass {
  unsigned char elfclass;
  std::size_t sizeof_ehdr, sizeof_phdr;
  void (*swap_ehdr_in)(kelv *, const unsigned char *, Elf_Internal_Ehdr *);
  void (*swap_phdr_in)(kelv *, const unsigned char *, Elf_Internal_Phdr *);
};

constexpr CoreClass core32 = {ELFCLASS32, 52, 32, _kelv_elf32_swap_ehdr_in, kelv_elf32_swap_phdr_in};
constexpr CoreClass core64 = {ELFCLASS64, 64, 56, _kelv_elf64_swap_ehdr_in, kelv_elf64_swap_phdr_in};
constexpr std::size_t max_ehdr = 64;
static_assert(core32.sizeof_ehdr <= max_ehdr && core64.sizeof_ehdr <= max_ehdr);

const kelv_target *core_file_p(kelv *abfd, const CoreClass &c) {
  const kelv_target *target = abfd->xvec;
  const elf_backend_data *ebd = get_elf_backend_data(abfd);
  unsigned char x_ehdr[max_ehdr];
  unsigned char x_phdr[max_ehdr];
  kelv_preserve preserve;
  bool saved = false;
  Elf_Internal_Ehdr *i_ehdrp;
  kelv_size_type phnum;

  preserve.marker = nullptr;
  if (kelv_bread(x_ehdr, c.sizeof_ehdr, abfd) != c.sizeof_ehdr) {
    if (kelv_get_error() != kelv_error_system_call) goto wrong;
    goto fail;
  }
  // The version byte is not tested: some dumpers leave it 0.
  if (x_ehdr[EI_MAG0] != ELFMAG0 || x_ehdr[EI_MAG1] != ELFMAG1 || x_ehdr[EI_MAG2] != ELFMAG2 ||
      x_ehdr[EI_MAG3] != ELFMAG3 || x_ehdr[EI_CLASS] != c.elfclass)
    goto wrong;
  if (x_ehdr[EI_DATA] == ELFDATA2LSB) {
    if (target->byteorder != KELV_ENDIAN_LITTLE) goto wrong;
  } else if (x_ehdr[EI_DATA] == ELFDATA2MSB) {
    if (target->byteorder != KELV_ENDIAN_BIG) goto wrong;
  } else {
    goto wrong;
  }

  if (!kelv_preserve_save(abfd, &preserve)) goto fail;
  saved = true;
  if (!target->_kelv_set_format[kelv_core](abfd)) goto fail;
  preserve.marker = abfd->tdata.any;

  i_ehdrp = elf_elfheader(abfd);
  c.swap_ehdr_in(abfd, x_ehdr, i_ehdrp);

  if (ebd->elf_machine_code != i_ehdrp->e_machine &&
      (ebd->elf_machine_alt1 == 0 || i_ehdrp->e_machine != ebd->elf_machine_alt1) &&
      (ebd->elf_machine_alt2 == 0 || i_ehdrp->e_machine != ebd->elf_machine_alt2)) {
    if (ebd->elf_machine_code != EM_NONE) goto wrong;
    if (_kelv_elf_machine_claimed_elsewhere(i_ehdrp->e_machine)) goto wrong;
  }

  if (i_ehdrp->e_phoff == 0 || i_ehdrp->e_type != ET_CORE) goto wrong;
  if (i_ehdrp->e_phentsize != c.sizeof_phdr) goto wrong;

  // The table must be in the file before it is sized from the header.
  phnum = i_ehdrp->e_phnum;
  if (!_kelv_file_table_ok(abfd, i_ehdrp->e_phoff, phnum, c.sizeof_phdr)) goto fail;
  if (kelv_seek(abfd, static_cast<file_ptr>(i_ehdrp->e_phoff), SEEK_SET) != 0) goto wrong;

  if (phnum != 0) {
    auto i_phdr = static_cast<Elf_Internal_Phdr *>(kelv_alloc(abfd, phnum * sizeof(Elf_Internal_Phdr)));
    if (i_phdr == nullptr) goto fail;
    elf_tdata(abfd)->phdr = i_phdr;
    for (kelv_size_type i = 0; i < phnum; i++) {
      if (kelv_bread(x_phdr, c.sizeof_phdr, abfd) != c.sizeof_phdr) goto fail;
      c.swap_phdr_in(abfd, x_phdr, &i_phdr[i]);
    }
  }

  if (!kelv_default_set_arch_mach(abfd, ebd->arch, 0) && ebd->elf_machine_code != EM_NONE)
    goto fail;

  for (kelv_size_type i = 0; i < phnum; i++) {
    if (!kelv_section_from_phdr(abfd, &elf_tdata(abfd)->phdr[i], static_cast<int>(i))) goto fail;
  }

  kelv_set_start_address(abfd, i_ehdrp->e_entry);
  if (ebd->elf_backend_object_p != nullptr && !ebd->elf_backend_object_p(abfd)) goto wrong;

  kelv_preserve_finish(abfd, &preserve);
  return target;

wrong:
  kelv_set_error(kelv_error_wrong_format);
fail:
  if (saved) kelv_preserve_restore(abfd, &preserve);
  return nullptr;
}

bool core_file_matches_executable_p(kelv *core_kelv, kelv *exec_kelv) {
  if (core_kelv->xvec != exec_kelv->xvec) {
    kelv_set_error(kelv_error_system_call);
    return false;
  }
  const char *corename = elf_tdata(core_kelv) != nullptr ? elf_tdata(core_kelv)->core_program : nullptr;
  if (corename == nullptr) return true;
  const char *execname = std::strrchr(exec_kelv->filename, '/');
  execname = execname != nullptr ? execname + 1 : exec_kelv->filename;
  return std::strcmp(execname, corename) == 0;
}

}  // namespace

const kelv_target *kelv_elf32_core_file_p(kelv *abfd) { return core_file_p(abfd, core32); }
const kelv_target *kelv_elf64_core_file_p(kelv *abfd) { return core_file_p(abfd, core64); }

// A descriptor not yet recognised has no ELF data: no command, signal 0.
char *kelv_elf32_core_file_failing_command(kelv *abfd) {
  return elf_tdata(abfd) != nullptr ? elf_tdata(abfd)->core_command : nullptr;
}
char *kelv_elf64_core_file_failing_command(kelv *abfd) { return kelv_elf32_core_file_failing_command(abfd); }
int kelv_elf32_core_file_failing_signal(kelv *abfd) {
  return elf_tdata(abfd) != nullptr ? elf_tdata(abfd)->core_signal : 0;
}
int kelv_elf64_core_file_failing_signal(kelv *abfd) { return kelv_elf32_core_file_failing_signal(abfd); }
int kelv_elf_core_file_pid(kelv *abfd) {
  return elf_tdata(abfd) != nullptr ? elf_tdata(abfd)->core_pid : 0;
}

bool kelv_elf32_core_file_matches_executable_p(kelv *core_kelv, kelv *exec_kelv) {
  return core_file_matches_executable_p(core_kelv, exec_kelv);
}
bool kelv_elf64_core_file_matches_executable_p(kelv *core_kelv, kelv *exec_kelv) {
  return core_file_matches_executable_p(core_kelv, exec_kelv);
}
