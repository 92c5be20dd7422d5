// kelv-dump --core FILE: the failing command, signal and process id of a
// core file as the library reads them, then each section's name and size
// in section order.
#include <cstdio>
#include <cstring>

#include "elf/elf-kelv.h"

namespace {

int fail(const char *file) {
  std::fprintf(stderr, "kelv-dump: %s: %s\n", file, kelv_errmsg(kelv_get_error()));
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  constexpr const char usage[] = "usage: kelv-dump --core FILE\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "--core") != 0) {
    std::fputs(usage, stderr);
    return 2;
  }
  const char *file = argv[2];
  kelv *abfd = kelv_openr(file, nullptr);
  if (abfd == nullptr) return fail(file);
  if (!kelv_check_format(abfd, kelv_core)) {
    int rc = fail(file);
    kelv_close(abfd);
    return rc;
  }
  const char *command = abfd->xvec->_core_file_failing_command(abfd);
  std::printf("command: %s\n", command != nullptr ? command : "");
  std::printf("signal: %d\n", abfd->xvec->_core_file_failing_signal(abfd));
  std::printf("pid: %d\n", abfd->xvec->flavour == kelv_target_elf_flavour ? kelv_elf_core_file_pid(abfd) : 0);
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    std::printf("%s 0x%llx\n", s->name, static_cast<unsigned long long>(s->_raw_size));
  kelv_close(abfd);
  return 0;
}
