// ECOFF objects, executables and archives that the library writes (through
// kelv-copy, kelv-link and kelv-ar, in both byte orders) read back the same
// with the library and with ecoff-read.py, a reader of the format written
// apart from the library; and that reader refuses files that do not add up,
// so that agreeing with it means something.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/command.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "ecoff/ecoff-internal.h"
#include "kelv-syms.h"

namespace {

// Compares two readings of the same ECOFF file as plain text. dump_object and dump_archive build
// the library's reading line by line through format, and EcoffReader::read runs the separate
// reader, whose output must match to the character, so wording and line order here are tied to
// that program. write_files makes the inputs with the tools. One test compares the two readings,
// one compares the reader's dumps of a file and its copy after what_a_copy_keeps has filtered
// them, and one damages single fields and expects the reader to fail with a fitting message.
std::string format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 511 characters is cut, and the newline is added afterwards, so a cut line still
  // ends properly.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return std::string(buf) + "\n";
}

// Variadic arguments are not converted to what the format asks for, so values printed with %llx or
// %llu are cast to exactly that type.
unsigned long long ull(kelv_vma v) { return static_cast<unsigned long long>(v); }

// The library's view of one ECOFF object, in the reader's text form.
std::string dump_object(kelv *abfd) {
  const ecoff_backend_data *backend = ecoff_backend(abfd);
  std::string out = format("object %s", abfd->xvec->header_byteorder == KELV_ENDIAN_BIG ? "big" : "little");
  // Room for the file header of 20 bytes and, right behind it, the optional header of 56.
  unsigned char raw[20 + 56];
  EXPECT_EQ(kelv_seek(abfd, 0, SEEK_SET), 0);
  EXPECT_EQ(kelv_bread(raw, 20, abfd), 20u);
  internal_filehdr f;
  backend->coff._kelv_coff_swap_filehdr_in(abfd, raw, &f);
  out += format("filehdr magic 0x%x nscns %u symptr 0x%llx nsyms %d opthdr %u flags 0x%x", f.f_magic,
                f.f_nscns, ull(f.f_symptr), f.f_nsyms, f.f_opthdr, f.f_flags);
  if (f.f_opthdr != 0) {
    // This read carries on where the file header ended, so nothing may move the file position in
    // between.
    EXPECT_EQ(kelv_bread(raw + 20, 56, abfd), 56u);
    internal_aouthdr a{};
    backend->coff._kelv_coff_swap_aouthdr_in(abfd, raw + 20, &a);
    // The entry point and gp that the library keeps in the descriptor must be those of the raw
    // header.
    EXPECT_EQ(abfd->start_address, a.entry);
    EXPECT_EQ(ecoff_data(abfd)->gp, a.gp_value);
    // The mask keeps the low 16 bits of the magic, so that a sign-extended value would not print
    // with leading f's.
    out += format("aouthdr magic 0x%x vstamp %d tsize 0x%llx dsize 0x%llx bsize 0x%llx entry 0x%llx "
                  "text_start 0x%llx data_start 0x%llx bss_start 0x%llx gprmask 0x%x "
                  "cprmask 0x%x 0x%x 0x%x 0x%x gp 0x%llx",
                  a.magic & 0xffff, a.vstamp, ull(a.tsize), ull(a.dsize), ull(a.bsize), ull(a.entry),
                  ull(a.text_start), ull(a.data_start), ull(a.bss_start), a.gprmask, a.cprmask[0],
                  a.cprmask[1], a.cprmask[2], a.cprmask[3], ull(a.gp_value));
  }
  for (asection *s = abfd->sections; s != nullptr; s = s->next)
    out += format("section %s vma 0x%llx lma 0x%llx size 0x%llx at 0x%llx relocs %u at 0x%llx lines %u at 0x%llx",
                  s->name, ull(s->vma), ull(s->lma), ull(s->_raw_size), ull(s->filepos), s->reloc_count,
                  ull(s->rel_filepos), s->lineno_count, ull(s->line_filepos));

  // The table is kept to the end of the function, because the relocations below are resolved
  // against its symbols.
  Symtab t = read_symtab(abfd);
  EXPECT_GE(t.count, 0);
  const ecoff_debug_info &debug = ecoff_data(abfd)->debug_info;
  const ecoff_debug_swap &swap = backend->debug_swap;
  if (f.f_symptr != 0) {
    const HDRR &h = debug.symbolic_header;
    out += format("symhdr vstamp %d lines %d bytes %llu dn %d pd %d sym %d opt %d aux %d ss %d ssext %d "
                  "fd %d rfd %d ext %d",
                  h.vstamp, h.ilineMax, ull(h.cbLine), h.idnMax, h.ipdMax, h.isymMax, h.ioptMax, h.iauxMax,
                  h.issMax, h.issExtMax, h.ifdMax, h.crfd, h.iextMax);
    // Locals are collected apart, because their lines come after the file descriptors while the
    // loop meets them among the symbols.
    std::string locals;
    for (long i = 0; i < t.count; ++i) {
      auto *sym = reinterpret_cast<ecoff_symbol_type *>(t.syms[i]);
      // A canonical value is relative to its section. Adding the section's address gives the
      // absolute one: 0x10 in a section at 0x1000 prints as 0x1010.
      kelv_vma value = sym->symbol.value + sym->symbol.section->vma;
      if (sym->local) {
        // The record's own value: a linker's locals of scUndefined keep
        // their address there, which the canonical symbol drops.
        SYMR s;
        swap.swap_sym_in(abfd, sym->native, &s);
        locals += format("local %s value 0x%llx st %u sc %u index %u", sym->symbol.name, ull(s.value), s.st,
                         s.sc, s.index);
        continue;
      }
      EXTR e;
      // The type, class and index are taken from the record in the file, as the generic symbol has
      // no fields for them.
      swap.swap_ext_in(abfd, sym->native, &e);
      out += format("ext %s value 0x%llx st %u sc %u index %u ifd %d weak %u", sym->symbol.name, ull(value),
                    e.asym.st, e.asym.sc, e.asym.index, e.ifd, e.weakext);
    }
    for (int32_t i = 0; i < debug.symbolic_header.ifdMax; ++i) {
      const FDR &fd = debug.fdr[i];
      // An rss of -1 marks a file without a name. Otherwise rss counts from the file's own part of
      // the string table, which starts at issBase.
      const char *name = fd.rss == -1 ? "" : debug.ss + fd.issBase + fd.rss;
      out += format("fdr %s adr 0x%llx syms %d lines %d procs %d aux %d", name, ull(fd.adr), fd.csym,
                    fd.cline, fd.cpd, fd.caux);
    }
    out += locals;
  }

  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if (s->reloc_count == 0) continue;
    std::vector<arelent *> r(static_cast<std::size_t>(kelv_get_reloc_upper_bound(abfd, s)) / sizeof(arelent *));
    EXPECT_EQ(kelv_canonicalize_reloc(abfd, s, r.data(), t.syms.data()), static_cast<long>(s->reloc_count));
    // The raw records, 8 bytes each, are read as well, because the canonical form does not show
    // whether the symbol was external or which index was stored. Record i is paired with canonical
    // relocation i.
    std::vector<unsigned char> ext(8 * s->reloc_count);
    EXPECT_EQ(kelv_seek(abfd, s->rel_filepos, SEEK_SET), 0);
    EXPECT_EQ(kelv_bread(ext.data(), ext.size(), abfd), ext.size());
    for (unsigned i = 0; i < s->reloc_count; ++i) {
      internal_reloc in;
      backend->swap_reloc_in(abfd, ext.data() + 8 * i, &in);
      // The canonical address is an offset into the section, so the section's address is added
      // back to match the record.
      out += format("reloc %s 0x%llx %s ext %u index %d sym %s", s->name, ull(r[i]->address + s->vma),
                    r[i]->howto->name, in.r_extern, in.r_symndx, (*r[i]->sym_ptr_ptr)->name);
    }
  }
  return out;
}

// The library's view of an ECOFF archive: its map in slot order, then
// each member.
std::string dump_archive(kelv *arch) {
  // The raw map is one word with the slot count, then 8 bytes per slot, then the size of the
  // strings. With 8 slots that size is at 4 + 64 = 68.
  const auto *raw = static_cast<const ecoff_raw_armap *>(kelv_ardata(arch)->tdata);
  EXPECT_TRUE(arch->has_armap);
  EXPECT_NE(raw, nullptr);
  // A failed EXPECT does not leave the function, so a missing map has to return here before it is
  // dereferenced.
  if (raw == nullptr) return "";
  uint32_t slots = static_cast<uint32_t>(arch->xvec->kelv_h_getx32(raw->map));
  std::string out = format("archive %s map slots %u strings %u",
                           arch->xvec->header_byteorder == KELV_ENDIAN_BIG ? "big" : "little", slots,
                           static_cast<unsigned>(arch->xvec->kelv_h_getx32(raw->map + 4 + 8 * slots)));
  artdata *ar = kelv_ardata(arch);
  for (symindex i = 0; i < ar->symdef_count; ++i) {
    kelv *member = _kelv_get_elt_at_filepos(arch, ar->symdefs[i].file_offset);
    // A map entry that leads to no member prints "?", which shows up as a difference in the
    // comparison instead of a crash.
    out += format("mapsym %s %s", ar->symdefs[i].name, member != nullptr ? member->filename : "?");
  }
  for (kelv *m = kelv_openr_next_archived_file(arch, nullptr); m != nullptr;
       m = kelv_openr_next_archived_file(arch, m)) {
    out += format("member %s size %llu", m->filename,
                  ull(static_cast<areltdata *>(m->arelt_data)->parsed_size));
    // Recognition must come before dump_object, which uses the sections and ECOFF data that it
    // sets up.
    EXPECT_TRUE(kelv_check_format(m, kelv_object)) << m->filename;
    out += dump_object(m);
  }
  return out;
}

// The tag selects the fixture files, as in convert_a_el.o. The target is both passed to the tools
// and expected as the name of the format recognised later.
struct Endian {
  const char *tag;
  const char *target;
};
constexpr Endian endians[] = {{"el", "ecoff-littlemips"}, {"eb", "ecoff-bigmips"}};

class EcoffReader : public KelvTest {
 protected:
  std::string fixture(const std::string &name) { return std::string(CONVERT_FIXTURE_DIR) + "/" + name; }

  void tool(const std::string &command) {
    int status = -1;
    // Error output is merged into the output. The status starts at -1, so a command that never
    // sets it counts as failed.
    run_command(command + " 2>&1", "", &status);
    ASSERT_EQ(status, 0) << command;
  }

  // The reader's dump of a file; its exit status in `status`, and what it
  // said on its error stream in `err`.
  std::string read(const std::string &file, int *status, std::string *err = nullptr) {
    const std::string &e = path("reader.err");
    // The error stream goes to a file of its own, so that messages cannot mix with the dump being
    // compared. The next run overwrites that file.
    std::string out = run_command(std::string(PYTHON3) + " " + ECOFF_READ + " '" + file + "' 2>'" + e + "'", "",
                                  status);
    if (err != nullptr) *err = read_text(e);
    return out;
  }

  // The files the library writes: converted objects, a relocatable link of
  // them, executables linked from them and from the ELF objects (whose
  // symbols become file descriptors and local symbols), an archive of them.
  std::vector<std::pair<std::string, kelv_format>> write_files(const Endian &e) {
    // The names do not depend on the byte order, so a second call replaces the files of the first.
    // Callers finish with one set before asking for the next. a.o and b.o come first because the
    // links and the archive take them as input.
    std::string t = e.tag, a = path("a.o"), b = path("b.o");
    tool(std::string(KELV_COPY) + " -O " + e.target + " " + fixture("convert_a_" + t + ".o") + " " + a);
    tool(std::string(KELV_COPY) + " -O " + e.target + " " + fixture("convert_b_" + t + ".o") + " " + b);
    std::string link = std::string(KELV_LINK) + " -O " + e.target;
    tool(link + " -r -o " + path("rel.o") + " " + a + " " + b);
    tool(link + " -e run -Ttext 0x80020000 -o " + path("exe") + " " + a + " " + b);
    tool(link + " -e run -Ttext 0x80020000 -o " + path("exe-elf") + " " + fixture("convert_a_" + t + ".o") +
         " " + fixture("convert_b_" + t + ".o"));
    tool(std::string(KELV_AR) + " " + path("lib.a") + " " + a + " " + b);
    // Each file is paired with the format it must be opened as.
    return {{a, kelv_object},          {b, kelv_object},           {path("rel.o"), kelv_object},
            {path("exe"), kelv_object}, {path("exe-elf"), kelv_object}, {path("lib.a"), kelv_archive}};
  }
};

TEST_F(EcoffReader, WrittenFilesReadTheSameWithTheIndependentReader) {
  for (const Endian &e : endians) {
    // Inside this loop `format` is the second half of the pair and hides the function of that
    // name.
    for (const auto &[file, format] : write_files(e)) {
      SCOPED_TRACE(std::string(e.tag) + " " + file);
      std::string lib;
      if (format == kelv_archive) {
        ArchivePtr arch(kelv_openr(keep_path(file), nullptr));
        ASSERT_TRUE(kelv_check_format(arch.get(), kelv_archive)) << kelv_errmsg(kelv_get_error());
        // The file was opened without naming a target, so this checks that recognition chose the
        // right byte order by itself.
        ASSERT_STREQ(arch->xvec->name, e.target);
        lib = dump_archive(arch.get());
      } else {
        KelvPtr abfd = open_object(file);
        ASSERT_NE(abfd, nullptr) << kelv_errmsg(kelv_get_error());
        ASSERT_STREQ(abfd->xvec->name, e.target);
        lib = dump_object(abfd.get());
      }
      int status = -1;
      std::string err;
      std::string independent = read(file, &status, &err);
      // Checked before the comparison, so that a refusal is reported with the reader's own message
      // and not as a difference in text.
      ASSERT_EQ(status, 0) << err;
      EXPECT_EQ(lib, independent);
    }
  }
}

// kelv-copy of an ECOFF object or executable into its own format keeps
// every section (a .bss too), symbol and relocation, and the places and
// sizes of the sections at an address (an executable linked from ELF
// inputs has them at addresses of less than ECOFF's alignment, to which
// the writer pads). The file layout is the copy's own.
std::string what_a_copy_keeps(const std::string &dump) {
  std::string kept;
  std::size_t from = 0;
  while (from < dump.size()) {
    std::size_t end = dump.find('\n', from);
    // A last line without a newline is handled too: it ends at the end of the text, and the next
    // start lies past it, which ends the loop.
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(from, end - from);
    from = end + 1;
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    auto starts = [&](const char *p) { return line.rfind(p, 0) == 0; };
    if (starts("section ")) {
      // Sections at address 0 are dropped, with .bss as the exception. The space after 0x0 is part
      // of the match.
      if (line.find(" vma 0x0 ") != std::string::npos && !starts("section .bss ")) continue;
      // The first " at 0x" is the file position of the contents, so "size 0x40 at 0xd0 relocs 2"
      // becomes "size 0x40 relocs 2".
      line.erase(line.find(" at 0x"), line.find(" relocs") - line.find(" at 0x"));
    } else if (!starts("aouthdr ") && !starts("ext ") && !starts("reloc ") && !starts("local ") &&
               !starts("fdr ")) {
      continue;
    }
    kept += line + "\n";
  }
  return kept;
}

TEST_F(EcoffReader, CopiesIntoEcoffKeepEverything) {
  for (const Endian &e : endians) {
    for (const auto &[file, format] : write_files(e)) {
      // The archive is left out, since the comparison is about single objects and executables.
      if (format != kelv_object) continue;
      SCOPED_TRACE(std::string(e.tag) + " " + file);
      const std::string copy = file + ".copy";
      // No -O is given, so the format of the copy is left to follow the input.
      tool(std::string(KELV_COPY) + " '" + file + "' '" + copy + "'");
      int status = -1;
      std::string err;
      const std::string original = what_a_copy_keeps(read(file, &status, &err));
      ASSERT_EQ(status, 0) << err;
      // Two dumps that both lack a .bss would compare equal, so its presence is checked first.
      EXPECT_NE(original.find("section .bss "), std::string::npos);
      EXPECT_EQ(what_a_copy_keeps(read(copy, &status, &err)), original);
      EXPECT_EQ(status, 0) << err;
    }
  }
}

// One row per field that stops a file from adding up; the reader must
// refuse each, naming what is wrong.
TEST_F(EcoffReader, ReaderRefusesWhatDoesNotAddUp) {
  // Only the little-endian files are used, which is why the helpers below read and write the low
  // byte first.
  write_files(endians[0]);
  const std::string object = read_text(path("a.o")), archive = read_text(path("lib.a"));
  // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended into the higher
  // bits.
  auto le32 = [](const std::string &b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  auto put32 = [](std::string &b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The file header holds the position of the symbolic header at offset 8.
  const uint32_t symptr = le32(object, 8);
  // The first section header follows the two headers, at 76, and is taken to be that of .text. Its
  // contents position is at +20 and its relocation position at +24.
  const std::size_t text_header = 20 + 56;
  const uint32_t text_relocs = le32(object, text_header + 24);
  // The first member header after the map and its slot table.
  const std::size_t map = 8 + 60;
  // `what` labels the case, `expect` is a piece of the reader's message, and `in_archive` decides
  // whether the archive or the object is damaged.
  struct Row {
    const char *what, *expect;
    bool in_archive;
    std::function<void(std::string &)> patch;
  };
  // The patches overwrite bytes in place, so sizes and all other positions stay valid and the
  // named field is the one thing wrong. Or-ing 0x78 into a relocation's last byte, for example,
  // changes type bits but leaves the external bit 0x80 alone.
  const Row rows[] = {
      {"magic", "not a MIPS ECOFF file", false, [&](std::string &b) { b[0] = 0x63; }},
      {"optional header size", "optional header", false, [&](std::string &b) { b[16] = 28; }},
      {"section contents past the end", "contents of .text", false,
       [&](std::string &b) { put32(b, text_header + 20, 0x7fffff00); }},
      {"relocation type", "type", false, [&](std::string &b) { b[text_relocs + 7] = char(0x78 | b[text_relocs + 7]); }},
      {"relocation outside its section", "outside its section", false,
       [&](std::string &b) { put32(b, text_relocs, 0x10000); }},
      {"relocation symbol past the externals", "past the externals", false,
       [&](std::string &b) {
         // The case needs an external relocation, marked by bit 0x80 of its last byte, so the
         // search steps over the others, 8 bytes at a time.
         std::size_t at = text_relocs;
         while ((uint8_t(b[at + 7]) & 0x80) == 0) at += 8;
         // This is the low byte of the symbol index, so the index becomes at least 127.
         b[at + 4] = 0x7f;
       }},
      {"symbolic header magic", "symbolic header magic", false, [&](std::string &b) { b[symptr] = 0; }},
      {"external strings past the end", "external strings", false,
       [&](std::string &b) { put32(b, symptr + 64, 0x100000); }},
      {"external name offset", "string offset", false,
       [&](std::string &b) { put32(b, le32(b, symptr + 92) + 4, 0x1000); }},
      {"external file index", "file index", false,
       [&](std::string &b) { b[le32(b, symptr + 92) + 2] = 5; }},
      {"map slot count", "no power of two", true, [&](std::string &b) { put32(b, map, 3); }},
      {"map member position", "no member at", true,
       [&](std::string &b) {
         // The slots start after the count word. The second word of a slot is the member's
         // position, and 0 there means the slot is empty.
         std::size_t at = map + 4;
         while (le32(b, at + 4) == 0) at += 8;
         // Two bytes further on lies inside the member's header, where no member starts.
         put32(b, at + 4, le32(b, at + 4) + 2);
       }},
      {"map symbol off its probe path", "probe path", true,
       [&](std::string &b) {
         // Move the first used slot's entry to an empty slot.
         std::size_t used = map + 4, empty = map + 4;
         while (le32(b, used + 4) == 0) used += 8;
         while (le32(b, empty + 4) != 0) empty += 8;
         // The entry itself stays valid and only its slot changes, so a search that follows the
         // probe path from the symbol's hash no longer meets it.
         b.replace(empty, 8, b.substr(used, 8));
         // The old slot is cleared, or the symbol would still be found there.
         put32(b, used, 0);
         put32(b, used + 4, 0);
       }},
      {"member size", "runs past the end", true, [&](std::string &b) { b.replace(8 + 48, 8, "99999999"); }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from a fresh copy, so damage does not carry over to the next.
    std::string b = row.in_archive ? archive : object;
    row.patch(b);
    const std::string &p = write_file("bad", std::vector<uint8_t>(b.begin(), b.end()));
    int status = -1;
    std::string err;
    read(p, &status, &err);
    // An uncaught Python exception also exits with 1, so the message is checked as well to tell a
    // refusal from a crash.
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(row.expect), std::string::npos) << err;
  }
}

}  // namespace
