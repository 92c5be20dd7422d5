// kelv-link of an object with more sections than 16-bit indices reach:
// static, relocatable and shared links write the symbols of the sections
// past them through .symtab_shndx; .dynsym, which a dynamic loader reads
// without such a table, names no section past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/readelf_view.h"

namespace {

std::string fixture(const std::string &name) { return std::string(WRITE_FIXTURE_DIR) + "/" + name; }
std::string q(const std::string &s) { return "'" + s + "'"; }

struct Linked {
  int status = -1;
  std::string messages;
};

Linked kelv_link(const std::string &args) {
  Linked r;
  r.messages = run_command(std::string(KELV_LINK) + " " + args + " 2>&1", "", &r.status);
  return r;
}

// The symbol readers of the library take every table of the file.
long read_symbols(kelv *abfd, bool dynamic) {
  long bound = dynamic ? abfd->xvec->_kelv_get_dynamic_symtab_upper_bound(abfd)
                       : kelv_get_symtab_upper_bound(abfd);
  if (bound < 0) return -1;
  std::vector<asymbol *> syms(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
  return dynamic ? abfd->xvec->_kelv_canonicalize_dynamic_symtab(abfd, syms.data())
                 : kelv_canonicalize_symtab(abfd, syms.data());
}

TEST(ManySectionsLink, EveryLinkWritesTheExtendedIndices) {
  TempDir dir("many-link");
  for (const char *mode : {"", "-r", "-shared"}) {
    SCOPED_TRACE(*mode != '\0' ? mode : "static");
    std::string out = dir.file("out");
    Linked r = kelv_link(std::string(mode) + " -o " + q(out) + " " + q(fixture("many_special.o")));
    ASSERT_EQ(r.status, 0) << r.messages;
    ReadelfView v = readelf_view(out);
    EXPECT_EQ(v.warnings, "");
    const ViewSection *symtab = v.section(".symtab"), *shndx = v.section(".symtab_shndx");
    ASSERT_NE(symtab, nullptr);
    ASSERT_NE(shndx, nullptr);
    EXPECT_EQ(shndx->link, symtab->index);
    EXPECT_EQ(shndx->size / 4, symtab->size / 16);
    bool past = false;  // a section symbol past the 16-bit indices
    for (const ViewSymbol &s : v.symbols)
      past |= s.ndx != "UND" && s.ndx != "ABS" && std::stoul(s.ndx) > 0xff00;
    EXPECT_TRUE(past);

    KelvPtr in = open_object(out);
    ASSERT_NE(in, nullptr) << kelv_errmsg(kelv_get_error());
    EXPECT_GT(read_symbols(in.get(), false), 0xff00);
    if (std::string(mode) != "-shared") continue;
    std::string err = dir.file("dyn.err");
    std::string dyn = run_command(std::string(LLVM_READELF) + " --dyn-syms -W " + q(out) + " 2>" + q(err));
    EXPECT_EQ(read_text(err), "");
    EXPECT_NE(dyn.find(" SECTION LOCAL "), std::string::npos) << "no section symbols";
    EXPECT_GT(read_symbols(in.get(), true), 0xff00);
  }
}

// An exported symbol of a section past the 16-bit indices has no form in
// .dynsym: the shared link is refused by its name, and leaves no output.
TEST(ManySectionsLink, ExportedSymbolPastTheDynamicIndicesIsRefused) {
  TempDir dir("many-link");
  std::string out = dir.file("out.so");
  Linked r = kelv_link("-shared -o " + q(out) + " " + q(fixture("many_special.o")) + " " +
                    q(fixture("exported_sdata.o")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.messages.find("exported_sdata.o: dynamic symbol exported: its output section .sdata "
                            "has index"),
            std::string::npos)
      << r.messages;
  EXPECT_FALSE(file_exists(out));
}

}  // namespace
