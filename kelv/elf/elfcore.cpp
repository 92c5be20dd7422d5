// ELF core files: recognition of a core file of the vector's class, byte
// order and machine (its sections come from the program headers, its notes
// fill the core facts), and the core-file slots of every ELF vector.
#include <cstring>

#include "elf/elf-recognise.h"

namespace {

// The two classes differ here only in record sizes and the header swaps.
struct CoreClass {
  elf_ident_rules ident;
  std::size_t sizeof_phdr;
  void (*swap_phdr_in)(kelv *, const unsigned char *, Elf_Internal_Phdr *);
};

constexpr CoreClass core32 = {{ELFCLASS32, 52, kelv_core, _kelv_elf32_swap_ehdr_in}, 32,
                              kelv_elf32_swap_phdr_in};
constexpr CoreClass core64 = {{ELFCLASS64, 64, kelv_core, _kelv_elf64_swap_ehdr_in}, 56,
                              kelv_elf64_swap_phdr_in};

// A core file's header: program headers of the class, no other type.
bool check_core_header(const Elf_Internal_Ehdr &eh, const CoreClass &c) {
  if (eh.e_phoff == 0 || eh.e_type != ET_CORE || eh.e_phentsize != c.sizeof_phdr)
    return _kelv_elf_wrong_format();
  return true;
}

// A section for every program header.
bool make_segment_sections(kelv *abfd, const Elf_Internal_Ehdr &eh) {
  for (kelv_size_type i = 0; i < eh.e_phnum; i++) {
    if (!kelv_section_from_phdr(abfd, &elf_tdata(abfd)->phdr[i], static_cast<int>(i))) return false;
  }
  return true;
}

const kelv_target *core_file_p(kelv *abfd, const CoreClass &c) {
  const elf_backend_data *ebd = get_elf_backend_data(abfd);
  elf_recognition attempt(abfd);
  if (!attempt.start(c.ident)) return nullptr;
  const Elf_Internal_Ehdr &eh = *elf_elfheader(abfd);
  if (!_kelv_elf_check_machine(ebd, eh.e_machine)) return nullptr;
  if (!check_core_header(eh, c)) return nullptr;
  // The table must be in the file before it is sized from the header.
  if (!_kelv_elf_read_phdrs(abfd, eh, c.sizeof_phdr, c.swap_phdr_in, &elf_tdata(abfd)->phdr))
    return nullptr;
  if (!_kelv_elf_set_arch(abfd, ebd)) return nullptr;
  if (!make_segment_sections(abfd, eh)) return nullptr;
  kelv_set_start_address(abfd, eh.e_entry);
  if (!_kelv_elf_check_backend(abfd, ebd)) return nullptr;
  return attempt.accept();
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
