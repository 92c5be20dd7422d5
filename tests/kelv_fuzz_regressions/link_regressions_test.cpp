// Damaged inputs linked by kelv-link: each row is a fault the tools showed
// on a mutated object, made again by a small damage to a fixture. The link
// ends with the library's error (or succeeds), never with a signal or an
// allocation of gigabytes sized by one header field: the tool runs with its
// memory bounded, so such an allocation fails the row.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "damage.h"

namespace {

using namespace regressions;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// The shell command with a 2 GiB bound on what one allocation (under the
// sanitizer) or the whole process may have.
std::string bounded(const std::string &command) {
  if (sanitized)
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=2048\" " +
           command;
  return "ulimit -v 2097152 && " + command;
}

struct Linked {
  int status;
  std::string messages;
};

Linked link(const std::vector<std::string> &args) {
  TempDir dir("link-regression");
  std::string cmd = std::string(KELV_LINK) + " -o '" + dir.path() + "/out' -Ttext 0x80020000";
  for (const std::string &a : args) cmd += " '" + a + "'";
  Linked r{};
  r.messages = run_command(bounded(cmd) + " 2>&1", "", &r.status);
  return r;
}

// The ar header of one member.
std::string ar_member(const std::string &name, const std::string &data) {
  char h[61];
  snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), "0", "0", "0", "644",
           data.size());
  std::string m = std::string(h, 60) + data;
  if (m.size() % 2 != 0) m += '\n';
  return m;
}

// An archive whose first member is an S-record image and whose second is
// the fixture object, with a map naming the fixture's `sum`.
std::string image_first_archive() {
  const std::string srec = "S0050000686929\nS1070010DEADBEEFB0\nS9030010EC\n";
  std::string object;
  for (uint8_t b : read_file(program_path("fixture_el_o.o"))) object += static_cast<char>(b);
  const std::string names("sum\0", 4);
  const std::size_t map_size = 4 + 4 + names.size();
  const std::size_t object_at = 8 + 60 + map_size + ar_member("prog.srec/", srec).size();
  std::string map(8, '\0');
  map[3] = 1;  // one symbol, big-endian
  for (int i = 0; i < 4; i++) map[4 + i] = static_cast<char>(object_at >> (24 - 8 * i));
  map += names;
  return "!<arch>\n" + ar_member("/", map) + ar_member("prog.srec/", srec) +
         ar_member("fixture.o/", object);
}

TEST(LinkRegressions, ImageFirstInAnArchive) {
  // The image member made the archive's recognition answer true with no
  // archive data behind it, and the link crashed on its first lookup.
  TempFile archive(image_first_archive());
  // The member the map names is linked in; the image is not.
  Linked needed = link({"-e", "_start", fixture("needs_sum.o"), archive.path()});
  EXPECT_EQ(needed.status, 0) << needed.messages;
  // A link that needs no member leaves the archive alone.
  Linked unneeded = link({"-e", "main", program_path("fixture_el_o.o"), archive.path()});
  EXPECT_EQ(unneeded.status, 0) << unneeded.messages;
}

constexpr uint32_t sht_rel = 9;
constexpr uint32_t r_mips_gnu_vtentry = 254;
const Layout el32{false, false};

// The type of relocation N of the first REL section (little-endian ELF32).
void set_rel_type(Image &i, unsigned n, uint32_t type) {
  i.bytes.at(i.shdr_field(i.find(sht_rel), i.l.sh_offset()) + 8 * n + 4) = static_cast<uint8_t>(type);
}

struct Row {
  const char *what;
  std::function<std::vector<uint8_t>()> make;
  const char *message;  // the failure's text; null when the link succeeds
  std::vector<std::string> args = {};
};

const Row rows[] = {
    // A merge that failed on a huge entity size left the section marked as
    // merged with no merge data.
    {"mergeable strings of an entity size beyond the section",
     damaged("fixture_el_o.o", el32,
             [](Image &i) { i.shdr(i.find_flags(shf_merge | shf_strings), 36, 0x7f000001); }),
     nullptr},
    // A vtable-entry relocation against a local symbol has no vtable entry
    // to record; the garbage collector's recorder took the missing symbol.
    {"vtable entry against a local symbol",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_rel_type(i, 2, r_mips_gnu_vtentry); }),
     nullptr},
    {"vtable entry against a local symbol, collected",
     damaged("fixture_el_o.o", el32, [](Image &i) { set_rel_type(i, 2, r_mips_gnu_vtentry); }),
     nullptr, {"--gc-sections"}},
};

TEST(LinkRegressions, DamagedInputs) {
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    TempFile in(r.make());
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"-e", "main", in.path()});
    Linked l = link(args);
    if (r.message == nullptr) {
      EXPECT_EQ(l.status, 0) << l.messages;
    } else {
      EXPECT_EQ(l.status, 1) << l.messages;
      EXPECT_NE(l.messages.find(r.message), std::string::npos) << l.messages;
    }
  }
}

}  // namespace
