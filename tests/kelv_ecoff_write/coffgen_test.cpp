// The COFF symbol-table support over a small COFF format the test supplies
// (18-byte little-endian symbol and auxiliary records): names inline, in
// the string table, in ".debug" and in file auxiliaries; auxiliary indexes
// turned into pointers only when they name an entry, and pointers back
// into numbers when written or handed out; malformed counts, sizes and
// offsets refused with the library's errors; section numbers, header
// sizes and local labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/kelv_test.h"
#include "ecoff/coffgen.h"

namespace {

// The bytes are joined lowest first, so the result does not depend on the host's byte order. The
// top byte is cast before its shift, because a value of 0x80 or more moved up 24 bits would run
// into the sign bit of an int.
uint32_t le32(const void *p) {
  const auto *b = static_cast<const unsigned char *>(p);
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}
uint16_t le16(const void *p) {
  const auto *b = static_cast<const unsigned char *>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Keeps both readings of the record's first eight bytes: the raw characters in n_name and the two
// words in n_zeroes and n_offset. A zero first word means that the name is not inline and that
// n_offset locates it.
void swap_sym_in(kelv *, const void *ext, internal_syment *in) {
  const auto *b = static_cast<const unsigned char *>(ext);
  *in = {};
  std::memcpy(in->n_name, b, 8);
  in->n_zeroes = le32(b);
  in->n_offset = le32(b + 4);
  in->n_value = le32(b + 8);
  // The 16 bits pass through int16_t so that the special section numbers stay negative: a stored
  // 0xfffe becomes -2, not 65534.
  in->n_scnum = static_cast<int16_t>(le16(b + 12));
  in->n_type = le16(b + 14);
  in->n_sclass = b[16];
  in->n_numaux = b[17];
}

// An auxiliary record carries no tag of its own, so the class and type of the symbol before it
// choose the layout. The same first word is a file name's zero marker, a section length or a tag
// index.
void swap_aux_in(kelv *, const void *ext, int type, int cls, int, int, internal_auxent *in) {
  const auto *b = static_cast<const unsigned char *>(ext);
  *in = {};
  if (cls == C_FILE) {
    in->x_fzeroes = le32(b);
    in->x_foffset = le32(b + 4);
    std::memcpy(in->x_fname, b, 14);
  } else if (cls == C_STAT && type == 0) {
    in->x_scnlen = le32(b);
    in->x_nreloc = le16(b + 4);
    in->x_nlinno = le16(b + 6);
  } else {
    // Indexes are still plain numbers here. Turning those that name an entry into pointers is left
    // to coff_get_normalized_symtab, which knows the size of the table.
    in->x_tagndx = static_cast<long>(le32(b));
    in->x_lnno = le16(b + 4);
    in->x_size = le16(b + 6);
    in->x_lnnoptr = static_cast<long>(le32(b + 8));
    in->x_endndx = static_cast<long>(le32(b + 12));
  }
}

void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// The inverse of swap_sym_in. n_zeroes alone chooses the form, so a caller that wants an inline
// name written must leave that field nonzero. The return value is the size of the record.
unsigned int swap_sym_out(kelv *, const internal_syment *in, void *ext) {
  auto *b = static_cast<unsigned char *>(ext);
  if (in->n_zeroes == 0) {
    put32(b, 0);
    put32(b + 4, in->n_offset);
  } else {
    std::memcpy(b, in->n_name, 8);
  }
  put32(b + 8, static_cast<uint32_t>(in->n_value));
  put16(b + 12, static_cast<uint16_t>(in->n_scnum));
  put16(b + 14, in->n_type);
  b[16] = in->n_sclass;
  b[17] = in->n_numaux;
  return 18;
}

// For a file record, a nonzero x_foffset selects the string table form. Zero can serve as "inline"
// because the table's first four bytes are its own size, so no string starts there. For other
// classes only the tag and end indexes are stored; a line pointer or section length has to be
// checked in memory, not in the written file.
unsigned int swap_aux_out(kelv *, const internal_auxent *in, int, int cls, int, int, void *ext) {
  auto *b = static_cast<unsigned char *>(ext);
  if (cls == C_FILE) {
    if (in->x_foffset != 0) {
      put32(b, 0);
      put32(b + 4, in->x_foffset);
    } else {
      std::memcpy(b, in->x_fname, 14);
    }
  } else {
    put32(b, static_cast<uint32_t>(in->x_tagndx));
    put32(b + 12, static_cast<uint32_t>(in->x_endndx));
  }
  return 18;
}

// 10-byte relocation records: address, symbol index, type.
void swap_reloc_in(kelv *, const void *ext, internal_reloc *in) {
  const auto *b = static_cast<const unsigned char *>(ext);
  *in = {};
  in->r_vaddr = le32(b);
  in->r_symndx = static_cast<int32_t>(le32(b + 4));
  in->r_type = le16(b + 8);
}

// 6-byte line records: address or symbol index, then the line.
unsigned int swap_lineno_out(kelv *, const internal_lineno *in, void *ext) {
  auto *b = static_cast<unsigned char *>(ext);
  put32(b, static_cast<uint32_t>(in->l_addr));
  put16(b + 4, static_cast<uint16_t>(in->l_lnno));
  return 6;
}

// Stands in for reading the symbols: it reports success with a count of zero, so that the symbol
// table bound can be asked for without any canonical symbols having been built.
bool no_symbols(kelv *abfd) {
  abfd->symcount = 0;
  return true;
}

// The record sizes given here must agree with the swap functions above: 18 bytes for symbols and
// auxiliaries, 10 for relocations, 6 for line entries. The library steps through the file by these
// sizes, so a mismatch would shift each record after the first. Members not assigned keep their
// zero or null value.
coff_backend make_backend() {
  coff_backend b{};
  b.coff._kelv_filhsz = 20;
  b.coff._kelv_aoutsz = 28;
  b.coff._kelv_scnhsz = 40;
  b.coff._kelv_symesz = 18;
  b.coff._kelv_auxesz = 18;
  // Matches the 14 characters that swap_aux_in and swap_aux_out copy for an inline file name.
  b.coff._kelv_filnmlen = 14;
  b.coff._kelv_coff_long_filenames = true;
  b.coff._kelv_coff_slurp_symbol_table = no_symbols;
  b.syms._kelv_coff_swap_sym_in = swap_sym_in;
  b.syms._kelv_coff_swap_aux_in = swap_aux_in;
  b.syms._kelv_coff_swap_sym_out = swap_sym_out;
  b.syms._kelv_coff_swap_reloc_in = swap_reloc_in;
  b.syms._kelv_coff_swap_lineno_out = swap_lineno_out;
  b.coff._kelv_linesz = 6;
  b.coff._kelv_relsz = 10;
  b.syms._kelv_coff_swap_aux_out = swap_aux_out;
  return b;
}
// Lives as long as the program, since the target vectors built by the fixture keep only a pointer
// to it.
const coff_backend test_backend = make_backend();

// The same format, keeping the names of one storage class in ".debug"
// behind a 2-byte length.
constexpr unsigned char C_GSYM = 128;
// Differs from make_backend in two settings: the length prefix, and the test that picks the
// symbols whose long names belong in ".debug". Short names of that class still go inline.
coff_backend make_debug_backend() {
  coff_backend b = make_backend();
  b.coff._kelv_coff_debug_string_prefix_length = 2;
  b.syms._kelv_coff_symname_in_debug = [](kelv *, const internal_syment *s) { return s->n_sclass == C_GSYM; };
  return b;
}
const coff_backend debug_backend = make_debug_backend();

// One 18-byte record.
struct Rec {
  unsigned char b[18] = {};
  // Builds a symbol record. A name of eight characters fills its field with no terminator, and a
  // longer one is cut. An empty name together with offset 0 leaves all eight name bytes zero,
  // which is a symbol with no name.
  static Rec sym(const std::string &inline_name, uint32_t offset, uint32_t value, int16_t scnum,
                 uint16_t type, unsigned char cls, unsigned char numaux) {
    Rec r;
    std::memcpy(r.b, inline_name.data(), std::min<std::size_t>(inline_name.size(), 8));
    // The offset shares bytes 4 to 7 with the inline characters, so it is stored only when there
    // is no inline name. An offset passed along with a name is ignored.
    if (inline_name.empty()) put32(r.b + 4, offset);
    put32(r.b + 8, value);
    put16(r.b + 12, static_cast<uint16_t>(scnum));
    put16(r.b + 14, type);
    r.b[16] = cls;
    r.b[17] = numaux;
    return r;
  }
  // Puts the two indexes where swap_aux_in looks for them, at bytes 0 and 12. After a section
  // definition the first word is read as the section length instead, and the second is not read.
  static Rec aux(uint32_t tag, uint32_t end) {
    Rec r;
    put32(r.b, tag);
    put32(r.b + 12, end);
    return r;
  }
  // An auxiliary with only a line number, at the bytes swap_aux_in reads as x_lnno. The
  // nearest-line test uses it to give each function its base line.
  static Rec lnno(uint16_t line) {
    Rec r;
    put16(r.b + 4, line);
    return r;
  }
  static Rec file(const std::string &inline_name, uint32_t offset) {
    Rec r;
    std::memcpy(r.b, inline_name.data(), std::min<std::size_t>(inline_name.size(), 14));
    if (inline_name.empty()) put32(r.b + 4, offset);
    return r;
  }
};

// Not zero, because a symbol position of 0 stands for a descriptor without a symbol table, as
// MalformedTablesAreRefused shows.
constexpr uint32_t sym_filepos = 16;

// Lays out filler, records, then the string table with its size word. The size counts its own four
// bytes: the 31 bytes of sample_strings give 35. A nonzero size_word replaces the computed size to
// make a malformed table, and with_size = false ends the file right after the records, dropping
// the strings too.
std::vector<uint8_t> image(const std::vector<Rec> &recs, const std::string &strings, bool with_size = true,
                           uint32_t size_word = 0) {
  std::vector<uint8_t> img(sym_filepos, 0xee);
  for (const Rec &r : recs) img.insert(img.end(), r.b, r.b + 18);
  if (with_size) {
    uint32_t size = size_word != 0 ? size_word : static_cast<uint32_t>(strings.size() + 4);
    for (int i = 0; i < 4; i++) img.push_back(static_cast<uint8_t>(size >> (8 * i)));
    img.insert(img.end(), strings.begin(), strings.end());
  }
  return img;
}

// Offsets into the table include the size word, so the first string is at 4. It takes 11
// characters and a terminator, which puts the second at 4 + 12 = 16. The sample records use these
// two offsets, so a change here must be carried over to them.
std::string sample_strings() {
  return std::string("a_long_name") + '\0' + "a_long_file_name.c" + '\0';
}

// A file symbol with a long name, a function, a name in the string table,
// an empty name, a section definition and a file symbol with a short name.
std::vector<Rec> sample_records() {
  // Entry numbers count the auxiliaries as well as the symbols, so the symbols sit at 0, 2, 4, 5,
  // 6 and 8. The tests address entries by these numbers; inserting a record means renumbering
  // them.
  return {
      Rec::sym(".file", 0, 3, -2, 0, C_FILE, 1),       // 0
      Rec::file("", 16),                                // 1: long file name
      Rec::sym("abcdefgh", 0, 0x10, 1, 0x20, C_EXT, 1), // 2: a function, 8 characters inline
      Rec::aux(99, 4),                                  // 3: tag index past the table, end index 4
      Rec::sym("", 4, 0x20, 1, 0, C_EXT, 0),            // 4: name in the string table
      Rec::sym("", 0, 0, 0, 0, C_EXT, 0),               // 5: no name
      Rec::sym(".text", 0, 0, 1, 0, C_STAT, 1),         // 6: a section definition
      Rec::aux(2, 2),                                   // 7: its fields stay numbers
      Rec::sym(".file", 0, 0, -2, 0, C_FILE, 1),        // 8
      Rec::file("short.c", 0),                          // 9
  };
}

// Gives each test descriptors whose target vector is a private copy, so replacing operations does
// not touch the library's own vector. The descriptors point into the fixture's members, so they
// must be closed before the fixture goes away; handles local to a test body are.
class CoffGen : public KelvTest {
 protected:
  // A descriptor of the test format over `bytes`, with `count` entries.
  KelvPtr open(const std::vector<uint8_t> &bytes, unsigned long count, file_ptr filepos = sym_filepos,
               const coff_backend *backend = &test_backend) {
    // The counter gives each image its own file name, since a test may have several descriptors
    // open at once.
    const std::string &p = write_file("coff" + std::to_string(files_++), bytes);
    KelvPtr abfd(kelv_openr(p.c_str(), "ecoff-littlemips"));
    if (abfd == nullptr) return abfd;
    // The copy is made by the first open of a test and reused afterwards, so the back end passed
    // to that first call serves the later ones too. A test that needs two reading back ends cannot
    // get them this way.
    if (target_.name == nullptr) {
      // The ECOFF vector's operations, with the test format's records.
      target_ = *abfd->xvec;
      target_.flavour = kelv_target_coff_flavour;
      target_.backend_data = backend;
      target_._close_and_cleanup = _kelv_coff_close_and_cleanup;
    }
    abfd->xvec = &target_;
    // No format recognition runs on these files, so the private data that it would have set up is
    // filled in by hand: where the symbols start, how many entries there are, and how types are
    // taken apart.
    auto *t = static_cast<coff_tdata *>(kelv_zalloc(abfd.get(), sizeof(coff_tdata)));
    t->sym_filepos = filepos;
    t->raw_syment_count = count;
    // Mask and shift for the derived type: for the functions' type 0x20, (0x20 & 0x30) >> 4 is 2,
    // the COFF code for a function.
    t->local_n_btshft = 4;
    t->local_n_tmask = 0x30;
    abfd->tdata.any = t;
    return abfd;
  }
  // A written descriptor of the test format.
  KelvPtr create(const std::string &name, const coff_backend *backend = &test_backend) {
    // Unlike open, this copies the vector afresh on each call. The caller still has to supply
    // sections and output symbols and call the writing functions itself.
    KelvPtr abfd(kelv_openw(path(name).c_str(), "ecoff-littlemips"));
    if (abfd == nullptr) return abfd;
    writing_ = *abfd->xvec;
    writing_.flavour = kelv_target_coff_flavour;
    writing_.backend_data = backend;
    writing_._close_and_cleanup = _kelv_coff_close_and_cleanup;
    writing_._get_lineno = coff_get_lineno;
    writing_._kelv_set_section_contents = _kelv_generic_set_section_contents;
    // Closing a written descriptor asks the vector to write the contents for its format. These
    // stubs only report success, so the file holds just what the test wrote, at the positions it
    // chose.
    for (auto &w : writing_._kelv_write_contents) w = [](kelv *) { return true; };
    abfd->xvec = &writing_;
    abfd->format = kelv_object;
    auto *t = static_cast<coff_tdata *>(kelv_zalloc(abfd.get(), sizeof(coff_tdata)));
    t->sym_filepos = sym_filepos;
    abfd->tdata.any = t;
    return abfd;
  }
  // Reading and writing have separate vectors because EntryPointersBecomeNumbers has a descriptor
  // of each kind open at the same time.
  kelv_target target_{};
  kelv_target writing_{};
  int files_ = 0;
};

TEST_F(CoffGen, NormalisedNamesAndAuxiliaryPointers) {
  const std::string strings = sample_strings();
  const std::vector<Rec> recs = sample_records();
  KelvPtr abfd = open(image(recs, strings), recs.size());
  ASSERT_NE(abfd, nullptr);
  combined_entry_type *t = coff_get_normalized_symtab(abfd.get());
  ASSERT_NE(t, nullptr) << kelv_errmsg(kelv_get_error());
  EXPECT_EQ(coff_get_normalized_symtab(abfd.get()), t);  // once per descriptor
  // A file symbol takes its name from its auxiliary, here offset 16 in the string table, and not
  // from the ".file" in its own record.
  EXPECT_STREQ(t[0].u.syment.n_ptr, "a_long_file_name.c");
  EXPECT_STREQ(t[2].u.syment.n_ptr, "abcdefgh");
  EXPECT_STREQ(t[4].u.syment.n_ptr, "a_long_name");
  EXPECT_STREQ(t[5].u.syment.n_ptr, "");
  EXPECT_STREQ(t[6].u.syment.n_ptr, ".text");
  EXPECT_STREQ(t[8].u.syment.n_ptr, "short.c");
  EXPECT_EQ(t[2].u.syment.n_value, 0x10u);

  // 4 is below the table's 10 entries, so the number is replaced by the address of entry 4 and the
  // flag records that the pointer member is the one to use.
  EXPECT_TRUE(t[3].fix_end);
  EXPECT_EQ(t[3].u.auxent.x_endndx_p, t + 4);
  EXPECT_FALSE(t[3].fix_tag);  // 99 names no entry: it stays a number
  EXPECT_EQ(t[3].u.auxent.x_tagndx, 99);
  // The length 2 would be a valid entry number, but this auxiliary belongs to a static symbol of
  // type 0, so its fields are sizes and counts and must not become pointers.
  EXPECT_FALSE(t[7].fix_tag);
  EXPECT_FALSE(t[7].fix_end);
  // The raw records are released once the normalised table exists.
  EXPECT_EQ(coff_data(abfd.get())->external_syms, nullptr);

  // The internal name of a record, inline or from the table.
  char buf[9];
  internal_syment inl{};
  std::memcpy(inl.n_name, "12345678", 8);
  // n_zeroes does not share storage with n_name in this structure, so it must be set as well: any
  // nonzero value selects the inline name. The buffer has a ninth byte for the terminator that a
  // full eight-character name lacks.
  inl.n_zeroes = 1;
  EXPECT_STREQ(_kelv_coff_internal_syment_name(abfd.get(), &inl, buf), "12345678");
  internal_syment far{};
  far.n_offset = 4;
  EXPECT_STREQ(_kelv_coff_internal_syment_name(abfd.get(), &far, buf), "a_long_name");
  // 31 + 4 = 35 is the size of the whole table and so the first offset outside it; 34 is still
  // inside.
  far.n_offset = static_cast<uint32_t>(strings.size() + 4);
  EXPECT_EQ(_kelv_coff_internal_syment_name(abfd.get(), &far, buf), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
}

TEST_F(CoffGen, MalformedTablesAreRefused) {
  const Rec named = Rec::sym("", 4, 0, 1, 0, C_EXT, 0);
  // Each case breaks one rule. The first symbol claims two auxiliaries when only one record
  // follows. Offset 40 lies beyond a table of 4 + 4 = 8 bytes. A thousand entries would need 18000
  // bytes, far more than the file has. Counts and sizes that exceed the file are reported as
  // truncation, and inconsistent contents as a bad value.
  struct {
    const char *what;
    std::vector<uint8_t> bytes;
    unsigned long count;
    kelv_error_type error;
  } const cases[] = {
      // Auxiliaries running past the table.
      {"numaux", image({Rec::sym("x", 0, 0, 1, 0, C_EXT, 2), Rec::aux(0, 0)}, ""), 2, kelv_error_bad_value},
      // A string offset past the string table.
      {"offset", image({Rec::sym("", 40, 0, 1, 0, C_EXT, 0)}, std::string("abc") + '\0'), 1, kelv_error_bad_value},
      // A file that ends at its symbols has an empty string table.
      {"empty table", image({named}, "", false), 1, kelv_error_bad_value},
      // More entries than the file holds.
      {"count", image({named}, std::string("n") + '\0'), 1000, kelv_error_file_truncated},
      // A string table larger than the file.
      {"table size", image({named}, std::string("n") + '\0', true, 0x7fffffff), 1, kelv_error_file_truncated},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    KelvPtr abfd = open(c.bytes, c.count);
    ASSERT_NE(abfd, nullptr);
    EXPECT_EQ(coff_get_normalized_symtab(abfd.get()), nullptr);
    EXPECT_EQ(kelv_get_error(), c.error);
  }

  // A size word below 4.
  CapturedMessages m;
  // The size word counts itself, so 2 is impossible even for an empty table. The capture is set up
  // before the call so that it collects the message.
  KelvPtr abfd = open(image({named}, "", true, 2), 1);
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(_kelv_coff_read_string_table(abfd.get()), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(m.contains(": bad string table size 2")) << m.text();

  // No symbol table at all.
  KelvPtr none = open(image({}, ""), 0, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(_kelv_coff_read_string_table(none.get()), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_no_symbols);
}

TEST_F(CoffGen, SymbolsPrintedAndCopiedOut) {
  KelvPtr abfd = open(image(sample_records(), sample_strings()), sample_records().size());
  ASSERT_NE(abfd, nullptr);
  kelv *a = abfd.get();
  combined_entry_type *t = coff_get_normalized_symtab(a);
  ASSERT_NE(t, nullptr);
  // Makes a library symbol over an entry of the normalised table. Its own value is left at 0, so
  // the 0x10 printed for the function below must come from the native entry.
  auto symbol = [&](unsigned entry) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(a, sizeof(coff_symbol_type)));
    c->symbol = {a, t[entry].u.syment.n_ptr, 0, 0, &kelv_abs_section, {}};
    c->native = t + entry;
    return &c->symbol;
  };
  // The stream must be closed before the text is used, because open_memstream sets the pointer and
  // size only on a flush or close. The buffer then belongs to the caller, who frees it.
  auto printed = [&](asymbol *sym, kelv_print_symbol_type how) {
    char *text = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    coff_print_symbol(a, f, sym, how);
    std::fclose(f);
    std::string r(text, size);
    std::free(text);
    return r;
  };
  asymbol *fn = symbol(2), *scn = symbol(6), *file = symbol(0);
  EXPECT_EQ(printed(fn, kelv_print_symbol_name), "abcdefgh");
  EXPECT_EQ(printed(fn, kelv_print_symbol_more), "coff n  ");
  // The end index was turned into a pointer on reading and is printed as entry number 4 again,
  // while the tag index 99 never stopped being a number. The type is printed in hexadecimal.
  EXPECT_EQ(printed(fn, kelv_print_symbol_all),
            "[  2](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 1) 0x00000010 abcdefgh\n"
            "AUX tagndx 99 ttlsiz 0x0 lnnos 0 next 4");
  EXPECT_EQ(printed(scn, kelv_print_symbol_all),
            "[  6](sec  1)(fl 0x00)(ty   0)(scl   3) (nx 1) 0x00000000 .text\nAUX scnlen 0x2 nreloc 0 nlnno 0");
  EXPECT_EQ(printed(file, kelv_print_symbol_all),
            "[  0](sec -2)(fl 0x00)(ty   0)(scl 103) (nx 1) 0x00000003 a_long_file_name.c\nFile ");

  // Auxiliaries copied out carry entry numbers; a symbol has only its own.
  internal_auxent aux{};
  // The index counts from the symbol's own auxiliaries, so 0 is entry 3 of the table. The copy has
  // the numbers in place of pointers, with the pointer member cleared, so it stays meaningful
  // apart from the table.
  ASSERT_TRUE(kelv_coff_get_auxent(a, fn, 0, &aux));
  EXPECT_EQ(aux.x_endndx, 4);
  EXPECT_EQ(aux.x_tagndx, 99);
  EXPECT_EQ(aux.x_endndx_p, nullptr);
  // The function has one auxiliary, so index 1 is refused even though the table goes on after it.
  EXPECT_FALSE(kelv_coff_get_auxent(a, fn, 1, &aux));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);

  // A symbol without a record gets one with its class.
  auto *bare = reinterpret_cast<coff_symbol_type *>(coff_make_empty_symbol(a));
  bare->symbol.name = "bare";
  bare->symbol.section = &kelv_und_section;
  bare->symbol.value = 6;
  internal_syment syment{};
  // A newly made symbol has no native record yet, so there is nothing to copy until
  // set_symbol_class creates one. That record takes its section number and value from the symbol:
  // 0 for the undefined section, and 6.
  EXPECT_FALSE(kelv_coff_get_syment(a, &bare->symbol, &syment));
  ASSERT_TRUE(kelv_coff_set_symbol_class(a, &bare->symbol, C_EXT));
  ASSERT_TRUE(kelv_coff_get_syment(a, &bare->symbol, &syment));
  EXPECT_EQ(syment.n_sclass, C_EXT);
  EXPECT_EQ(syment.n_scnum, 0);
  EXPECT_EQ(syment.n_value, 6u);
  // A debugging symbol comes with a record to fill.
  asymbol *debug = coff_kelv_make_debug_symbol(a, nullptr, 0);
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(kelv_is_abs_section(debug->section));
  EXPECT_EQ(debug->flags, KELV_SYM_DEBUGGING);
  ASSERT_TRUE(kelv_coff_get_syment(a, debug, &syment));
  EXPECT_EQ(printed(debug, kelv_print_symbol_more), "coff n  ");
  // Symbols of other formats are not COFF symbols.
  asymbol alien{nullptr, "alien", 0, 0, &kelv_und_section, {}};
  EXPECT_FALSE(kelv_coff_set_symbol_class(a, &alien, C_EXT));
  EXPECT_EQ(kelv_get_error(), kelv_error_invalid_operation);
}

// The calls must keep this order: renumbering settles the order and gives each record its entry
// number, mangling replaces pointers by those numbers, and writing stores the records and then the
// string table. Mangling first would find no numbers to use.
TEST_F(CoffGen, WrittenTablesReadBack) {
  KelvPtr out = create("written");
  ASSERT_NE(out, nullptr);
  kelv *o = out.get();
  asection *text = kelv_make_section_anyway(o, ".text");
  ASSERT_NE(text, nullptr);
  text->target_index = 1;
  text->vma = 0x100;
  // There is no link step, so the section is its own output section; symbol values are written
  // relative to its address, 0x100.
  text->output_section = text;

  // Native symbols: a file with a long name, a function whose auxiliary
  // ends at the symbol after it; symbols of another format around them.
  auto native = [&](const char *name, flagword flags, asection *sec, kelv_vma value, unsigned char cls,
                    uint16_t type, unsigned char numaux) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(o, sizeof(coff_symbol_type)));
    c->symbol = {o, name, value, flags, sec, {}};
    // The auxiliaries must follow their symbol directly in memory, so one block holds both:
    // native[1] is the first auxiliary.
    c->native = static_cast<combined_entry_type *>(kelv_zalloc(o, (1 + numaux) * sizeof(combined_entry_type)));
    c->native->u.syment.n_sclass = cls;
    c->native->u.syment.n_type = type;
    c->native->u.syment.n_numaux = numaux;
    return c;
  };
  coff_symbol_type *file = native("a_rather_long_file.c", KELV_SYM_LOCAL, &kelv_abs_section, 0, C_FILE, 0, 1);
  coff_symbol_type *fn = native("function", KELV_SYM_GLOBAL | KELV_SYM_FUNCTION, text, 8, C_EXT, 0x20, 1);
  asymbol undefined{nullptr, "undefined_name", 0, 0, &kelv_und_section, {}};
  asymbol data{nullptr, "d", 4, KELV_SYM_GLOBAL, text, {}};
  asymbol local{nullptr, "nine_char", 12, KELV_SYM_LOCAL, text, {}};
  coff_symbol_type *after = native("after", KELV_SYM_LOCAL, text, 16, C_STAT, 0, 0);
  // The target is in a separate allocation, so the distance between the two pointers says nothing.
  // The number written comes from the one given to the target by renumbering.
  fn->native[1].u.auxent.x_endndx_p = after->native;
  fn->native[1].fix_end = true;

  // symcount leaves out the null slot at the end. The vector has to live until the symbols are
  // written, since the descriptor only points at it.
  std::vector<asymbol *> syms = {&undefined, &data, &file->symbol, &fn->symbol, &local, &after->symbol, nullptr};
  o->outsymbols = syms.data();
  o->symcount = 6;
  int first_undef = -1;
  ASSERT_TRUE(coff_renumber_symbols(o, &first_undef));
  // Functions and locals first, then other defined symbols, then undefined.
  std::vector<std::string> order;
  for (unsigned i = 0; i < 6; i++) order.push_back(o->outsymbols[i]->name);
  EXPECT_EQ(order, (std::vector<std::string>{"a_rather_long_file.c", "function", "nine_char", "after", "d",
                                             "undefined_name"}));
  EXPECT_EQ(first_undef, 5);
  // Six symbols and two auxiliaries. In the new order the entries are 0 to 1 for the file, 2 to 3
  // for the function, then 4, 5, 6 and 7, which is why the end pointer to "after" becomes 5 below.
  EXPECT_EQ(coff_data(o)->conv_table_size, 8);
  coff_mangle_symbols(o);
  EXPECT_EQ(fn->native[1].u.auxent.x_endndx, 5);
  ASSERT_TRUE(coff_write_symbols(o));
  EXPECT_EQ(coff_data(o)->raw_syment_count, 8u);
  // Closing comes before the file is read again, so that buffered output has reached it.
  out.reset();

  KelvPtr in = open(read_file(path("written")), 8);
  ASSERT_NE(in, nullptr);
  combined_entry_type *t = coff_get_normalized_symtab(in.get());
  ASSERT_NE(t, nullptr) << kelv_errmsg(kelv_get_error());
  // Values are section address plus symbol value, as in 0x100 + 8 = 0x108 for the function.
  // Symbols without a native record get a class from their flags or section: the local one becomes
  // C_STAT, the global and undefined ones C_EXT.
  struct {
    unsigned entry;
    const char *name;
    int scnum;
    kelv_vma value;
    unsigned char cls;
  } const want[] = {
      {0, "a_rather_long_file.c", -2, 0, C_FILE}, {2, "function", 1, 0x108, C_EXT},
      {4, "nine_char", 1, 0x10c, C_STAT},          {5, "after", 1, 0x110, C_STAT},
      {6, "d", 1, 0x104, C_EXT},                   {7, "undefined_name", 0, 0, C_EXT},
  };
  for (const auto &w : want) {
    SCOPED_TRACE(w.name);
    EXPECT_STREQ(t[w.entry].u.syment.n_ptr, w.name);
    EXPECT_EQ(t[w.entry].u.syment.n_scnum, w.scnum);
    EXPECT_EQ(t[w.entry].u.syment.n_value, w.value);
    EXPECT_EQ(t[w.entry].u.syment.n_sclass, w.cls);
  }
  EXPECT_EQ(t[3].u.auxent.x_endndx_p, t + 5);
  // "function" (8 characters) is inline; the longer names are in the table.
  std::vector<uint8_t> img = read_file(path("written"));
  EXPECT_EQ(std::string(img.begin() + sym_filepos + 2 * 18, img.begin() + sym_filepos + 2 * 18 + 8), "function");
  // The string table follows the eight records, at 16 + 8 * 18 = 160. Its size is the size word
  // plus three names with their terminators: 4 + 21 + 10 + 15 = 50. The short names add nothing.
  EXPECT_EQ(le32(img.data() + sym_filepos + 8 * 18), 4 + 21 + 10 + 15);
}

// Long names of the class the back end keeps in ".debug" go there, each
// behind its length, and read back from there; other long names stay in
// the string table.
TEST_F(CoffGen, DebugSectionNamesWrittenAndReadBack) {
  KelvPtr out = create("debugnames", &debug_backend);
  ASSERT_NE(out, nullptr);
  kelv *o = out.get();
  asection *text = kelv_make_section_anyway(o, ".text");
  text->target_index = 1;
  text->output_section = text;
  asection *debug = kelv_make_section_anyway(o, ".debug");
  ASSERT_NE(debug, nullptr);
  debug->flags = KELV_SEC_HAS_CONTENTS;
  debug->alignment_power = 2;
  debug->_raw_size = 40;  // 2 + 19 + 1, then 2 + 13 + 1: 38, aligned to 4
  debug->filepos = 0x100;
  debug->output_section = debug;
  auto native = [&](const char *name, flagword flags, asection *sec, unsigned char cls) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(o, sizeof(coff_symbol_type)));
    c->symbol = {o, name, 4, flags, sec, {}};
    c->native = static_cast<combined_entry_type *>(kelv_zalloc(o, sizeof(combined_entry_type)));
    c->native->u.syment.n_sclass = cls;
    return &c->symbol;
  };
  // "short" has the class kept in ".debug" but fits in eight characters, so it is stored inline
  // and takes no room in the section. That is why only two names count towards the section's size.
  std::vector<asymbol *> syms = {native("a_debug_symbol_name", KELV_SYM_DEBUGGING, &kelv_abs_section, C_GSYM),
                                 native("a_long_external", KELV_SYM_GLOBAL, text, C_EXT),
                                 native("short", KELV_SYM_DEBUGGING, &kelv_abs_section, C_GSYM),
                                 native("second_debug1", KELV_SYM_DEBUGGING, &kelv_abs_section, C_GSYM),
                                 nullptr};
  o->outsymbols = syms.data();
  o->symcount = 4;
  int first_undef = 0;
  ASSERT_TRUE(coff_renumber_symbols(o, &first_undef));
  coff_mangle_symbols(o);
  {
    CapturedMessages m;
    ASSERT_TRUE(coff_write_symbols(o));
    EXPECT_EQ(m.text(), "");  // ".debug" has the size of its names
  }
  out.reset();

  std::vector<uint8_t> img = read_file(path("debugnames"));
  ASSERT_GE(img.size(), 0x100u + 38);
  std::string d(img.begin() + 0x100, img.begin() + 0x100 + 38);
  // Each length covers the name and its terminator: 0x14 is 19 + 1 and 0x0e is 13 + 1. The
  // explicit count of 38 is needed because the text contains zero bytes, at which the string would
  // otherwise end.
  EXPECT_EQ(d, std::string("\x14\0a_debug_symbol_name\0\x0e\0second_debug1\0", 38));
  // The records (the external moved behind the others) point past the
  // lengths; the string table has only the external's name.
  EXPECT_EQ(le32(img.data() + sym_filepos + 4), 2u);
  // The first name takes 2 + 20 = 22 bytes, so the second has its length at 22 and its characters
  // at 24.
  EXPECT_EQ(le32(img.data() + sym_filepos + 2 * 18 + 4), 24u);
  EXPECT_EQ(le32(img.data() + sym_filepos + 3 * 18 + 4), 4u);
  // The string table starts after four records; its size is 4 plus the 15 characters and
  // terminator of "a_long_external".
  EXPECT_EQ(le32(img.data() + sym_filepos + 4 * 18), 4u + 16);

  KelvPtr in = open(img, 4, sym_filepos, &debug_backend);
  ASSERT_NE(in, nullptr);
  // The file has no section headers to read, so the section must be described by hand before the
  // table is normalised, which is when names are fetched from it.
  asection *rdebug = kelv_make_section_anyway(in.get(), ".debug");
  rdebug->flags = KELV_SEC_HAS_CONTENTS;
  rdebug->_raw_size = 38;  // the padding was never written
  rdebug->filepos = 0x100;
  combined_entry_type *t = coff_get_normalized_symtab(in.get());
  ASSERT_NE(t, nullptr) << kelv_errmsg(kelv_get_error());
  const char *want[] = {"a_debug_symbol_name", "short", "second_debug1", "a_long_external"};
  for (int i = 0; i < 4; i++) EXPECT_STREQ(t[i].u.syment.n_ptr, want[i]);
}

// Fields that name another entry while the table is in memory: written as
// entry numbers, handed out as entry numbers (auxiliaries) or as the byte
// distance into the table (values); a line index becomes the file position
// of that line entry.
TEST_F(CoffGen, EntryPointersBecomeNumbers) {
  KelvPtr abfd = open(image(sample_records(), sample_strings()), sample_records().size());
  ASSERT_NE(abfd, nullptr);
  kelv *a = abfd.get();
  combined_entry_type *t = coff_get_normalized_symtab(a);
  ASSERT_NE(t, nullptr);
  // Entry 4 names entry 8 by its value; entry 6's section length names 2.
  t[4].fix_value = true;
  t[4].u.syment.n_value_p = t + 8;
  t[7].fix_scnlen = true;
  t[7].u.auxent.x_scnlen_p = t + 2;
  auto symbol = [&](unsigned entry) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(a, sizeof(coff_symbol_type)));
    c->symbol = {a, t[entry].u.syment.n_ptr, 0x20, 0, &kelv_abs_section, {}};
    c->native = t + entry;
    return &c->symbol;
  };
  asymbol *valued = symbol(4), *scn = symbol(6);
  symbol_info info{};
  coff_get_symbol_info(a, valued, &info);
  // A value is returned as a distance in bytes, so entry 8 gives 8 times the size of an entry in
  // memory, not 8. The section length further down, an auxiliary field, is returned as the entry
  // number 2.
  EXPECT_EQ(info.value, 8 * sizeof(combined_entry_type));
  coff_get_symbol_info(a, scn, &info);
  EXPECT_EQ(info.value, 0x20u);  // a plain value stays
  internal_syment syment{};
  ASSERT_TRUE(kelv_coff_get_syment(a, valued, &syment));
  EXPECT_EQ(syment.n_value, 8 * sizeof(combined_entry_type));
  EXPECT_EQ(syment.n_value_p, nullptr);
  internal_auxent aux{};
  ASSERT_TRUE(kelv_coff_get_auxent(a, scn, 0, &aux));
  EXPECT_EQ(aux.x_scnlen, 2u);

  // Writing: each pointer becomes the entry number it was given.
  KelvPtr out = create("mangled");
  kelv *o = out.get();
  asection *text = kelv_make_section_anyway(o, ".text");
  text->output_section = text;
  text->line_filepos = 300;
  auto native = [&](asection *sec, flagword flags, unsigned char numaux) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(o, sizeof(coff_symbol_type)));
    c->symbol = {o, "s", 0, flags, sec, {}};
    c->native = static_cast<combined_entry_type *>(kelv_zalloc(o, (1 + numaux) * sizeof(combined_entry_type)));
    c->native->u.syment.n_numaux = numaux;
    return c;
  };
  coff_symbol_type *target = native(text, KELV_SYM_LOCAL, 0);
  coff_symbol_type *by_value = native(text, KELV_SYM_LOCAL, 1);
  coff_symbol_type *by_line = native(text, KELV_SYM_DEBUGGING, 0);
  // Renumbering is not run here, so the number is set by hand. 7 is more than this three-symbol
  // table could give, which shows that mangling uses the recorded number and not the position.
  target->native->offset = 7;
  by_value->native->fix_value = true;
  by_value->native->u.syment.n_value_p = target->native;
  by_value->native[1].fix_scnlen = true;
  by_value->native[1].u.auxent.x_scnlen_p = target->native;
  by_line->native->fix_line = true;
  // With fix_line set, the value is an index among the section's line entries. At 6 bytes each,
  // entry 3 is at 300 + 18 = 318. The result is a file position and no longer an address, so the
  // symbol moves to the absolute section.
  by_line->native->u.syment.n_value = 3;
  std::vector<asymbol *> syms = {&target->symbol, &by_value->symbol, &by_line->symbol, nullptr};
  o->outsymbols = syms.data();
  o->symcount = 3;
  {
    CapturedMessages m;
    coff_mangle_symbols(o);
    EXPECT_EQ(m.text(), "");
  }
  EXPECT_EQ(by_value->native->u.syment.n_value, 7u);
  EXPECT_EQ(by_value->native[1].u.auxent.x_scnlen, 7u);
  // The flags are cleared along with the conversion, so the fields are taken as plain numbers from
  // here on.
  EXPECT_FALSE(by_value->native->fix_value || by_value->native[1].fix_scnlen);
  EXPECT_EQ(by_line->native->u.syment.n_value, 300u + 3 * 6);
  EXPECT_TRUE(kelv_is_abs_section(by_line->symbol.section));
  EXPECT_FALSE(by_line->native->fix_line);
}

TEST_F(CoffGen, RelocationsReadCachedOrHandedOut) {
  // Eight bytes of padding, then three records with addresses 0, 0x10 and 0x20, symbol indexes 7
  // to 9 and types 1 to 3. The file is 38 bytes long; the symbol table is never read.
  std::vector<uint8_t> img(8, 0);
  for (uint32_t i = 0; i < 3; i++) {
    unsigned char r[10];
    put32(r, 0x10 * i);
    put32(r + 4, i + 7);
    put16(r + 8, static_cast<uint16_t>(i + 1));
    img.insert(img.end(), r, r + 10);
  }
  KelvPtr abfd = open(img, 0);
  ASSERT_NE(abfd, nullptr);
  asection *sec = kelv_make_section_anyway(abfd.get(), ".text");
  ASSERT_NE(sec, nullptr);
  sec->rel_filepos = 8;
  sec->reloc_count = 3;

  // Without caching and without a buffer, the array is newly allocated and belongs to the caller,
  // who frees it.
  internal_reloc *own = _kelv_coff_read_internal_relocs(abfd.get(), sec, false, nullptr, false, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own[2].r_vaddr, 0x20u);
  EXPECT_EQ(own[2].r_symndx, 9);
  EXPECT_EQ(own[2].r_type, 3);
  std::free(own);
  EXPECT_EQ(sec->used_by_kelv, nullptr);  // nothing kept

  // With caching, the array stays with the section and a repeated call returns the same pointer,
  // so the caller must not free it.
  internal_reloc *kept = _kelv_coff_read_internal_relocs(abfd.get(), sec, true, nullptr, false, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(_kelv_coff_read_internal_relocs(abfd.get(), sec, true, nullptr, false, nullptr), kept);
  internal_reloc copy[3] = {};
  // Asking for the records in a buffer of one's own fills that buffer even when a cached array
  // exists, so the result can be changed without touching the cache.
  EXPECT_EQ(_kelv_coff_read_internal_relocs(abfd.get(), sec, false, nullptr, true, copy), copy);
  EXPECT_EQ(copy[1].r_vaddr, 0x10u);
  EXPECT_EQ(copy[1].r_type, 2);

  // More records than the file holds.
  asection *other = kelv_make_section_anyway(abfd.get(), ".data");
  ASSERT_NE(other, nullptr);
  other->rel_filepos = 8;
  // Four records need 8 + 40 = 48 bytes, and the file has 38.
  other->reloc_count = 4;
  EXPECT_EQ(_kelv_coff_read_internal_relocs(abfd.get(), other, true, nullptr, false, nullptr), nullptr);
  EXPECT_EQ(kelv_get_error(), kelv_error_file_truncated);
}

TEST_F(CoffGen, NearestLinesFromFileSymbolsAndLineEntries) {
  // The first file symbol's value, 6, is the entry number of the next file symbol. The auxiliary
  // of each ".bf" symbol holds the source line at which its function starts, 20 and 50; the line
  // entries below count from there.
  const std::vector<Rec> recs = {
      Rec::sym(".file", 0, 6, -2, 0, C_FILE, 1),     Rec::file("one.c", 0),
      Rec::sym("fn1", 0, 0x1010, 1, 0x20, C_EXT, 1), Rec::aux(0, 0),
      Rec::sym(".bf", 0, 0x1010, 1, 0, C_FCN, 1),    Rec::lnno(20),
      Rec::sym(".file", 0, 0, -2, 0, C_FILE, 1),     Rec::file("two.c", 0),
      Rec::sym("fn2", 0, 0x1080, 1, 0x20, C_EXT, 1), Rec::aux(0, 0),
      Rec::sym(".bf", 0, 0x1080, 1, 0, C_FCN, 1),    Rec::lnno(50),
  };
  KelvPtr abfd = open(image(recs, ""), recs.size());
  ASSERT_NE(abfd, nullptr);
  kelv *a = abfd.get();
  asection *text = kelv_make_section_anyway(a, ".text");
  ASSERT_NE(text, nullptr);
  text->target_index = 1;
  text->vma = 0x1000;
  combined_entry_type *t = coff_get_normalized_symtab(a);
  ASSERT_NE(t, nullptr);
  auto function = [&](unsigned entry, kelv_vma value) {
    auto *c = static_cast<coff_symbol_type *>(kelv_zalloc(a, sizeof(coff_symbol_type)));
    // The library symbol's value is relative to the section, while the record holds the full
    // address: 0x10 here against 0x1010, with the section at 0x1000.
    c->symbol = {a, t[entry].u.syment.n_ptr, value, KELV_SYM_GLOBAL | KELV_SYM_FUNCTION, text, {}};
    c->native = t + entry;
    return &c->symbol;
  };
  // An entry with line number 0 opens a function and holds its symbol; the entries after it hold
  // offsets until the next such entry. Offsets must rise through the array for the lookup to stop
  // at the right place.
  alent lines[5] = {};
  lines[0].u.sym = function(2, 0x10);
  lines[1] = {2, {}};
  lines[1].u.offset = 0x14;
  lines[2] = {3, {}};
  lines[2].u.offset = 0x18;
  lines[3].u.sym = function(8, 0x80);
  lines[4] = {2, {}};
  lines[4].u.offset = 0x88;
  text->lineno = lines;
  text->lineno_count = 5;

  // Line numbers count from 1 at the function's base, so entry 3 of the first function gives 20 +
  // 3 - 1 = 22 and entry 2 of the second gives 50 + 2 - 1 = 51. Offset 0x300 is 0x280 past its
  // function, so only the file is reported. The order matters: a lookup may resume from an earlier
  // one, and the last case goes back to a lower offset.
  struct {
    kelv_vma offset;
    const char *file, *function;
    unsigned line;
  } const cases[] = {
      {0x18, "one.c", "fn1", 22},
      {0x1a, "one.c", "fn1", 22},  // resumed from the last walk: the same line
      {0x8c, "two.c", "fn2", 51},
      {0x300, "two.c", nullptr, 0},  // more than 0x100 bytes past its function
      {0x12, "one.c", "fn1", 20},    // before the first line: the function's line base
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offset);
    const char *file = nullptr, *fn = nullptr;
    // Starts at a value that no case expects, so a line that was never stored shows up as a
    // failure.
    unsigned line = 99;
    ASSERT_TRUE(coff_find_nearest_line(a, text, nullptr, c.offset, &file, &fn, &line));
    EXPECT_STREQ(file, c.file);
    EXPECT_STREQ(fn, c.function);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(CoffGen, LineNumbersCountedAndWritten) {
  KelvPtr out = create("lines");
  ASSERT_NE(out, nullptr);
  kelv *o = out.get();
  asection *text = kelv_make_section_anyway(o, ".text");
  ASSERT_NE(text, nullptr);
  text->target_index = 1;
  text->vma = 0x100;
  text->output_section = text;
  text->line_filepos = 200;
  // This position moves on as each function's entries are given their place, while line_filepos
  // stays at the start of the section's entries.
  text->moving_line_filepos = 200;

  auto *fn = static_cast<coff_symbol_type *>(kelv_zalloc(o, sizeof(coff_symbol_type)));
  fn->symbol = {o, "fn", 0, KELV_SYM_GLOBAL | KELV_SYM_FUNCTION, text, {}};
  fn->native = static_cast<combined_entry_type *>(kelv_zalloc(o, 2 * sizeof(combined_entry_type)));
  fn->native->u.syment.n_sclass = C_EXT;
  fn->native->u.syment.n_type = 0x20;
  fn->native->u.syment.n_numaux = 1;
  // The last element stays zero: after the opening entry, a line number of 0 ends the function's
  // run.
  alent lines[4] = {};
  lines[0].u.sym = &fn->symbol;
  lines[1].line_number = 5;
  lines[1].u.offset = 4;
  lines[2].line_number = 6;
  lines[2].u.offset = 8;
  fn->lineno = lines;
  asymbol other{nullptr, "other", 0, KELV_SYM_GLOBAL, &kelv_und_section, {}};
  std::vector<asymbol *> syms = {&other, &fn->symbol, nullptr};
  o->outsymbols = syms.data();
  o->symcount = 2;

  // The entry that opens the function counts too, so two lines make three entries. The section's
  // own count is filled in by the same call.
  EXPECT_EQ(coff_count_linenumbers(o), 3u);
  EXPECT_EQ(text->lineno_count, 3u);
  int first_undef = 0;
  ASSERT_TRUE(coff_renumber_symbols(o, &first_undef));
  // Writing the symbols also gives the function its place among the line entries, 200, and moves
  // the position on by 3 * 6 to 218. It has to follow renumbering, because the opening line entry
  // is written with the function's entry number.
  ASSERT_TRUE(coff_write_symbols(o));
  EXPECT_EQ(fn->native[1].u.auxent.x_lnnoptr, 200);
  EXPECT_EQ(text->moving_line_filepos, 200 + 3 * 6);
  ASSERT_TRUE(coff_write_linenumbers(o));
  out.reset();

  // The function first (its entry number, 0: it comes before the
  // undefined symbol), then its lines at their output addresses.
  std::vector<uint8_t> img = read_file(path("lines"));
  ASSERT_GE(img.size(), 200u + 18);
  const uint32_t want[3][2] = {{0, 0}, {0x104, 5}, {0x108, 6}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(le32(img.data() + 200 + 6 * i), want[i][0]) << i;
    EXPECT_EQ(le16(img.data() + 204 + 6 * i), want[i][1]) << i;
  }
}

TEST_F(CoffGen, SectionNumbersHeaderSizesAndLocalLabels) {
  KelvPtr abfd = open(image({}, ""), 0);
  ASSERT_NE(abfd, nullptr);
  asection *text = kelv_make_section_anyway(abfd.get(), ".text");
  ASSERT_NE(text, nullptr);
  text->target_index = 1;
  // 0 is the undefined section, and both -1 and -2 give the absolute one. A number that no section
  // has, such as 7, falls back to undefined and not to a null pointer.
  EXPECT_TRUE(kelv_is_und_section(coff_section_from_kelv_index(abfd.get(), 0)));
  EXPECT_TRUE(kelv_is_abs_section(coff_section_from_kelv_index(abfd.get(), -1)));
  EXPECT_TRUE(kelv_is_abs_section(coff_section_from_kelv_index(abfd.get(), -2)));
  EXPECT_EQ(coff_section_from_kelv_index(abfd.get(), 1), text);
  EXPECT_TRUE(kelv_is_und_section(coff_section_from_kelv_index(abfd.get(), 7)));

  // With one section the full size is 20 + 28 + 40 = 88. The second argument marks relocatable
  // output, which has no optional header, leaving 60.
  EXPECT_EQ(coff_sizeof_headers(abfd.get(), false), 20 + 28 + 40);
  EXPECT_EQ(coff_sizeof_headers(abfd.get(), true), 20 + 40);
  // No symbols still leave room for the terminating slot.
  EXPECT_EQ(coff_get_symtab_upper_bound(abfd.get()), static_cast<long>(sizeof(asymbol *)));

  // Both characters of the ".L" prefix are needed: neither "L" alone nor another name starting
  // with a dot counts as local.
  EXPECT_TRUE(_kelv_coff_is_local_label_name(abfd.get(), ".L12"));
  EXPECT_FALSE(_kelv_coff_is_local_label_name(abfd.get(), "L12"));
  EXPECT_FALSE(_kelv_coff_is_local_label_name(abfd.get(), ".x"));
}

}  // namespace
