// Sections only named like relocation tables (".reloc_table",
// ".rela_things"): a final link, a relocatable link and a copy keep them as
// the data they hold, which llvm-readelf reads without a warning; the
// dynamic relocations of a shared object stay a relocation table.
#include <gtest/gtest.h>

#include <string>

#include "common/command.h"
#include "common/files.h"
#include "common/readelf_view.h"

namespace {

std::string q(const std::string &s) { return "'" + s + "'"; }

TEST(RelocationNames, DataNamedLikeRelocationsKeepsItsType) {
  TempDir dir("reloc_names");
  const std::string in = std::string(WRITE_FIXTURE_DIR) + "/reloc_named.o";
  const std::string copy = dir.file("copy.o"), partial = dir.file("partial.o"),
                    prog = dir.file("prog"), so = dir.file("lib.so"), so_copy = dir.file("copy.so");
  struct Case {
    std::string what, command, out;
  } cases[] = {
      {"copy", std::string(KELV_COPY) + " " + q(in) + " " + q(copy), copy},
      {"link -r", std::string(KELV_LINK) + " -r -o " + q(partial) + " " + q(in), partial},
      {"link", std::string(KELV_LINK) + " -Ttext 0x80020000 -e get -o " + q(prog) + " " + q(in),
       prog},
      {"link -shared", std::string(KELV_LINK) + " -shared -o " + q(so) + " " + q(in), so},
      {"copy of the shared object", std::string(KELV_COPY) + " " + q(so) + " " + q(so_copy),
       so_copy},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int status = -1;
    std::string messages = run_command(c.command + " 2>&1", "", &status);
    EXPECT_EQ(status, 0) << messages;
    if (status != 0) continue;
    EXPECT_EQ(messages, "");
    ReadelfView v = readelf_view(c.out);
    EXPECT_EQ(v.warnings, "");
    for (const char *name : {".reloc_table", ".rela_things"}) {
      const ViewSection *s = v.section(name);
      EXPECT_TRUE(s != nullptr && s->type == "PROGBITS" && s->size == 4) << name;
    }
    if (c.out == so || c.out == so_copy) {
      const ViewSection *dyn = v.section(".rel.dyn");
      ASSERT_NE(dyn, nullptr);
      EXPECT_EQ(dyn->type, "REL");
      EXPECT_EQ(dyn->entsize, 8u);
    }
  }
}

}  // namespace
