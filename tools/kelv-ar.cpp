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

#include "archive-write.h"
#include "output-file.h"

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
  // A member no reader takes is stored as it is: an archive may hold any
  // file, and what a reader found wrong with it is no fault of the archive.
  kelv_set_failed_recognition_messages(false);

  std::vector<kelv *> members;
  const kelv_target *target = nullptr;
  for (; arg < argc; arg++) {
    kelv *m = kelv_ar_open_member(argv[arg], &target);
    if (m == nullptr) return fail(argv[arg]);
    members.push_back(m);
  }

  remove_output(archive);
  pending_archive = archive;
  std::atexit([] {
    if (pending_archive != nullptr) remove_output(pending_archive);
  });
  if (!kelv_ar_write(archive, members,
                     target_name != nullptr ? target_name
                     : target != nullptr    ? target->name
                                            : nullptr,
                     bsd))
    return fail(archive);
  pending_archive = nullptr;
  for (kelv *m : members) kelv_close(m);
  return 0;
}
