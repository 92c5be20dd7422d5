// Fuzz target: the road a program file takes through the object-file
// library: open by name, recognise by the target list, read every section
// with contents; for ELF files also the raw symbols and their names; then
// the canonical symbols, relocations and relocated contents, the nearest
// lines of code sections, the members and map of archives, and the facts
// and sections of core files. An object is then copied through the
// writing side into a file of its own target, as kelv-copy does, and the
// copy read back; an archive is written anew from its members through the
// archive writer, and read back.
#include <cstdint>
#include <string>
#include <vector>

#include "archive-write.h"
#include "copy-object.h"
#include "elf/elf-kelv.h"
#include "fuzz-files.h"

namespace {

fuzz::memory_file input, output;
kelv_size_type input_size = 0;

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
    fuzz::touch(kelv_elf_local_sym_name(abfd, &isym));
    kelv_section_from_r_symndx(abfd, &cache, &kelv_abs_section, i);
  }
}

// Contents copied and written come from the file: no section can hold
// more than it.
bool within_file(kelv *abfd) {
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0 && !fuzz::within(s, input_size)) return false;
  return true;
}

// The copy starts from a descriptor of its own, as kelv-copy's does: the
// relocations read above point into a symbol vector that is gone.
void copy_object(const kelv_target *target) {
  kelv *ibfd = kelv_openr(input.path.c_str(), target->name);
  if (ibfd == nullptr) return;
  if (kelv_check_format(ibfd, kelv_object) && within_file(ibfd)) {
    kelv *obfd = kelv_openw(output.path.c_str(), target->name);
    if (obfd != nullptr && kelv_copy_object(ibfd, obfd, "in", "out") == nullptr)
      fuzz::read_back(output, kelv_object);
  }
  kelv_close(ibfd);
}

// The archive written anew from its members (already opened by the walk),
// with a symbol map, in the vector of the first object member.
void rewrite_archive(const std::vector<kelv *> &members) {
  if (members.empty()) return;
  const kelv_target *target = nullptr;
  for (kelv *m : members) {
    if (!within_file(m)) return;
    if (target == nullptr && m->format == kelv_object) target = m->xvec;
  }
  if (kelv_ar_write(output.path.c_str(), members, target != nullptr ? target->name : nullptr, false))
    fuzz::read_back(output, kelv_archive);
}

// Members of an archive, each recognised and read as an object.
void read_archive(kelv *abfd) {
  std::vector<kelv *> members;
  for (kelv *m = kelv_openr_next_archived_file(abfd, nullptr); m != nullptr && members.size() < 16;
       m = kelv_openr_next_archived_file(abfd, m)) {
    members.push_back(m);
    if (kelv_check_format(m, kelv_object)) fuzz::read_canonical(m, input_size);
  }
  carsym *entry;
  for (symindex i = kelv_get_next_mapent(abfd, KELV_NO_MORE_SYMBOLS, &entry);
       i != KELV_NO_MORE_SYMBOLS && i < 64; i = kelv_get_next_mapent(abfd, i, &entry))
    fuzz::touch(entry->name);
  rewrite_archive(members);
  for (kelv *m : members) kelv_close(m);
}

// A core file: its facts and the contents of its sections (the notes'
// pseudo-sections point into the file too).
void read_core(kelv *abfd) {
  fuzz::touch(abfd->xvec->_core_file_failing_command(abfd));
  fuzz::read_sections(abfd, input_size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  return fuzz::initialize(input, output);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!input.write(data, size)) return 0;
  input_size = size;
  kelv *abfd = kelv_openr(input.path.c_str(), nullptr);
  if (abfd == nullptr) return 0;
  if (kelv_check_format(abfd, kelv_object)) {
    fuzz::read_sections(abfd, input_size);
    if (abfd->xvec->flavour == kelv_target_elf_flavour) read_elf_symbols(abfd);
    fuzz::read_canonical(abfd, input_size);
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
