// Fuzz target: the road a program file takes through the object-file
// library: open by name, recognise by the target list, read every section
// with contents; for ELF files also the raw symbols and their names; then
// the canonical symbols, relocations and relocated contents, the nearest
// lines of code sections, the members and map of archives, and the facts
// and sections of core files. An object is then copied through the
// writing side into a file of its own target, as kelv-copy does, and the
// copy read back; an archive is written anew from its members through the
// archive writer, and read back.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "copy-object.h"
#include "elf/elf-kelv.h"
#include "kelv-syms.h"

namespace {

void quiet_handler(const char *, ...) {}

void read_sections(kelv *abfd) {
  std::vector<uint8_t> buf;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    volatile std::size_t name_len = std::char_traits<char>::length(s->name);
    (void)name_len;
    if ((s->flags & KELV_SEC_HAS_CONTENTS) == 0 || s->_raw_size > (1u << 20)) continue;
    buf.resize(s->_raw_size);
    kelv_get_section_contents(abfd, s, buf.data(), 0, s->_raw_size);
  }
}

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

int input_fd = -1;
std::string input_path;
int output_fd = -1;
std::string output_path;

// The written file, recognised again and read as the input was: its
// sections, symbols, relocations and lines. A written file far larger than
// its input is legal (an alignment of 2^31 places a section at 2 GB), but
// reading its tables back only spends time, so such a file is left unread.
void read_back(kelv_format format) {
  struct stat st {};
  if (fstat(output_fd, &st) != 0 || st.st_size > (64 << 20)) return;
  kelv *abfd = kelv_openr(output_path.c_str(), nullptr);
  if (abfd == nullptr) return;
  if (kelv_check_format(abfd, format)) {
    if (format == kelv_archive) {
      std::vector<kelv *> members;
      for (kelv *m = kelv_openr_next_archived_file(abfd, nullptr); m != nullptr && members.size() < 16;
           m = kelv_openr_next_archived_file(abfd, m)) {
        members.push_back(m);
        if (kelv_check_format(m, kelv_object)) read_sections(m);
      }
      for (kelv *m : members) kelv_close(m);
    } else {
      read_sections(abfd);
      read_canonical(abfd);
    }
  }
  kelv_close(abfd);
}

// Contents copied and written stay small, as in the reads above.
bool small_enough(kelv *abfd) {
  kelv_size_type total = 0;
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0) {
      if (s->_raw_size > (1u << 20)) return false;
      total += s->_raw_size;
    }
  return total <= (4u << 20);
}

// The copy starts from a descriptor of its own, as kelv-copy's does: the
// relocations read above point into a symbol vector that is gone.
void copy_object(const kelv_target *target) {
  kelv *ibfd = kelv_openr(input_path.c_str(), target->name);
  if (ibfd == nullptr) return;
  if (kelv_check_format(ibfd, kelv_object) && small_enough(ibfd)) {
    kelv *obfd = kelv_openw(output_path.c_str(), target->name);
    if (obfd != nullptr && kelv_copy_object(ibfd, obfd, "in", "out") == nullptr)
      read_back(kelv_object);
  }
  kelv_close(ibfd);
}

// The archive written anew from its members (already opened by the walk),
// with a symbol map, in the vector of the first object member.
void rewrite_archive(const std::vector<kelv *> &members) {
  if (members.empty()) return;
  const kelv_target *target = nullptr;
  for (kelv *m : members) {
    if (!small_enough(m)) return;
    if (target == nullptr && m->format == kelv_object) target = m->xvec;
  }
  kelv *arch = kelv_openw(output_path.c_str(), target != nullptr ? target->name : nullptr);
  if (arch == nullptr) return;
  if (!kelv_set_format(arch, kelv_archive)) {
    kelv_close_all_done(arch);
    return;
  }
  arch->has_armap = true;
  for (std::size_t i = 0; i < members.size(); i++)
    members[i]->next = i + 1 < members.size() ? members[i + 1] : nullptr;
  kelv_set_archive_head(arch, members.front());
  bool ok = kelv_close(arch);
  for (kelv *m : members) m->next = nullptr;
  if (ok)
    read_back(kelv_archive);
  else
    kelv_close_all_done(arch);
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
  rewrite_archive(members);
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  kelv_set_error_handler(quiet_handler);
  input_fd = memfd_create("kelv_fuzz_input", 0);
  if (input_fd < 0) return 1;
  input_path = "/proc/self/fd/" + std::to_string(input_fd);
  output_fd = memfd_create("kelv_fuzz_output", 0);
  if (output_fd < 0) return 1;
  output_path = "/proc/self/fd/" + std::to_string(output_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (ftruncate(input_fd, 0) != 0 ||
      pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  kelv *abfd = kelv_openr(input_path.c_str(), nullptr);
  if (abfd == nullptr) return 0;
  if (kelv_check_format(abfd, kelv_object)) {
    read_sections(abfd);
    if (abfd->xvec->flavour == kelv_target_elf_flavour) read_elf_symbols(abfd);
    read_canonical(abfd);
    const kelv_target *target = abfd->xvec;
    kelv_close(abfd);
    copy_object(target);
    return 0;
  } else if (kelv_check_format(abfd, kelv_archive)) {
    read_archive(abfd);
  } else if (kelv_check_format(abfd, kelv_core)) {
    read_core(abfd);
  }
  kelv_close(abfd);
  return 0;
}
