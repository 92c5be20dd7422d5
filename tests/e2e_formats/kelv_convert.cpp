// Copies the loadable sections, start address and global symbols of a
// program file into a new file of the named format, through the library.
//   kelv_convert TARGET IN OUT
#include "kelv-syms.h"
#include "kelv.h"

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: kelv_convert TARGET IN OUT\n");
    return 2;
  }
  kelv *in = kelv_openr(argv[2], nullptr);
  if (in == nullptr || !kelv_check_format(in, kelv_object)) {
    kelv_perror(argv[2]);
    return 1;
  }
  // 32-bit MIPS files sign-extend their addresses; the images take the
  // 32-bit address.
  kelv_vma mask = kelv_get_arch_size(in) == 32 ? 0xffffffffu : ~kelv_vma{0};
  kelv *out = kelv_openw(argv[3], argv[1]);
  if (out == nullptr || !kelv_set_format(out, kelv_object) ||
      !kelv_set_start_address(out, in->start_address & mask)) {
    kelv_perror(argv[3]);
    return 1;
  }
  std::vector<asection *> copied;
  for (asection *s = in->sections; s != nullptr; s = s->next) {
    constexpr flagword loadable = KELV_SEC_LOAD | KELV_SEC_ALLOC | KELV_SEC_HAS_CONTENTS;
    if ((s->flags & loadable) != loadable || s->_raw_size == 0) continue;
    asection *o = kelv_make_section(out, s->name);
    if (o == nullptr || !kelv_set_section_flags(out, o, s->flags) ||
        !kelv_set_section_size(out, o, s->_raw_size)) {
      kelv_perror(s->name);
      return 1;
    }
    o->vma = s->vma & mask;
    o->lma = s->lma & mask;
    s->output_section = o;
    s->output_offset = 0;
    copied.push_back(s);
  }

  // Global symbols of the copied sections, for the formats that keep them.
  std::vector<asymbol *> syms;
  long bound = kelv_get_symtab_upper_bound(in);
  if (bound > 0) {
    std::vector<asymbol *> all(static_cast<size_t>(bound) / sizeof(asymbol *));
    long n = kelv_canonicalize_symtab(in, all.data());
    for (long i = 0; i < n; ++i) {
      asymbol *sym = all[static_cast<size_t>(i)];
      if ((sym->flags & KELV_SYM_GLOBAL) != 0 && sym->section->output_section != nullptr &&
          sym->section->owner == in)
        syms.push_back(sym);
    }
  }
  syms.push_back(nullptr);
  if (!kelv_set_symtab(out, syms.data(), static_cast<unsigned int>(syms.size() - 1))) {
    kelv_perror("symbols");
    return 1;
  }

  for (asection *s : copied) {
    std::vector<unsigned char> buf(s->_raw_size);
    if (!kelv_get_section_contents(in, s, buf.data(), 0, buf.size()) ||
        !kelv_set_section_contents(out, s->output_section, buf.data(), 0, buf.size())) {
      kelv_perror(s->name);
      return 1;
    }
  }
  if (!kelv_close(out)) {
    kelv_perror(argv[3]);
    return 1;
  }
  kelv_close(in);
  return 0;
}
