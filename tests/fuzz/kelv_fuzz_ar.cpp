// Fuzz target: the archive writer, as kelv-ar drives it, with one mutated
// member among good objects of each byte order: in the GNU and the BSD
// layout, each archive read back.
#include <cstdint>
#include <vector>

#include "archive-write.h"
#include "fuzz-files.h"

namespace {

fuzz::memory_file input, output;

// Good members, built by the fuzz build (FUZZ_PARTNER_DIR).
constexpr const char *partner_names[] = {"fuzz_partner_el.o", "fuzz_partner_eb.o"};
std::vector<std::string> partners;

void write_archive(bool bsd) {
  std::vector<kelv *> members;
  const kelv_target *target = nullptr;
  bool opened = true;
  std::vector<std::string> names{input.path};
  names.insert(names.end(), partners.begin(), partners.end());
  for (const std::string &name : names) {
    kelv *m = kelv_ar_open_member(name.c_str(), &target);
    if (m == nullptr) {
      opened = false;
      break;
    }
    members.push_back(m);
  }
  if (opened && kelv_ar_write(output.path.c_str(), members, target != nullptr ? target->name : nullptr, bsd))
    fuzz::read_back(output, kelv_archive);
  for (kelv *m : members) kelv_close(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  for (const char *name : partner_names) partners.push_back(std::string(FUZZ_PARTNER_DIR "/") + name);
  return fuzz::initialize(input, output);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!input.write(data, size)) return 0;
  write_archive(false);
  write_archive(true);
  return 0;
}
