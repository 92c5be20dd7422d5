// Fuzz target: an object copied, as kelv-copy copies it, into each output
// format the library writes (ELF of its own vector, ECOFF, S-records with
// and without symbols, Intel hex, Tektronix hex, binary), and each copy
// read back. Section sizes are left for the copy to check against the
// file, as kelv-copy's must.
#include <cstdint>
#include <string>

#include "elf-to-ecoff.h"
#include "fuzz-files.h"

namespace {

fuzz::memory_file input, output;

// The output vectors besides the input's own; ECOFF in the input's byte
// order.
constexpr const char *image_targets[] = {"srec", "symbolsrec", "ihex", "tekhex", "binary"};

void copy_to(const char *target) {
  kelv *ibfd = kelv_openr(input.path.c_str(), nullptr);
  if (ibfd == nullptr) return;
  if (kelv_check_format(ibfd, kelv_object)) {
    kelv *obfd = kelv_openw(output.path.c_str(), target != nullptr ? target : ibfd->xvec->name);
    if (obfd != nullptr && kelv_copy_file(ibfd, obfd, "in", "out") == nullptr)
      fuzz::read_back(output, kelv_object);
  }
  kelv_close(ibfd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  return fuzz::initialize(input, output);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!input.write(data, size)) return 0;
  kelv *abfd = kelv_openr(input.path.c_str(), nullptr);
  if (abfd == nullptr) return 0;
  bool object = kelv_check_format(abfd, kelv_object);
  bool big = object && abfd->xvec->byteorder == KELV_ENDIAN_BIG;
  kelv_close(abfd);
  if (!object) return 0;
  // Each copy opens the input anew, as each run of kelv-copy does.
  copy_to(nullptr);
  copy_to(big ? "ecoff-bigmips" : "ecoff-littlemips");
  for (const char *target : image_targets) copy_to(target);
  return 0;
}
