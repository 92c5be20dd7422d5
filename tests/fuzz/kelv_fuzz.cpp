// Fuzz target: the road a program file takes through the object-file
// library: open by name, recognise by the target list, read every section
// with contents; for ELF files also the raw symbols and their names; then
// the canonical symbols, relocations and relocated contents, the nearest
// lines of code sections, the members and map of archives, and the facts
// and sections of core files.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "elf/elf-kelv.h"
#include "kelv-syms.h"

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

// Nearest lines of a few offsets in every code section: the DWARF 1,
// DWARF 2, stabs and .mdebug readers and the symbol fallback.
void read_lines(kelv *abfd, asymbol **syms) {
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_CODE) == 0) continue;
    kelv_size_type step = s->_raw_size / 16 + 4;
    // The step is checked against the room left, so a size near the top of
    // the address range cannot wrap the offset round into an endless walk.
    for (kelv_vma off = 0;; off += step) {
      const char *file = nullptr, *func = nullptr;
      unsigned line = 0;
      if (kelv_find_nearest_line(abfd, s, syms, off, &file, &func, &line)) {
        volatile std::size_t len = (file != nullptr ? std::char_traits<char>::length(file) : 0) +
                                   (func != nullptr ? std::char_traits<char>::length(func) : 0);
        (void)len;
      }
      if (s->_raw_size - off < step) break;
    }
  }
}

// Canonical symbols, every section's relocations and relocated contents.
void read_canonical(kelv *abfd) {
  long bound = kelv_get_symtab_upper_bound(abfd);
  if (bound < 0 || bound > (1L << 24)) return;
  std::vector<asymbol *> syms(static_cast<std::size_t>(bound) / sizeof(asymbol *) + 1);
  long count = kelv_canonicalize_symtab(abfd, syms.data());
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    long rbound = kelv_get_reloc_upper_bound(abfd, s);
    if (rbound < 0 || rbound > (1L << 24)) continue;
    std::vector<arelent *> rels(static_cast<std::size_t>(rbound) / sizeof(arelent *) + 1);
    long n = kelv_canonicalize_reloc(abfd, s, rels.data(), count >= 0 ? syms.data() : nullptr);
    for (long i = 0; i < n; i++) {
      volatile const char *name = (*rels[i]->sym_ptr_ptr)->name;
      (void)name;
    }
    if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0 && s->_raw_size <= (1u << 20)) {
      kelv_byte *c = kelv_simple_get_relocated_section_contents(abfd, s, nullptr,
                                                                count >= 0 ? syms.data() : nullptr);
      free(c);
    }
  }
  read_lines(abfd, count >= 0 ? syms.data() : nullptr);
}

// Members of an archive, each recognised and read as an object.
void read_archive(kelv *abfd) {
  std::vector<kelv *> members;
  for (kelv *m = kelv_openr_next_archived_file(abfd, nullptr); m != nullptr && members.size() < 16;
       m = kelv_openr_next_archived_file(abfd, m)) {
    members.push_back(m);
    if (kelv_check_format(m, kelv_object)) read_canonical(m);
  }
  carsym *entry;
  for (symindex i = kelv_get_next_mapent(abfd, KELV_NO_MORE_SYMBOLS, &entry);
       i != KELV_NO_MORE_SYMBOLS && i < 64; i = kelv_get_next_mapent(abfd, i, &entry)) {
    volatile const char *name = entry->name;
    (void)name;
  }
  for (kelv *m : members) kelv_close(m);
}

// A core file: its facts and the contents of its sections (the notes'
// pseudo-sections point into the file too).
void read_core(kelv *abfd) {
  const char *command = abfd->xvec->_core_file_failing_command(abfd);
  volatile std::size_t len = command != nullptr ? std::char_traits<char>::length(command) : 0;
  (void)len;
  std::vector<uint8_t> buf;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_HAS_CONTENTS) == 0 || s->_raw_size > (1u << 20)) continue;
    buf.resize(s->_raw_size);
    kelv_get_section_contents(abfd, s, buf.data(), 0, s->_raw_size);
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
    read_canonical(abfd);
  } else if (kelv_check_format(abfd, kelv_archive)) {
    read_archive(abfd);
  } else if (kelv_check_format(abfd, kelv_core)) {
    read_core(abfd);
  }
  kelv_close(abfd);
  return 0;
}
