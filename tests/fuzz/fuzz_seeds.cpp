// Writes the hand-made debugging-information programs of the line tests
// (stabs, DWARF 1, DWARF 2 and .mdebug in both byte orders, .mdebug also
// with the 64-bit records) into a directory, as seeds for the fuzz target:
// no tool here writes these sections, so without them the fuzzer would
// rarely reach their readers.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
