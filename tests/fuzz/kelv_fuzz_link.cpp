// Fuzz target: a link, as kelv-link makes it, of one mutated input (an
// object, shared object or archive) with a good object of its vector:
// static (with and without garbage collection), -shared and -r, each
// output read back.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz-files.h"
#include "kelv-link.h"

namespace {

fuzz::memory_file input, output;

// Good objects in every ABI and byte order, built by the fuzz build
// (FUZZ_PARTNER_DIR); the one of the mutated input's vector joins its link.
constexpr const char *partner_names[] = {"fuzz_partner_el.o",    "fuzz_partner_eb.o",
                                         "fuzz_partner_n32.o",   "fuzz_partner_n32eb.o",
                                         "fuzz_partner_64.o",    "fuzz_partner_64eb.o"};
struct partner {
  std::string path;
  const kelv_target *vector;
  int arch_size;
};
std::vector<partner> partners;

// What picks the partner: the vector of the input, or of an archive's
// first object member.
struct kind {
  const kelv_target *vector = nullptr;
  int arch_size = 32;
  bool archive = false;
};

kind input_kind() {
  kind k;
  kelv *abfd = kelv_openr(input.path.c_str(), nullptr);
  if (abfd == nullptr) return k;
  if (kelv_check_format(abfd, kelv_object)) {
    k.vector = abfd->xvec;
    k.arch_size = kelv_get_arch_size(abfd);
  } else if (kelv_check_format(abfd, kelv_archive)) {
    k.archive = true;
    kelv *m = kelv_openr_next_archived_file(abfd, nullptr);
    if (m != nullptr && kelv_check_format(m, kelv_object)) {
      k.vector = m->xvec;
      k.arch_size = kelv_get_arch_size(m);
    }
    if (m != nullptr) kelv_close(m);
  }
  kelv_close(abfd);
  return k;
}

// The partner of the same vector, else of the same byte order and size,
// else the first.
const partner &partner_for(const kind &k) {
  if (k.vector != nullptr) {
    for (const partner &p : partners)
      if (p.vector == k.vector) return p;
    for (const partner &p : partners)
      if (p.vector->byteorder == k.vector->byteorder && p.arch_size == k.arch_size) return p;
  }
  return partners.front();
}

void link(std::vector<const char *> options, const char *first, const char *second) {
  std::vector<const char *> args{"kelv-link", "-o", output.path.c_str()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(first);
  args.push_back(second);
  args.push_back(nullptr);
  int status = kelv_link_main(static_cast<int>(args.size() - 1), const_cast<char **>(args.data()));
  if (status == 0) fuzz::read_back(output, kelv_object);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (fuzz::initialize(input, output) != 0) return 1;
  for (const char *name : partner_names) {
    std::string path = std::string(FUZZ_PARTNER_DIR "/") + name;
    kelv *abfd = kelv_openr(path.c_str(), nullptr);
    if (abfd == nullptr || !kelv_check_format(abfd, kelv_object)) return 1;
    partners.push_back({path, abfd->xvec, kelv_get_arch_size(abfd)});
    kelv_close(abfd);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!input.write(data, size)) return 0;
  const kind k = input_kind();
  const char *good = partner_for(k).path.c_str();
  const char *mutated = input.path.c_str();
  // An archive is searched where it stands: after the object that needs
  // its members (-u main asks for the one that defines main).
  const char *first = k.archive ? good : mutated;
  const char *second = k.archive ? mutated : good;
  auto with_pull = [&](std::vector<const char *> options) {
    if (k.archive) options.insert(options.end(), {"-u", "main"});
    return options;
  };
  link(with_pull({}), first, second);
  link(with_pull({"--gc-sections", "--eh-frame-hdr", "--emit-relocs"}), first, second);
  link(with_pull({"-shared"}), first, second);
  link(with_pull({"-r"}), first, second);
  return 0;
}
