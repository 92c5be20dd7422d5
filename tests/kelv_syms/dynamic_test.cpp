// Dynamic symbols with their versions, the version definition and
// requirement tables, and dynamic relocations of ld.lld shared objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <sstream>

#include "elf/elf-kelv.h"
#include "common/nm_view.h"
#include "syms_util.h"

namespace {

// Checks what the reader makes of the dynamic part of shared objects: symbols, version tables and
// dynamic relocations. The good files are compared with llvm-nm and llvm-readelf output; the
// damaged ones are made by patching bytes of a good file in memory, writing them to a TempFile and
// opening that. read_dynamic is the common entry: it asks for the upper bound first, then fills
// the pointer table, and a negative count tells the caller that the read failed. The version
// checks look at the tables in elf_tdata after that read.
Symtab read_dynamic(kelv *abfd) {
  Symtab t;
  long bound = abfd->xvec->_kelv_get_dynamic_symtab_upper_bound(abfd);
  if (bound < 0) return t;
  // The bound is in bytes, so 48 with 8-byte pointers gives 6 slots plus one spare. The spare also
  // keeps the vector non-empty when the bound is 0.
  t.syms.resize(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
  t.count = abfd->xvec->_kelv_canonicalize_dynamic_symtab(abfd, t.syms.data());
  return t;
}

// Builds lines in llvm-nm's layout and sorts them as text, so the order of the symbol table plays
// no part in the result.
std::vector<std::string> ours(const Symtab &t) {
  std::vector<std::string> out;
  for (long i = 0; i < t.count; i++) {
    symbol_info info;
    kelv_symbol_info(t.syms[i], &info);
    // An address line uses 11 characters before the name, which leaves room for 52 characters of
    // it; snprintf cuts off longer ones.
    char buf[64];
    // Undefined symbols have no address column. For the others the mask drops the sign extension
    // of 32-bit addresses: 0xffffffff80001000 is printed as 80001000.
    if (kelv_is_undefined_symclass(info.type))
      snprintf(buf, sizeof buf, "%c %s", info.type, info.name);
    else
      snprintf(buf, sizeof buf, "%08" PRIx64 " %c %s", info.value & 0xffffffff, info.type,
               info.name);
    out.push_back(buf);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the version of the first symbol with this name. The cast relies on the asymbol being the
// start of an elf_symbol_type. 0xffff means the name was not found, which keeps it apart from 0, a
// symbol without a version.
unsigned version_of(const Symtab &t, const char *name) {
  for (long i = 0; i < t.count; i++)
    if (strcmp(t.syms[i]->name, name) == 0)
      return reinterpret_cast<elf_symbol_type *>(t.syms[i])->version;
  return 0xffff;
}

TEST(Dynamic, VersionDefinitions) {
  std::string path = syms_path("dynlib.so");
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  Symtab t = read_dynamic(abfd.get());
  ASSERT_GT(t.count, 0);
  EXPECT_EQ(abfd->dynsymcount, static_cast<unsigned>(t.count));
  EXPECT_EQ(ours(t), llvm_nm_dynamic_lines(path));
  for (long i = 0; i < t.count; i++) EXPECT_NE(t.syms[i]->flags & KELV_SYM_DYNAMIC, 0u);
  // Index 1 belongs to the file's own base definition, so V1 is 2 and V2 is 3: one more than their
  // positions in verdef below.
  EXPECT_EQ(version_of(t, "get"), 2u);
  EXPECT_EQ(version_of(t, "where"), 3u);
  EXPECT_EQ(version_of(t, "counter"), 3u);
  elf_obj_tdata *td = elf_tdata(abfd.get());
  ASSERT_EQ(td->cverdefs, 3u);
  EXPECT_STREQ(td->verdef[0].vd_nodename, "dynlib.so");
  EXPECT_STREQ(td->verdef[1].vd_nodename, "V1");
  EXPECT_STREQ(td->verdef[2].vd_nodename, "V2");
  EXPECT_EQ(td->verdef[1].vd_nextdef, &td->verdef[2]);
  EXPECT_EQ(td->verdef[2].vd_nextdef, nullptr);
}

TEST(Dynamic, VersionRequirementsAndDynamicRelocations) {
  std::string path = syms_path("dynuser.so");
  KelvPtr abfd = open_object(path);
  ASSERT_NE(abfd, nullptr);
  Symtab t = read_dynamic(abfd.get());
  ASSERT_GT(t.count, 0);
  EXPECT_EQ(ours(t), llvm_nm_dynamic_lines(path));
  elf_obj_tdata *td = elf_tdata(abfd.get());
  ASSERT_EQ(td->cverrefs, 1u);
  EXPECT_STREQ(td->verref[0].vn_filename, "dynlib.so");
  ASSERT_EQ(td->verref[0].vn_cnt, 2u);
  EXPECT_STREQ(td->verref[0].vn_auxptr[0].vna_nodename, "V1");
  EXPECT_STREQ(td->verref[0].vn_auxptr[1].vna_nodename, "V2");
  // Version indices are local to a file. This 3 comes from a requirement record of dynuser.so, not
  // from the numbering inside dynlib.so.
  EXPECT_EQ(version_of(t, "counter"), 3u);

  // The one dynamic relocation, as llvm-readelf shows it.
  std::string offset, type, name;
  for (const std::string &l : lines_of(run_command(std::string(LLVM_READELF) + " -r " + path))) {
    // Record lines start with the hexadecimal offset; blank lines and headings are passed over.
    // The cast keeps isxdigit defined for negative char values.
    if (l.empty() || !isxdigit(static_cast<unsigned char>(l[0]))) continue;
    std::istringstream in(l);
    std::string info, value;
    in >> offset >> info >> type >> value >> name;
  }
  // The symbol is printed with its version, so counter@V2 becomes counter. The '@' must be there,
  // since resize(npos) would throw.
  name.resize(name.find('@'));
  long bound = abfd->xvec->_kelv_get_dynamic_reloc_upper_bound(abfd.get());
  // Room for one record and the closing null pointer, in bytes. This also confirms that the loop
  // above had a single record to pick up.
  ASSERT_EQ(bound, static_cast<long>(2 * sizeof(arelent *)));
  std::vector<arelent *> rels(2);
  ASSERT_EQ(abfd->xvec->_kelv_canonicalize_dynamic_reloc(abfd.get(), rels.data(), t.syms.data()), 1);
  EXPECT_EQ(rels[1], nullptr);
  EXPECT_EQ(rels[0]->address, std::stoull(offset, nullptr, 16));
  EXPECT_STREQ(rels[0]->howto->name, type.c_str());
  EXPECT_EQ((*rels[0]->sym_ptr_ptr)->name, name);
}

// A dynamic relocation table larger than the file gets no bound (and so
// no room allocated for records that are not there).
TEST(Dynamic, DynamicRelocationTablePastTheFile) {
  KelvPtr good = open_object(syms_path("dynuser.so"));
  ASSERT_NE(good, nullptr);
  asection *rel = kelv_get_section_by_name(good.get(), ".rel.dyn");
  ASSERT_NE(rel, nullptr);
  std::vector<uint8_t> b = read_file(syms_path("dynuser.so"));
  // Its section header: the REL header at the section's file position.
  size_t shdr = kelv_getl32(&b[0x20]);
  // Walks the 40-byte ELF32 section headers, with sh_type at 4 and sh_offset at 16. The length
  // test comes first so that a header is read only when it lies wholly in the buffer.
  while (shdr + 40 <= b.size() && (kelv_getl32(&b[shdr + 4]) != 9 /* SHT_REL */ ||
                                    kelv_getl32(&b[shdr + 16]) != static_cast<uint32_t>(rel->filepos)))
    shdr += 40;
  ASSERT_LE(shdr + 40, b.size());
  // The new sh_size is still a multiple of the 8-byte REL record, so it is the extent of the table
  // that is wrong, not its division into records.
  kelv_putl32(0xfffffff8, &b[shdr + 20]);
  TempFile f(b);
  KelvPtr abfd = open_object(f.path());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(abfd->xvec->_kelv_get_dynamic_reloc_upper_bound(abfd.get()), -1);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
}

// A version table whose count differs from the symbols' is reported and
// the symbols are read without versions.
TEST(Dynamic, VersionCountMismatch) {
  std::vector<uint8_t> b = read_file(syms_path("dynlib.so"));
  KelvPtr good = open_object(syms_path("dynlib.so"));
  ASSERT_NE(good, nullptr);
  const Elf_Internal_Shdr &v = elf_tdata(good.get())->dynversym_hdr;
  // The section header's size field (ELF32: offset 20 in the header).
  size_t shoff = kelv_getl32(&b[0x20]);
  size_t shdr = shoff + 40 * elf_tdata(good.get())->dynversym_section;
  // Confirms that the computed position really is the size field of the version section before it
  // is overwritten.
  ASSERT_EQ(kelv_getl32(&b[shdr + 20]), v.sh_size);
  // The version table has one 2-byte entry per symbol, so taking 2 bytes away leaves 4 versions
  // for 5 symbols.
  kelv_putl32(static_cast<uint32_t>(v.sh_size - 2), &b[shdr + 20]);
  TempFile f(b);
  KelvPtr abfd = open_object(f.path());
  ASSERT_NE(abfd, nullptr);
  CapturedMessages cap;
  Symtab t = read_dynamic(abfd.get());
  ASSERT_GT(t.count, 0);
  ASSERT_EQ(cap.messages().size(), 1u);
  EXPECT_NE(cap.messages()[0].find("version count (4) does not match symbol count (5)"),
            std::string::npos);
  // The symbol is still found, but its version is 0 instead of the 2 that the undamaged file
  // gives.
  EXPECT_EQ(version_of(t, "get"), 0u);
}

// Version records whose links point outside their table, or that lack the
// parts a name is taken from: the read fails, nothing is read outside.
TEST(Dynamic, MalformedVersionTables) {
  struct Row {
    const char *what;
    const char *file;
    bool verdef;      // damage the definitions (else the requirements)
    // In a definition record 4 is vd_ndx, 6 vd_cnt, 12 vd_aux and 16 vd_next; in a requirement
    // record 2 is vn_cnt and 8 vn_aux.
    size_t field;     // offset inside the first record
    unsigned width;   // 2 or 4
    uint32_t value;
  } rows[] = {
      {"definition index 0", "dynlib.so", true, 4, 2, 0},
      {"definition without auxiliary records", "dynlib.so", true, 6, 2, 0},
      {"auxiliary record past the table", "dynlib.so", true, 12, 4, 0x7ffffff0},
      {"next definition past the table", "dynlib.so", true, 16, 4, 0x10000},
      {"next definition 0 before the last", "dynlib.so", true, 16, 4, 0},
      {"requirement auxiliary past the table", "dynuser.so", false, 8, 4, 0x7ffffff0},
      {"requirement auxiliary count too large", "dynuser.so", false, 2, 2, 0xffff},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    KelvPtr good = open_object(syms_path(r.file));
    ASSERT_NE(good, nullptr);
    elf_obj_tdata *td = elf_tdata(good.get());
    size_t at = static_cast<size_t>(r.verdef ? td->dynverdef_hdr.sh_offset
                                             : td->dynverref_hdr.sh_offset) +
                r.field;
    std::vector<uint8_t> b = read_file(syms_path(r.file));
    // The width must match the field: a 4-byte write of vd_ndx at 4 would also clear vd_cnt at 6,
    // and the row would test something else.
    if (r.width == 2) {
      kelv_putl16(r.value, &b[at]);
    } else {
      kelv_putl32(r.value, &b[at]);
    }
    TempFile f(b);
    KelvPtr abfd = open_object(f.path());
    ASSERT_NE(abfd, nullptr);
    // The damaged file still opens; the failure shows only once the dynamic symbols are read.
    EXPECT_EQ(read_dynamic(abfd.get()).count, -1);
  }
}

}  // namespace
