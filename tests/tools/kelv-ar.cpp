// kelv-ar: writes an archive anew from the given members, in order, with a
// symbol map, through the library's archive writer. The archive takes the
// vector of its first object member. --format=bsd writes a "__.SYMDEF" map
// and an "ARFILENAMES/" name table instead of the "/" map and "//" table.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelv-syms.h"
#include "core/libkelv.h"

namespace {

int usage() {
  std::fprintf(stderr, "Usage: kelv-ar [--format=gnu|bsd] ARCHIVE MEMBER...\n");
  return 2;
}

int fail(const char *what) {
  std::fprintf(stderr, "kelv-ar: %s: %s\n", what, kelv_errmsg(kelv_get_error()));
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  bool bsd = false;
  int arg = 1;
  if (arg < argc && std::strncmp(argv[arg], "--format=", 9) == 0) {
    const char *f = argv[arg] + 9;
    if (std::strcmp(f, "bsd") == 0)
      bsd = true;
    else if (std::strcmp(f, "gnu") != 0)
      return usage();
    arg++;
  }
  if (argc - arg < 2) return usage();
  const char *archive = argv[arg++];
  kelv_set_error_program_name("kelv-ar");

  std::vector<kelv *> members;
  const kelv_target *target = nullptr;
  for (; arg < argc; arg++) {
    kelv *m = kelv_openr(argv[arg], nullptr);
    if (m == nullptr) return fail(argv[arg]);
    if (target == nullptr && kelv_check_format(m, kelv_object)) target = m->xvec;
    members.push_back(m);
  }

  kelv *arch = kelv_openw(archive, target != nullptr ? target->name : nullptr);
  if (arch == nullptr) return fail(archive);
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
  for (kelv *m : members) kelv_close(m);
  return 0;
}
