// Merging and writing ".mdebug" symbolic debug information: small MIPS
// ELF objects whose ".mdebug" section is made here are read back through
// the library, merged into one output and written; the written header and
// tables are then read back and checked.
#include "ecoff/ecoff-debug-merge.h"
#include "ecoff/ecoff-internal.h"
#include "elf/elf-kelv.h"
#include "mips/elfxx-mips-mdebug.h"
#include "mips/elfxx-mips-rtproc.h"

#include "common/elf_builder.h"
#include "common/elf_test_util.h"
#include "mips_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds small ECOFF debug tables from plain descriptions, merges them and checks the decoded
// result. A description is encoded into an object file, an Input opens that file and reads its
// tables, and an Output adds them to one merge and writes it. A Written then decodes records from
// the bytes. The debug header and merge handle in Output carry the running totals, so inputs and
// externals must be added before the write. Later tests cover size padding, external symbols, the
// runtime procedure table and a complete link.
struct TSym {
  std::string name;
  uint64_t value;
  unsigned st, sc;
  // All ones in the 20-bit index field, the ECOFF value for no index.
  unsigned index = 0xfffff;
};

struct TFile {
  std::string name;
  std::vector<TSym> syms;
  std::vector<uint8_t> lines;  // packed line bytes
  std::vector<uint32_t> aux;
  std::vector<uint64_t> procs;  // procedure addresses
  // Marks the file as one that may be shared with an equal file from another input.
  bool merge = false;
  uint64_t adr = 0;
};

constexpr uint32_t SHT_MIPS_DEBUG = 0x70000005;
const ecoff_debug_swap &swap32 = mips_elf32_ecoff_debug_swap;

// The ".mdebug" contents of files, its tables placed from file offset base.
std::vector<uint8_t> mdebug_bytes(kelv *order, const std::vector<TFile> &files, uint64_t base) {
  const ecoff_debug_swap &sw = swap32;
  std::vector<uint8_t> line, pdr, sym, aux, ss, fdr;
  HDRR h{};
  for (const TFile &f : files) {
    FDR d{};
    d.adr = f.adr;
    d.issBase = static_cast<int32_t>(ss.size());
    // Byte 0 of a file's strings is an empty string, so the file name starts at 1.
    d.rss = 1;
    std::string strings(1, '\0');
    strings += f.name + '\0';
    // The bases take the running totals before this file's own counts are added. The second file's
    // symbols thus start right after the first's.
    d.isymBase = h.isymMax;
    const int32_t first_sym = h.isymMax;
    for (const TSym &s : f.syms) {
      SYMR r{};
      // String offsets count from the start of this file's block. For "a.c" the block begins with
      // a zero byte and four bytes of name, so the first symbol's name is at 5.
      r.iss = static_cast<int32_t>(strings.size());
      strings += s.name + '\0';
      r.value = s.value;
      r.st = s.st;
      r.sc = s.sc;
      r.index = s.index;
      std::vector<uint8_t> e(sw.external_sym_size);
      sw.swap_sym_out(order, &r, e.data());
      sym.insert(sym.end(), e.begin(), e.end());
    }
    d.csym = static_cast<int32_t>(f.syms.size());
    h.isymMax += d.csym;
    while (strings.size() % 4) strings += '\0';
    // The block was padded to four bytes first, so the size recorded below includes the padding
    // and the next block starts aligned.
    ss.insert(ss.end(), strings.begin(), strings.end());
    d.cbSs = strings.size();
    d.cbLineOffset = line.size();
    d.cbLine = f.lines.size();
    d.ilineBase = h.ilineMax;
    // The line count is simply the number of packed bytes. That suffices here, since the tests
    // check totals and positions and do not unpack the lines.
    d.cline = static_cast<int32_t>(f.lines.size());
    h.ilineMax += d.cline;
    line.insert(line.end(), f.lines.begin(), f.lines.end());
    d.iauxBase = h.iauxMax;
    d.caux = static_cast<int32_t>(f.aux.size());
    for (uint32_t a : f.aux) {
      uint8_t b[4];
      order->xvec->kelv_h_putx32(a, b);
      aux.insert(aux.end(), b, b + 4);
    }
    h.iauxMax += d.caux;
    d.ipdFirst = static_cast<uint16_t>(h.ipdMax);
    d.cpd = static_cast<int16_t>(f.procs.size());
    for (uint64_t adr : f.procs) {
      PDR p{};
      p.adr = adr;
      // Counts on the symbol order of source_file, where the procedure comes second, after the
      // file symbol.
      p.isym = first_sym + 1;  // the file's procedure symbol
      p.lnLow = 7;
      std::vector<uint8_t> e(sw.external_pdr_size);
      sw.swap_pdr_out(order, &p, e.data());
      pdr.insert(pdr.end(), e.begin(), e.end());
    }
    h.ipdMax += d.cpd;
    d.fMerge = f.merge;
    // Inputs carry no relative file table, so the entries found in the merged output come from the
    // merge itself.
    d.crfd = 0;
    std::vector<uint8_t> e(sw.external_fdr_size);
    sw.swap_fdr_out(order, &d, e.data());
    fdr.insert(fdr.end(), e.begin(), e.end());
    ++h.ifdMax;
  }
  while (line.size() % 4) line.push_back(0);
  // The total includes the padding just added, while the per-file sizes above do not.
  h.cbLine = line.size();
  h.issMax = static_cast<int32_t>(ss.size());
  h.magic = static_cast<int16_t>(sw.sym_magic);
  // Offsets in the debug header count from the start of the object file, not of the section, so
  // the section's own file offset is part of each.
  uint64_t pos = base + sw.external_hdr_size;
  // Gives a table the next free position, or zero when it is empty. It copies nothing, so the
  // calls must come in the same order as the tables are appended at the end.
  auto place = [&pos](kelv_vma *off, const std::vector<uint8_t> &t) {
    *off = t.empty() ? 0 : pos;
    pos += t.size();
  };
  place(&h.cbLineOffset, line);
  place(&h.cbPdOffset, pdr);
  place(&h.cbSymOffset, sym);
  place(&h.cbAuxOffset, aux);
  place(&h.cbSsOffset, ss);
  place(&h.cbFdOffset, fdr);
  std::vector<uint8_t> out(sw.external_hdr_size);
  sw.swap_hdr_out(order, &h, out.data());
  for (const auto *t : {&line, &pdr, &sym, &aux, &ss, &fdr}) out.insert(out.end(), t->begin(), t->end());
  return out;
}

// A MIPS ELF object with a ".text" section and a ".mdebug" of files.
std::vector<uint8_t> object_with_mdebug(bool big, const std::vector<TFile> &files) {
  // This descriptor is opened just to lend its byte order to the encoding routines, and it is
  // closed once the image is built.
  kelv *order = open_scratch_output(big ? "elf32-tradbigmips" : "elf32-tradlittlemips");
  ElfBuilder b;
  b.big = big;
  ElfSection text;
  text.name = ".text";
  text.flags = 6;
  text.data.assign(32, 0);
  ElfSection md;
  md.name = ".mdebug";
  md.type = SHT_MIPS_DEBUG;
  md.data = mdebug_bytes(order, files, 0);
  b.sections = {text, md};
  b.build();
  // The first build is needed to learn where the section lands in the file. The contents are then
  // made again for that offset. Offsets have a fixed width, so the new contents are as long as the
  // old and the layout does not move.
  b.sections[1].data = mdebug_bytes(order, files, b.sections[1].offset);
  std::vector<uint8_t> image = b.build();
  kelv_close_all_done(order);
  return image;
}

// An input opened and its ".mdebug" read, with ".text" placed in the output.
struct Input {
  // Declared before the descriptor so that it is destroyed after it. The file then exists for as
  // long as the descriptor is open.
  std::unique_ptr<TempFile> file;
  KelvPtr abfd;
  ecoff_debug_info debug{};
  Input(const std::vector<uint8_t> &image, asection *out_text, kelv_vma offset) {
    file = std::make_unique<TempFile>(image);
    bool ok = false;
    abfd = open_and_check(file->path(), nullptr, &ok);
    EXPECT_TRUE(ok);
    asection *md = kelv_get_section_by_name(abfd.get(), ".mdebug");
    EXPECT_NE(md, nullptr);
    EXPECT_TRUE(_kelv_mips_elf_read_ecoff_info(abfd.get(), md, &debug));
    asection *text = kelv_get_section_by_name(abfd.get(), ".text");
    // The merge moves addresses by the output section's address plus this offset. With .text at
    // 0x400000 and offset 0x100, an input address of 0x10 becomes 0x400110.
    text->output_section = out_text;
    text->output_offset = offset;
  }
  ~Input() {
    // The tables are separate allocations owned by this struct. Tables that were absent are null,
    // which free accepts.
    for (void *p : {(void *)debug.line, debug.external_dnr, debug.external_pdr, debug.external_sym,
                    debug.external_opt, debug.external_aux, (void *)debug.ss, (void *)debug.ssext,
                    debug.external_fdr, debug.external_rfd, debug.external_ext})
      std::free(p);
  }
};

// The output descriptor, its ".text" and the merge of one link.
struct Output {
  // The running test's name is part of the path, so different tests do not write to the same file.
  std::string path = std::string(TEST_BINARY_DIR) + "/kelv_mipslink_out_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  kelv *abfd;
  asection *text;
  ecoff_debug_info debug{};
  kelv_link_info info{};
  accumulate *handle = nullptr;
  explicit Output(bool big, bool relocatable = false) {
    abfd = kelv_openw(path.c_str(), big ? "elf32-tradbigmips" : "elf32-tradlittlemips");
    kelv_set_format(abfd, kelv_object);
    text = kelv_make_section(abfd, ".text");
    text->vma = 0x400000;
    info.relocatable = relocatable;
    // The kind of link is set before this call, because the merge receives info from here on and
    // treats strings differently in a relocatable link.
    handle = kelv_ecoff_debug_init(abfd, &debug, &swap32, &info);
  }
  ~Output() {
    // The merge is released while its descriptor is still open. The external strings and symbols
    // are freed separately, as they were grown by the calls that add externals.
    kelv_ecoff_debug_free(handle, abfd, &debug, &swap32, &info);
    std::free(debug.ssext);
    std::free(debug.external_ext);
    kelv_close_all_done(abfd);
    std::remove(path.c_str());
  }
  bool add(Input &in) {
    return kelv_ecoff_debug_accumulate(handle, abfd, &debug, &swap32, in.abfd.get(), &in.debug,
                                       &swap32, &info);
  }
  // Writes the merged information at offset 0 and returns the file.
  std::vector<uint8_t> write() {
    EXPECT_TRUE(kelv_ecoff_write_accumulated_debug(handle, abfd, &debug, &swap32, &info, 0));
    // The information is written from offset 0 and nothing else goes into the file, so the
    // computed size must equal the file's length.
    kelv_size_type expected = kelv_ecoff_debug_size(abfd, &debug, &swap32);
    // Closing comes before reading, so that buffered output has reached the file.
    kelv_close_all_done(abfd);
    std::vector<uint8_t> bytes = read_file(path);
    EXPECT_EQ(bytes.size(), expected);
    // The destructor needs an open descriptor to release and close, so a new one replaces the one
    // closed above. It has none of the sections made in the constructor, so nothing more should be
    // added after a write.
    abfd = kelv_openw(path.c_str(), "elf32-tradbigmips");
    return bytes;
  }
};

// A written debug record read back through a descriptor of its byte order.
struct Written {
  kelv *order;
  // A reference, so the vector must outlive this object.
  const std::vector<uint8_t> &bytes;
  HDRR h;
  Written(kelv *o, const std::vector<uint8_t> &b) : order(o), bytes(b) {
    swap32.swap_hdr_in(order, bytes.data(), &h);
  }
  FDR fdr(int i) const {
    FDR f;
    // Records have a fixed external size, so record i is found by multiplying from the table's
    // start.
    swap32.swap_fdr_in(order, &bytes[h.cbFdOffset + i * swap32.external_fdr_size], &f);
    return f;
  }
  SYMR sym(int i) const {
    SYMR s;
    swap32.swap_sym_in(order, &bytes[h.cbSymOffset + i * swap32.external_sym_size], &s);
    return s;
  }
  PDR pdr(int i) const {
    PDR p;
    swap32.swap_pdr_in(order, &bytes[h.cbPdOffset + i * swap32.external_pdr_size], &p);
    return p;
  }
  RFDT rfd(int i) const {
    RFDT r;
    swap32.swap_rfd_in(order, &bytes[h.cbRfdOffset + i * 4], &r);
    return r;
  }
  // Takes an offset in the whole string table. After a relocatable link the names are relative to
  // their file, and the caller must add that file's issBase.
  std::string str(int64_t i) const { return reinterpret_cast<const char *>(&bytes[h.cbSsOffset + i]); }
};

// Makes one file with four symbols: the file, a procedure, a static and an empty one. It also has
// one procedure record and two aux words. The counts and positions expected in the tests follow
// from this shape.
TFile source_file(const std::string &name, uint64_t proc, std::vector<uint8_t> lines) {
  TFile f;
  f.name = name;
  f.syms = {{name, 0, 11 /* stFile */, scText}, {"proc_" + name, proc, stProc, scText},
            {"local", 4, stStatic, scData}, {"", 0, stNil, scNil}};
  f.lines = std::move(lines);
  f.procs = {proc};
  f.aux = {0x11111111, 0x22222222};
  return f;
}

// Makes a mergeable header whose name is always the same. Changing the number of symbols gives a
// file that must not be taken for an earlier one.
TFile header_file(int nsyms) {
  TFile f;
  f.name = "stdio.h";
  for (int i = 0; i < nsyms; ++i) f.syms.push_back({"FILE", 0, 3 /* stParam */, scNil});
  f.aux = {0x33333333};
  f.merge = true;
  return f;
}

TEST(MdebugMerge, FinalLinkSharesHeaderFilesAndStrings) {
  Output out(true);
  Input a(object_with_mdebug(true, {source_file("a.c", 0x10, {1, 2, 3}), header_file(1)}),
          out.text, 0x100);
  // This input brings three files, but one is already known from the first input. The output order
  // is a.c, the shared header, b.c and the second header, at indexes 0 to 3.
  Input b(object_with_mdebug(true, {source_file("b.c", 0x8, {4, 5}), header_file(1),
                                    header_file(2)}),
          out.text, 0x200);
  ASSERT_TRUE(out.add(a));
  ASSERT_TRUE(out.add(b));
  // b's first stdio.h is a's; its second has another symbol count.
  EXPECT_EQ(b.debug.ifdmap[0], 2);
  EXPECT_EQ(b.debug.ifdmap[1], 1);
  EXPECT_EQ(b.debug.ifdmap[2], 3);
  EXPECT_EQ(out.debug.symbolic_header.ifdMax, 4);
  EXTR ext{};
  ext.asym.sc = scText;
  ext.asym.st = stProc;
  ext.asym.value = 0x400110;
  ASSERT_TRUE(kelv_ecoff_debug_one_external(out.abfd, &out.debug, &swap32, "main", &ext));

  std::vector<uint8_t> bytes = out.write();
  // The first input is big-endian like the output, so its descriptor can decode the written bytes.
  Written w(a.abfd.get(), bytes);
  EXPECT_EQ(w.h.magic, 0x7009);
  EXPECT_EQ(w.h.ifdMax, 4);
  // The shared header's symbol is counted once: four for a.c, one for the header, four for b.c and
  // two for the second header.
  EXPECT_EQ(w.h.isymMax, 4 + 1 + 4 + 2);
  // Lines: a.c's 3 bytes, then b.c's 2, padded to the alignment.
  EXPECT_EQ(w.h.cbLine, 8u);
  EXPECT_EQ(w.h.ilineMax, 5);
  // The files' line bytes are joined without a gap, so byte 3 is the first of b.c. Padding comes
  // after the last file.
  EXPECT_EQ(bytes[w.h.cbLineOffset + 3], 4);
  // Each distinct name once, in first-use order, after the empty string.
  EXPECT_EQ(w.str(0), "");
  EXPECT_EQ(w.str(1), "a.c");
  EXPECT_EQ(w.str(5), "proc_a.c");
  // Output symbols 0 to 3 belong to a.c, 4 to the header and 5 to 8 to b.c, so 2 and 7 are the two
  // statics of the same name.
  EXPECT_EQ(w.sym(2).iss, w.sym(4 + 1 + 2).iss);  // "local" shared by a.c and b.c
  EXPECT_EQ(w.h.issMax % 4, 0);
  // Symbols moved with their sections; stNil and non-address types kept.
  EXPECT_EQ(w.sym(1).value, 0x400000u + 0x100 + 0x10);
  EXPECT_EQ(w.sym(5 + 1).value, 0x400000u + 0x200 + 0x8);
  EXPECT_EQ(w.sym(3).value, 0u);
  EXPECT_EQ(w.sym(3).iss, 0);
  // File descriptors: moved address, renamed file, shared string block.
  FDR fa = w.fdr(0), fb = w.fdr(2), fh = w.fdr(3);
  EXPECT_EQ(fa.adr, 0x400100u);
  EXPECT_EQ(w.str(fa.rss), "a.c");
  EXPECT_EQ(w.str(fb.rss), "b.c");
  EXPECT_EQ(fa.issBase, 0);
  // Bases follow from the files before: b.c starts after 4 + 1 symbols and 2 + 1 aux words. The
  // header between them has no procedures, so b.c's first procedure is 1.
  EXPECT_EQ(fb.isymBase, 5);
  EXPECT_EQ(fh.isymBase, 9);
  EXPECT_EQ(fb.ipdFirst, 1);
  EXPECT_EQ(fb.iauxBase, 3);
  EXPECT_EQ(fb.cbLineOffset, 3u);
  // Relative files: each input's map, in input order.
  EXPECT_EQ(w.h.crfd, 5);
  EXPECT_EQ(fb.rfdBase, 2);
  EXPECT_EQ(fb.crfd, 3);
  EXPECT_EQ(w.rfd(2), 2);
  EXPECT_EQ(w.rfd(3), 1);
  EXPECT_EQ(w.rfd(4), 3);
  // Procedures copied byte for byte.
  EXPECT_EQ(w.pdr(1).adr, 0x8u);
  EXPECT_EQ(w.pdr(1).lnLow, 7);
  // External strings and symbols.
  EXPECT_EQ(w.h.iextMax, 1);
  // "main" and its terminator take five bytes, padded to eight.
  EXPECT_EQ(w.h.issExtMax, 8);
  EXPECT_STREQ(reinterpret_cast<const char *>(&bytes[w.h.cbSsExtOffset]), "main");
  // The external symbols are the last table, so their end is also the end of the file.
  EXPECT_EQ(w.h.cbExtOffset + swap32.external_ext_size, bytes.size());
  // Empty tables take no room.
  EXPECT_EQ(w.h.cbDnOffset, 0u);
  EXPECT_EQ(w.h.cbOptOffset, 0u);

  // The collectors hand over the same tables without padding.
  std::vector<uint8_t> pdrs(w.h.ipdMax * swap32.external_pdr_size);
  ASSERT_TRUE(_kelv_ecoff_get_accumulated_pdr(out.handle, pdrs.data()));
  EXPECT_EQ(0, std::memcmp(pdrs.data(), &bytes[w.h.cbPdOffset], pdrs.size()));
  std::vector<uint8_t> syms(w.h.isymMax * swap32.external_sym_size);
  ASSERT_TRUE(_kelv_ecoff_get_accumulated_sym(out.handle, syms.data()));
  EXPECT_EQ(0, std::memcmp(syms.data(), &bytes[w.h.cbSymOffset], syms.size()));
  // The buffer is filled with a nonzero byte because the collector does not write the padding. The
  // comparison stops at 12 bytes, well inside the real strings.
  std::vector<uint8_t> ss(w.h.issMax, 0xee);
  ASSERT_TRUE(_kelv_ecoff_get_accumulated_ss(out.handle, ss.data()));
  EXPECT_EQ(0, std::memcmp(ss.data(), &bytes[w.h.cbSsOffset], 12));
}

TEST(MdebugMerge, RelocatableLinkKeepsEachFilesStrings) {
  Output out(true, true);
  Input a(object_with_mdebug(true, {source_file("a.c", 0x10, {1})}), out.text, 0);
  Input b(object_with_mdebug(true, {source_file("b.c", 0x10, {2})}), out.text, 0x40);
  ASSERT_TRUE(out.add(a));
  ASSERT_TRUE(out.add(b));
  std::vector<uint8_t> bytes = out.write();
  Written w(a.abfd.get(), bytes);
  FDR fa = w.fdr(0), fb = w.fdr(1);
  EXPECT_EQ(fa.issBase, 0);
  // Each file keeps its own block of strings. a.c's holds 25 bytes, padded to 28, so b.c's starts
  // at 28 and names are found by adding that base.
  EXPECT_EQ(static_cast<kelv_vma>(fb.issBase), fa.cbSs);
  EXPECT_EQ(w.str(fb.issBase + fb.rss), "b.c");
  EXPECT_EQ(w.str(fb.issBase + w.sym(5).iss), "proc_b.c");
  EXPECT_EQ(w.h.issMax, static_cast<int32_t>(fa.cbSs + fb.cbSs));
}

TEST(MdebugMerge, OtherByteOrderSwapsProcedures) {
  Output out(true);
  // The input is little-endian and the output big-endian, so the procedure records have to be
  // decoded and encoded again.
  Input a(object_with_mdebug(false, {source_file("a.c", 0x24, {1})}), out.text, 0);
  ASSERT_TRUE(out.add(a));
  std::vector<uint8_t> bytes = out.write();
  // The input's descriptor has the wrong byte order for the written file, so another one is opened
  // to decode it.
  kelv *big = open_scratch_output("elf32-tradbigmips");
  Written w(big, bytes);
  EXPECT_EQ(w.h.ipdMax, 1);
  EXPECT_EQ(w.pdr(0).adr, 0x24u);
  EXPECT_EQ(w.pdr(0).lnLow, 7);
  EXPECT_EQ(w.sym(1).value, 0x400024u);
  EXPECT_EQ(w.str(w.fdr(0).rss), "a.c");
  kelv_close_all_done(big);
}

TEST(MdebugMerge, ContiguousPiecesOfOneInputMerge) {
  Output out(true);
  // Both files have four line bytes, so the second file's bytes follow the first's directly in the
  // input and the two can be copied as one piece.
  Input a(object_with_mdebug(true, {source_file("a.c", 0, {1, 2, 3, 4}),
                                    source_file("b.c", 4, {5, 6, 7, 8})}),
          out.text, 0);
  Input b(object_with_mdebug(true, {source_file("c.c", 0, {9, 9, 9, 9})}), out.text, 0x40);
  ASSERT_TRUE(out.add(a));
  ASSERT_TRUE(out.add(b));
  int pieces = 0;
  for (shuffle *l = out.handle->line; l != nullptr; l = l->next) ++pieces;
  // One piece covers both files of the first input, 4 + 4 = 8 bytes, and the other belongs to the
  // second input.
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(out.handle->line->size, 8u);
  EXPECT_EQ(out.handle->largest_file_shuffle, 2 * swap32.external_pdr_size);  // a's procedures
}

TEST(MdebugMerge, MalformedInputsFailWithBadValue) {
  struct Case {
    const char *what;
    // These offsets fit the 32-bit external record. The tests overwrite the raw record after it
    // was read, so the merge is what has to notice.
    std::size_t field;  // offset in the first external FDR
    uint32_t value;
  } cases[] = {
      {"symbol range", 16, 1000},    // isymBase
      {"symbol count", 20, 0x7fffffff},  // csym
      {"string base", 8, 1000},         // issBase
      {"aux range", 44, 1000},       // iauxBase
      {"line range", 64, 0x1000},    // cbLineOffset
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = object_with_mdebug(true, {source_file("a.c", 0, {1, 2})});
    // A new output for each case, so that the totals start from zero and a failed merge does not
    // affect the next one.
    Output out(true);
    Input a(image, out.text, 0);
    auto *fdr = static_cast<uint8_t *>(a.debug.external_fdr);
    kelv_putb32(c.value, fdr + c.field);
    CapturedMessages messages;
    kelv_set_error(kelv_error_no_error);
    EXPECT_FALSE(out.add(a));
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    // The bad file was refused before it was counted.
    EXPECT_EQ(out.debug.symbolic_header.ifdMax, 0);
    EXPECT_TRUE(messages.contains("bad ECOFF debug information"));
  }
}

TEST(MdebugMerge, TooManyProceduresIsReported) {
  Output out(true);
  Input a(object_with_mdebug(true, {source_file("a.c", 0, {1})}), out.text, 0);
  // A file's first procedure index is stored in sixteen bits. Setting the running total to 0x10000
  // makes the next index too large without building 65536 records.
  out.debug.symbolic_header.ipdMax = 0x10000;
  CapturedMessages messages;
  EXPECT_FALSE(out.add(a));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(messages.contains("too many procedures"));
}

TEST(MdebugMerge, InputWithoutDebugInformationGetsOneFile) {
  Output out(false);
  bool ok = false;
  const std::string path = program_path("fixture_el_o.o");
  KelvPtr in = open_and_check(path.c_str(), nullptr, &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(kelv_ecoff_debug_accumulate_other(out.handle, out.abfd, &out.debug, &swap32,
                                                in.get(), &out.info));
  long n = kelv_get_symtab_upper_bound(in.get());
  // The bound is in bytes and is turned into a number of pointers, with one to spare.
  std::vector<asymbol *> syms(n / sizeof(asymbol *) + 1);
  long count = kelv_canonicalize_symtab(in.get(), syms.data());
  int locals = 0;
  // Symbols without the global flag are expected in the made-up file. Global ones do not count
  // towards its symbols.
  for (long i = 0; i < count; ++i)
    if ((syms[i]->flags & KELV_SYM_GLOBAL) == 0) ++locals;
  EXPECT_EQ(out.debug.symbolic_header.ifdMax, 1);
  EXPECT_EQ(out.debug.symbolic_header.isymMax, locals);
  std::vector<uint8_t> bytes = out.write();
  kelv *little = open_scratch_output("elf32-tradlittlemips");
  Written w(little, bytes);
  FDR f = w.fdr(0);
  // Names index the one shared table of the final link.
  EXPECT_EQ(w.str(f.issBase + f.rss), path);
  EXPECT_EQ(f.issBase, 0);
  EXPECT_LE(f.cbSs, static_cast<kelv_vma>(w.h.issMax));
  EXPECT_EQ(f.csym, locals);
  EXPECT_EQ(f.adr, 0u);  // no output section for the input's .text
  kelv_close_all_done(little);
}

TEST(MdebugLayout, CountsArePaddedToTheAlignment) {
  struct Case {
    const ecoff_debug_swap *swap;
    int32_t aux, rfd, aux_out, rfd_out;
  } cases[] = {{&mips_elf32_ecoff_debug_swap, 3, 3, 3, 3},
               {&mips_elf64_ecoff_debug_swap, 3, 3, 4, 4}};
  kelv *abfd = open_scratch_output("elf32-tradbigmips");
  for (const Case &c : cases) {
    ecoff_debug_info d{};
    HDRR &h = d.symbolic_header;
    h.cbLine = 5;
    h.issMax = 5;
    h.issExtMax = 7;
    h.iauxMax = c.aux;
    h.crfd = c.rfd;
    // Computing the size also rounds the counts in place, so the header must be read after this
    // call. With 4-byte alignment three aux words stay three. With 8-byte alignment they become
    // four, since two 4-byte words make one unit.
    kelv_size_type size = kelv_ecoff_debug_size(abfd, &d, c.swap);
    EXPECT_EQ(h.cbLine, 8u);
    EXPECT_EQ(h.issMax, 8);
    EXPECT_EQ(h.issExtMax, 8);
    EXPECT_EQ(h.iauxMax, c.aux_out);
    EXPECT_EQ(h.crfd, c.rfd_out);
    EXPECT_EQ(size, c.swap->external_hdr_size + 8 + 8 + 8 + 4 * c.aux_out + 4 * c.rfd_out);
  }
  kelv_close_all_done(abfd);
}

TEST(MdebugExternals, BuffersGrowAndCommonsBecomeBss) {
  kelv *abfd = open_scratch_output("elf32-tradbigmips");
  ecoff_debug_info d{};
  std::string long_name(10000, 'x');
  EXTR e{};
  ASSERT_TRUE(kelv_ecoff_debug_one_external(abfd, &d, &swap32, "a", &e));
  EXPECT_EQ(d.ssext_end - d.ssext, 4064);
  ASSERT_TRUE(kelv_ecoff_debug_one_external(abfd, &d, &swap32, long_name.c_str(), &e));
  // The first buffer had 4062 bytes left after "a" and its terminator. The long name needs 10001,
  // so the buffer grows by the missing 5939 to 10003.
  EXPECT_EQ(d.ssext_end - d.ssext, 2 + 10001);  // grown by the shortfall
  EXPECT_EQ(d.symbolic_header.iextMax, 2);
  EXPECT_EQ(d.symbolic_header.issExtMax, 2 + 10001);
  EXTR back;
  // The second record starts one external size into the table, and its name follows the two bytes
  // of the first.
  swap32.swap_ext_in(abfd, static_cast<char *>(d.external_ext) + swap32.external_ext_size, &back);
  EXPECT_EQ(back.asym.iss, 2);
  EXPECT_EQ(long_name, d.ssext + 2);

  // Output symbols through the callbacks.
  asection *bss = kelv_make_section(abfd, ".bss");
  asymbol common{}, defined{};
  common.name = "c";
  common.section = &kelv_com_section;
  // A common symbol's value is its size, so it is not moved by a section address. The defined one
  // becomes 0x1000 + 0x20 + 4 = 0x1024.
  common.value = 16;
  defined.name = "d";
  defined.section = bss;
  defined.value = 4;
  asection out_bss{};
  out_bss.vma = 0x1000;
  bss->output_section = &out_bss;
  bss->output_offset = 0x20;
  asymbol *list[] = {&common, &defined};
  abfd->outsymbols = list;
  abfd->symcount = 2;
  // Static, because the callback below captures nothing and can still reach it. It is cleared
  // before use so that a repeated run starts empty.
  static std::vector<kelv_size_type> indexes;
  indexes.clear();
  for (bool relocatable : {false, true}) {
    ecoff_debug_info x{};
    ASSERT_TRUE(kelv_ecoff_debug_externals(
        abfd, &x, &swap32, relocatable,
        [](asymbol *s, EXTR *r) {
          r->asym.sc = s->section == &kelv_com_section ? scCommon : scBss;
          return true;
        },
        [](asymbol *, kelv_size_type i) { indexes.push_back(i); }));
    EXTR c, v;
    swap32.swap_ext_in(abfd, x.external_ext, &c);
    swap32.swap_ext_in(abfd, static_cast<char *>(x.external_ext) + swap32.external_ext_size, &v);
    // A final link gives common symbols room in .bss, so their class changes. A relocatable link
    // leaves that to a later link.
    EXPECT_EQ(c.asym.sc, relocatable ? scCommon : scBss);
    EXPECT_EQ(c.asym.value, 16u);
    EXPECT_EQ(v.asym.value, 0x1024u);
    std::free(x.ssext);
    std::free(x.external_ext);
  }
  EXPECT_EQ(indexes, (std::vector<kelv_size_type>{0, 1, 0, 1}));
  // The list is a local array, so the descriptor must let go of it before it is closed.
  abfd->outsymbols = nullptr;
  abfd->symcount = 0;
  std::free(d.ssext);
  std::free(d.external_ext);
  kelv_close_all_done(abfd);
}

TEST(ProcedureTable, EmptyTableHasTheMarkersAndTheNoNameText) {
  Output out(true);
  // The procedure count is kept in this table, so it must exist before the procedure table is
  // made. The test frees it itself.
  out.info.hash = _kelv_mips_elf_link_hash_table_create(out.abfd);
  asection *rtproc = kelv_make_section(out.abfd, ".rtproc");
  ASSERT_TRUE(mips_elf_create_procedure_table(out.handle, out.abfd, &out.info, rtproc, &out.debug));
  // Two 40-byte descriptors take 80 bytes and the text with its terminator 27. The sum of 107 is
  // rounded up to 112, a multiple of 16.
  EXPECT_EQ(rtproc->_raw_size, 112u);
  EXPECT_EQ(mips_elf_hash_table(&out.info)->procedure_count, 2u);
  EXPECT_EQ(kelv_getb32(rtproc->contents + 40), 0xffffffffu);
  EXPECT_STREQ(reinterpret_cast<const char *>(rtproc->contents + 80), "static procedure (no name)");
  _kelv_elf_link_hash_table_free(out.info.hash);
}

TEST(ProcedureTable, DescriptorsNameTheirProcedures) {
  Output out(true);
  out.info.hash = _kelv_mips_elf_link_hash_table_create(out.abfd);
  Input a(object_with_mdebug(true, {source_file("a.c", 0x10, {1}), source_file("b.c", 0x30, {2})}),
          out.text, 0x100);
  ASSERT_TRUE(out.add(a));
  asection *rtproc = kelv_make_section(out.abfd, ".rtproc");
  ASSERT_TRUE(mips_elf_create_procedure_table(out.handle, out.abfd, &out.info, rtproc, &out.debug));
  const kelv_byte *t = rtproc->contents;
  const std::size_t strings = 40 * 4;
  const std::string no_name = "static procedure (no name)";
  // Four descriptors make 160 bytes: an empty one, two procedures and the end marker. The texts
  // add 27 + 9 + 9, and 205 is rounded up to 208.
  EXPECT_EQ(rtproc->_raw_size, (strings + no_name.size() + 1 + 9 + 9 + 15) / 16 * 16);
  EXPECT_EQ(mips_elf_hash_table(&out.info)->procedure_count, 4u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(kelv_getb32(t + 40), 0x400110u);
  EXPECT_EQ(kelv_getb32(t + 80), 0x400130u);
  EXPECT_EQ(kelv_getb32(t + 120), 0xffffffffu);
  // The word at 28 in a descriptor is an offset into the strings. The first name follows the
  // no-name text at 27, and the second comes nine bytes later at 36.
  EXPECT_EQ(kelv_getb32(t + 40 + 28), no_name.size() + 1);
  EXPECT_STREQ(reinterpret_cast<const char *>(t + strings + kelv_getb32(t + 40 + 28)), "proc_a.c");
  EXPECT_STREQ(reinterpret_cast<const char *>(t + strings + kelv_getb32(t + 80 + 28)), "proc_b.c");
  // Reserved words and the padding are cleared.
  EXPECT_EQ(kelv_getb32(t + 40 + 32), 0u);
  EXPECT_EQ(kelv_getb32(t + 80 + 36), 0u);
  EXPECT_EQ(t[rtproc->_raw_size - 1], 0);
  _kelv_elf_link_hash_table_free(out.info.hash);
}

TEST(ProcedureTable, ExternalRecordsOfGlobalSymbols) {
  Output out(true);
  out.info.hash = _kelv_mips_elf_link_hash_table_create(out.abfd);
  _kelv_set_gp_value(out.abfd, 0x418000);
  asection *rdata = kelv_make_section(out.abfd, ".rdata");
  rdata->vma = 0x500000;
  asection *other = kelv_make_section(out.abfd, ".other");
  other->vma = 0x600000;
  asection in_rdata{}, in_other{};
  in_rdata.output_section = rdata;
  in_rdata.output_offset = 0x10;
  in_other.output_section = other;
  auto *table = elf_hash_table(&out.info);
  // Adds a symbol as the linker would have seen it: defined when a section is given, otherwise
  // undefined. The flag says that a regular object refers to it.
  auto define = [&](const char *name, asection *sec, kelv_vma value) {
    auto *h = elf_link_hash_lookup(table, name, true, true, false);
    h->root.type = sec != nullptr ? kelv_link_hash_defined : kelv_link_hash_undefined;
    if (sec != nullptr) {
      h->root.u.def.section = sec;
      h->root.u.def.value = value;
    }
    h->elf_link_hash_flags |= ELF_LINK_REFD_REGULAR;
  };
  define("_gp_disp", nullptr, 0);
  define("ro", &in_rdata, 4);
  define("elsewhere", &in_other, 8);
  define("missing", nullptr, 0);
  // The traversal hands this record to each call, and a failure is reported through its flag.
  extsym_info einfo{out.abfd, &out.info, &out.debug, &swap32, false};
  elf_link_hash_traverse(table,
                         +[](elf_link_hash_entry *h, extsym_info *e) {
                           return mips_elf_output_extsym(
                               reinterpret_cast<mips_elf_link_hash_entry *>(h), e);
                         },
                         &einfo);
  ASSERT_FALSE(einfo.failed);
  ASSERT_EQ(out.debug.symbolic_header.iextMax, 4);
  // Hash order is not fixed by the test, so the records are collected by name instead of being
  // checked by position.
  std::map<std::string, EXTR> got;
  for (int i = 0; i < 4; ++i) {
    EXTR e;
    swap32.swap_ext_in(out.abfd, static_cast<char *>(out.debug.external_ext) + i * swap32.external_ext_size, &e);
    got[out.debug.ssext + e.asym.iss] = e;
  }
  // This symbol is undefined in the table but is written as an absolute one with the gp value.
  EXPECT_EQ(got["_gp_disp"].asym.sc, scAbs);
  EXPECT_EQ(got["_gp_disp"].asym.value, 0x418000u);
  EXPECT_EQ(got["ro"].asym.sc, scRData);
  // The address is the sum of section, offset and value: 0x500000 + 0x10 + 4.
  EXPECT_EQ(got["ro"].asym.value, 0x500014u);
  // The output section's name is not one with a storage class of its own, so the symbol is written
  // as absolute.
  EXPECT_EQ(got["elsewhere"].asym.sc, scAbs);
  EXPECT_EQ(got["missing"].asym.sc, scUndefined);
  EXPECT_EQ(got["missing"].ifd, -1);
  EXPECT_EQ(got["ro"].asym.index, 0xfffffu);
  _kelv_elf_link_hash_table_free(out.info.hash);
}

}  // namespace

namespace {

// A program linked by kelv-link from objects one of which has a ".mdebug":
// the output's ".mdebug" holds the section symbols and every global symbol
// as external records, and reads back through the library.
TEST(MdebugFinalLink, OutputHoldsTheExternalSymbols) {
  const std::string objs = std::string(MIPS_PROGRAM_DIR) + "/mipslink_el.objs/";
  const std::string out = std::string(TEST_BINARY_DIR) + "/kelv_mipslink_mdebug_out";
  // Fixed text and gp addresses make the expected values known in advance.
  const std::string cmd = std::string(KELV_LINK) + " -Ttext 0x80020000 -e run --defsym _gp=0x80031230 -o " +
                          out + " " + objs + "main.c.o " + objs + "data.c.o " + objs +
                          "pairs.s.o " + MDEBUG_OBJ;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  bool ok = false;
  KelvPtr abfd = open_and_check(out.c_str(), nullptr, &ok);
  ASSERT_TRUE(ok);
  asection *md = kelv_get_section_by_name(abfd.get(), ".mdebug");
  ASSERT_NE(md, nullptr);
  ecoff_debug_info d;
  ASSERT_TRUE(_kelv_mips_elf_read_ecoff_info(abfd.get(), md, &d));
  EXPECT_EQ(d.symbolic_header.magic, 0x7009);
  std::map<std::string, EXTR> ext;
  for (int i = 0; i < d.symbolic_header.iextMax; ++i) {
    EXTR e;
    swap32.swap_ext_in(abfd.get(), static_cast<char *>(d.external_ext) + i * swap32.external_ext_size, &e);
    ext[d.ssext + e.asym.iss] = e;
  }
  asection *text = kelv_get_section_by_name(abfd.get(), ".text");
  EXPECT_EQ(ext[".text"].asym.value, text->vma);
  EXPECT_EQ(ext[".text"].asym.st, 4u);  // stLocal
  EXPECT_EQ(ext["run"].asym.sc, scText);
  // The entry function is the first code of the first object, so it has the address of .text
  // itself.
  EXPECT_EQ(ext["run"].asym.value, text->vma);
  EXPECT_EQ(ext["counter"].asym.sc, scSData);
  EXPECT_EQ(ext["_gp_disp"].asym.sc, scAbs);
  // The address has its top bit set and may be sign-extended in a 64-bit value, so the low 32 bits
  // are compared.
  EXPECT_EQ(ext["_gp_disp"].asym.value & 0xffffffffu, 0x80031230u);
  EXPECT_EQ(ext["far_table"].ifd, -1);
  // The reader allocated these tables and no Input owns them here, so the test frees them itself.
  for (void *p : {(void *)d.line, d.external_dnr, d.external_pdr, d.external_sym, d.external_opt,
                  d.external_aux, (void *)d.ss, (void *)d.ssext, d.external_fdr, d.external_rfd,
                  d.external_ext})
    std::free(p);
  std::remove(out.c_str());
}

}  // namespace
