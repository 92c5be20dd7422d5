// Copies an object file through the library, as an object copier does:
// architecture, file flags, start address, every section with its
// contents, all symbols, the relocations of relocatable input and the
// format-private data.
//   kelv-copy [-I TARGET] [-O TARGET] IN OUT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "copy-object.h"
#include "elf-to-ecoff.h"
#include "output-file.h"
#include "kelv.h"

namespace {

constexpr const char *program = "kelv-copy";

// The file at fault, what in it failed (when not the file as a whole) and
// the library's error.
int fail(const char *name, const std::string &what = {}) {
  std::fprintf(stderr, "%s: %s: %s%s%s\n", program, name, what.c_str(), what.empty() ? "" : ": ",
               kelv_errmsg(kelv_get_error()));
  return 1;
}

// The output while it is being written: removed at exit unless the copy
// finished, also when the library's abort path exits from inside it.
const char *pending_output = nullptr;

// The usage on stderr with status 2, or for --help on stdout with 0.
int usage(bool help = false) {
  std::fprintf(help ? stdout : stderr, "usage: %s [-I TARGET] [-O TARGET] IN OUT\n", program);
  return help ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *itarget = nullptr, *otarget = nullptr;
  int i = 1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(true);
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
  pending_output = out;
  std::atexit([] {
    if (pending_output != nullptr) remove_output(pending_output);
  });
  std::string what;
  if (const char *failed = kelv_copy_file(ibfd, obfd, in, out, &what)) {
    int r = fail(failed, what);
    kelv_close(ibfd);
    return r;
  }
  pending_output = nullptr;
  kelv_close(ibfd);
  return 0;
}
