// Writes the hand-made debugging-information programs of the line tests
// (stabs, DWARF 1, DWARF 2 and .mdebug in both byte orders, .mdebug also
// with the 64-bit records) into a directory, as seeds for the fuzz target:
// no tool here writes these sections, so without them the fuzzer would
// rarely reach their readers. Core files of the three MIPS ABIs in both
// byte orders go with them, for the core check and the note readers, and
// an archive of two of the programs (one with a long name) for the archive
// reader and writer.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/core_builder.h"
#include "common/debug_fixtures.h"

namespace {

// A member header: name, date, uid, gid, mode, size, then the end marker.
void ar_header(std::vector<uint8_t> &out, const char *name, std::size_t size) {
  char h[61];
  std::snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name, "0", "0", "0", "644", size);
  out.insert(out.end(), h, h + 60);
}

void ar_member(std::vector<uint8_t> &out, const char *name, const std::vector<uint8_t> &bytes) {
  ar_header(out, name, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  if (out.size() % 2 != 0) out.push_back('\n');
}

std::vector<uint8_t> archive(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  const char magic[] = "!<arch>\n";
  std::vector<uint8_t> out(magic, magic + 8);
  const char names[] = "a-member-with-a-long-name.o/\n";
  ar_member(out, "//", std::vector<uint8_t>(names, names + std::strlen(names)));
  ar_member(out, "a.o/", a);
  ar_member(out, "/0", b);
  return out;
}

}  // namespace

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
  if (!write(std::string(argv[1]) + "/archive_el",
             archive(stabs_fixture(false).build(), dwarf2_fixture(false).build())))
    return 1;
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
