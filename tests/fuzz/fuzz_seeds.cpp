// Writes the hand-made debugging-information programs of the line tests
// (stabs, DWARF 1, DWARF 2 and .mdebug in both byte orders, .mdebug also
// with the 64-bit records) into a directory, as seeds for the fuzz target:
// no tool here writes these sections, so without them the fuzzer would
// rarely reach their readers. Core files of the three MIPS ABIs in both
// byte orders go with them, for the core check and the note readers.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core_builder.h"
#include "debug_fixtures.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  struct seed {
    const char *name;
    std::function<ElfBuilder(bool)> make;
  };
  const seed seeds[] = {
      {"stabs", stabs_fixture},
      {"dwarf1", dwarf1_fixture},
      {"dwarf2", dwarf2_fixture},
      {"mdebug", [](bool big) { return mdebug_fixture(big); }},
      {"mdebug64", [](bool big) { return mdebug_fixture(big, true); }},
  };
  auto write = [](const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    return static_cast<bool>(out);
  };
  const std::pair<const char *, Abi> abis[] = {{"o32", Abi::o32}, {"n32", Abi::n32}, {"n64", Abi::n64}};
  for (const auto &[name, abi] : abis) {
    for (bool big : {false, true}) {
      std::vector<uint8_t> bytes = linux_core(abi, big, 11, 100, "prog", "prog -x ", 2).build();
      if (!write(std::string(argv[1]) + "/core_" + name + (big ? "_eb" : "_el"), bytes)) return 1;
    }
  }
  for (const seed &s : seeds) {
    for (bool big : {false, true}) {
      std::vector<uint8_t> bytes = s.make(big).build();
      std::string path = std::string(argv[1]) + "/" + s.name + (big ? "_eb" : "_el");
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char *>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
