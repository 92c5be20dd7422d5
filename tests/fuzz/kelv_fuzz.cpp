// Fuzz target: the road a program file takes through the object-file
// library: open by name, recognise by the target list, read every section
// with contents; for ELF files also the raw symbols and their names.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "elf-kelv.h"

namespace {

void quiet_handler(const char *, ...) {}

void read_elf_symbols(kelv *abfd) {
  elf_obj_tdata *tdata = elf_tdata(abfd);
  if (tdata == nullptr || tdata->symtab_section == 0) return;
  std::size_t count = tdata->symtab_hdr.sh_size / get_elf_backend_data(abfd)->s->sizeof_sym;
  if (count > 4096) count = 4096;
  sym_sec_cache cache{};
  for (std::size_t i = 0; i < count; i++) {
    Elf_Internal_Sym isym;
    if (kelv_elf_get_elf_syms(abfd, &tdata->symtab_hdr, 1, i, &isym, nullptr, nullptr) == nullptr)
      return;
    const char *name = kelv_elf_local_sym_name(abfd, &isym);
    if (name != nullptr) {
      volatile std::size_t len = std::char_traits<char>::length(name);
      (void)len;
    }
    kelv_section_from_r_symndx(abfd, &cache, &kelv_abs_section, i);
  }
}

int input_fd = -1;
std::string input_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  kelv_set_error_handler(quiet_handler);
  input_fd = memfd_create("kelv_fuzz_input", 0);
  if (input_fd < 0) return 1;
  input_path = "/proc/self/fd/" + std::to_string(input_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (ftruncate(input_fd, 0) != 0 ||
      pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  kelv *abfd = kelv_openr(input_path.c_str(), nullptr);
  if (abfd == nullptr) return 0;
  if (kelv_check_format(abfd, kelv_object)) {
    std::vector<uint8_t> buf;
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      volatile std::size_t name_len = std::char_traits<char>::length(s->name);
      (void)name_len;
      if ((s->flags & KELV_SEC_HAS_CONTENTS) == 0 || s->_raw_size > (1u << 20)) continue;
      buf.resize(s->_raw_size);
      kelv_get_section_contents(abfd, s, buf.data(), 0, s->_raw_size);
    }
    if (abfd->xvec->flavour == kelv_target_elf_flavour) read_elf_symbols(abfd);
  }
  kelv_close(abfd);
  return 0;
}
