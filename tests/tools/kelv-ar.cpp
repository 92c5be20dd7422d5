// kelv-ar: writes an archive anew from the given members, in order, with a
// symbol map, through the library's archive writer. The archive takes the
// named target (--target), else the vector of its first member that is a
// MIPS object, else the default. --format=bsd writes a "__.SYMDEF" map and
// an "ARFILENAMES/" name table instead of the "/" map and "//" table. A
// failure names the member at fault when one is, and leaves no archive.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelv-syms.h"
#include "core/libkelv.h"

namespace {

// The usage on stderr with status 2, or for --help on stdout with 0.
int usage(bool help = false) {
  std::fputs("Usage: kelv-ar [--format=gnu|bsd] [--target=NAME] ARCHIVE MEMBER...\n",
             help ? stdout : stderr);
  return help ? 0 : 2;
}

int fail(const char *what) {
  std::fprintf(stderr, "kelv-ar: %s: %s\n", what, kelv_errmsg(kelv_get_error()));
  return 1;
}

// The archive while it is being written: removed at exit unless it was
// finished, also when the library's abort path exits from inside it.
const char *pending_archive = nullptr;

// The symbols of an object member, read as the map writer will read them:
// a member whose table cannot be read is the one to blame.
bool symbols_readable(kelv *m) {
  if ((m->flags & KELV_HAS_SYMS) == 0) return true;
  long storage = kelv_get_symtab_upper_bound(m);
  if (storage < 0) return false;
  std::vector<asymbol *> syms(static_cast<size_t>(storage) / sizeof(asymbol *) + 1);
  return storage == 0 || kelv_canonicalize_symtab(m, syms.data()) >= 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool bsd = false;
  const char *target_name = nullptr;
  int arg = 1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(true);
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; arg++) {
    const char *a = argv[arg];
    if (std::strcmp(a, "--format=bsd") == 0)
      bsd = true;
    else if (std::strncmp(a, "--target=", 9) == 0 && a[9] != '\0')
      target_name = a + 9;
    else if (std::strcmp(a, "--format=gnu") != 0)
      return usage();
  }
  if (argc - arg < 2) return usage();
  const char *archive = argv[arg++];
  kelv_set_error_program_name("kelv-ar");

  std::vector<kelv *> members;
  const kelv_target *target = nullptr;
  for (; arg < argc; arg++) {
    kelv *m = kelv_openr(argv[arg], nullptr);
    if (m == nullptr) return fail(argv[arg]);
    if (kelv_check_format(m, kelv_object)) {
      if (!symbols_readable(m)) return fail(argv[arg]);
      if (target == nullptr && kelv_get_arch(m) == kelv_arch_mips) target = m->xvec;
    }
    members.push_back(m);
  }

  unlink(archive);
  kelv *arch = kelv_openw(archive, target_name != nullptr ? target_name
                                   : target != nullptr    ? target->name
                                                          : nullptr);
  if (arch == nullptr) return fail(archive);
  pending_archive = archive;
  std::atexit([] {
    if (pending_archive != nullptr) unlink(pending_archive);
  });
  static kelv_target bsd_vector;
  if (bsd) {
    bsd_vector = *arch->xvec;
    bsd_vector._kelv_construct_extended_name_table = _kelv_archive_bsd_construct_extended_name_table;
    bsd_vector.write_armap = bsd_write_armap;
    bsd_vector._kelv_update_armap_timestamp = _kelv_archive_bsd_update_armap_timestamp;
    arch->xvec = &bsd_vector;
  }
  if (!kelv_set_format(arch, kelv_archive)) return fail(archive);
  arch->has_armap = true;
  for (size_t i = 0; i + 1 < members.size(); i++) members[i]->next = members[i + 1];
  kelv_set_archive_head(arch, members.front());
  if (!kelv_close(arch)) return fail(archive);
  pending_archive = nullptr;
  for (kelv *m : members) kelv_close(m);
  return 0;
}
