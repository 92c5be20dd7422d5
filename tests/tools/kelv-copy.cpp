// Copies an object file through the library, as an object copier does:
// architecture, file flags, start address, every section with its
// contents, all symbols, the relocations of relocatable input and the
// format-private data.
//   kelv-copy [-I TARGET] [-O TARGET] IN OUT
#include <cstdio>
#include <cstring>

#include "copy-object.h"
#include "elf-to-ecoff.h"
#include "kelv.h"

namespace {

const char *program = "kelv-copy";

int fail(const char *name) {
  std::fprintf(stderr, "%s: %s: %s\n", program, name, kelv_errmsg(kelv_get_error()));
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: %s [-I TARGET] [-O TARGET] IN OUT\n", program);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *itarget = nullptr, *otarget = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc)
      itarget = argv[++i];
    else if (std::strcmp(argv[i], "-O") == 0 && i + 1 < argc)
      otarget = argv[++i];
    else
      return usage();
  }
  if (argc - i != 2) return usage();
  const char *in = argv[i], *out = argv[i + 1];
  kelv_set_error_program_name(program);

  kelv *ibfd = kelv_openr(in, itarget);
  if (ibfd == nullptr) return fail(in);
  if (!kelv_check_format(ibfd, kelv_object)) {
    int r = fail(in);
    kelv_close(ibfd);
    return r;
  }
  kelv *obfd = kelv_openw(out, otarget != nullptr ? otarget : ibfd->xvec->name);
  if (obfd == nullptr) {
    int r = fail(out);
    kelv_close(ibfd);
    return r;
  }
  // ELF to ECOFF renames sections and renumbers relocations.
  bool to_ecoff = ibfd->xvec->flavour == kelv_target_elf_flavour &&
                  obfd->xvec->flavour == kelv_target_ecoff_flavour;
  if (const char *failed = to_ecoff ? kelv_copy_elf_to_ecoff(ibfd, obfd, out)
                                    : kelv_copy_object(ibfd, obfd, in, out)) {
    int r = fail(failed);
    std::remove(out);
    kelv_close(ibfd);
    return r;
  }
  kelv_close(ibfd);
  return 0;
}
