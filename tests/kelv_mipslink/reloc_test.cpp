// Relocating MIPS ELF input sections: clang objects are relocated by the
// MIPS back end at the places ld.lld gave their sections (read from its
// link map), and every relocated section must equal the bytes of ld.lld's
// program. Malformed relocations and overflows are made by editing the
// relocation records of the same objects.
#include "mips/elfxx-mips-link.h"
#include "core/libkelv.h"

#include "common/elf_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// A section's address and size in ld.lld's program, both read as hexadecimal from one line of the
// link map.
struct Place {
  kelv_vma vma;
  kelv_size_type size;
};

// object path -> section name -> where ld.lld put it.
std::map<std::string, std::map<std::string, Place>> read_map(const std::string &path) {
  std::map<std::string, std::map<std::string, Place>> out;
  std::ifstream in(path);
  // The groups are address, size, object path and section name. A line such as "20100 20100 40 16
  // /x/main.c.o:(.text)" gives out["/x/main.c.o"][".text"] = {0x20100, 0x40}. The path must start
  // with a slash, and a line of another form, such as a heading or a symbol, does not match and is
  // skipped.
  std::regex line(R"(^\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\d+\s+(/\S+):\((\S+)\)$)");
  std::string s;
  std::smatch m;
  while (std::getline(in, s))
    if (std::regex_match(s, m, line))
      out[m[3]][m[4]] = {std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16)};
  return out;
}

// Messages and overflow reports of the link.
struct Reports {
  std::vector<std::string> overflows, warnings, undefined;
};
// The callbacks are lambdas without captures, so they reach the current link's reports through
// this pointer. It holds one Link at a time: two that live together would share the reports of the
// later one, and the first to go would clear it.
Reports *reports = nullptr;

// Overflows and warnings are recorded and answered with true, and OverflowsAreReported expects its
// section to succeed after two of them. An undefined symbol is recorded and answered with false.
const kelv_link_callbacks callbacks = [] {
  kelv_link_callbacks c{};
  c.warning = [](kelv_link_info *, const char *msg, const char *, kelv *, asection *, kelv_vma) {
    reports->warnings.push_back(msg);
    return true;
  };
  c.undefined_symbol = [](kelv_link_info *, const char *name, kelv *, asection *, kelv_vma, bool) {
    reports->undefined.push_back(name);
    return false;
  };
  c.reloc_overflow = [](kelv_link_info *, const char *name, const char *howto, kelv_vma, kelv *,
                        asection *, kelv_vma) {
    reports->overflows.push_back(std::string(name) + " " + howto);
    return true;
  };
  return c;
}();

// One input object with what the relocation hook needs of it.
struct Object {
  std::string path;
  KelvPtr abfd;
  // Holds the symbols in symbol table order, local ones included, so that the symbol index of a
  // relocation record also indexes this vector and sections.
  std::vector<Elf_Internal_Sym> syms;
  std::vector<asection *> sections;  // of each symbol
  // Holds entries for the globals alone: with sh_info 4, symbol 6 has hashes[2]. The descriptor's
  // sym_hashes points into this vector, so it must not grow once add has finished.
  std::vector<void *> hashes;
};

// The objects of one twin, their sections placed as ld.lld placed them,
// their globals in one MIPS link hash table.
class Link {
 public:
  // The order matters: add needs the map's places and the hash table, and the table needs the
  // output. A gtest ASSERT cannot be used in a constructor, so a failure here is recorded and
  // construction goes on.
  explicit Link(const std::string &name) {
    const std::string dir = std::string(MIPS_PROGRAM_DIR) + "/";
    places_ = read_map(dir + name + ".map");
    bool ok = false;
    twin_ = open_and_check((twin_path_ = dir + name).c_str(), nullptr, &ok);
    EXPECT_TRUE(ok);
    // The output takes the twin's byte order, so the same tests serve both orders.
    big_ = twin_->xvec->byteorder == KELV_ENDIAN_BIG;
    out_path_ = std::string(TEST_BINARY_DIR) + "/" + name + "_reloc_out";
    out_ = kelv_openw(out_path_.c_str(), big_ ? "elf32-tradbigmips" : "elf32-tradlittlemips");
    kelv_set_format(out_, kelv_object);
    // With the gp of ld.lld's program, gp-relative fields come out equal to the twin's bytes.
    _kelv_set_gp_value(out_, symbol_value("_gp"));
    info_.callbacks = &callbacks;
    info_.hash = _kelv_mips_elf_link_hash_table_create(out_);
    for (const char *src : {"main.c.o", "data.c.o", "pairs.s.o"})
      add(dir + name + ".objs/" + src);
    reports = &reports_;
  }
  ~Link() {
    // The callbacks must not be used from here on. The objects go while the hash table and the
    // output still exist, and the scratch file is removed once its descriptor is closed.
    reports = nullptr;
    objects_.clear();
    _kelv_elf_link_hash_table_free(info_.hash);
    kelv_close_all_done(out_);
    std::remove(out_path_.c_str());
  }

  // Finds an object by the end of its path, so "pairs.s.o" is enough. The reference stays valid
  // while the Link lives, and an unknown name throws.
  Object &object(const std::string &src) {
    for (Object &o : objects_)
      if (o.path.size() >= src.size() && o.path.compare(o.path.size() - src.size(), src.size(), src) == 0)
        return o;
    throw std::runtime_error("no object " + src);
  }
  kelv_link_info &info() { return info_; }
  kelv *out() { return out_; }
  const Reports &reported() const { return reports_; }
  // The cast holds because the table was made by the MIPS create function. The lookup creates
  // nothing, so the name must be one that an input object defines or refers to.
  mips_elf_link_hash_entry *global(const char *name) {
    return reinterpret_cast<mips_elf_link_hash_entry *>(
        elf_link_hash_lookup(elf_hash_table(&info_), name, false, false, false));
  }
  // Gives null for a section that the map did not place; each_section relies on this to skip such
  // sections.
  asection *fake_output(Object &o, asection *sec) { return fake_[{o.abfd.get(), sec}]; }

  // The relocation records of a section.
  std::vector<Elf_Internal_Rela> relocs(Object &o, asection *sec) {
    const Elf_Internal_Shdr &h = elf_section_data(sec)->rel_hdr;
    std::vector<Elf_Internal_Rela> out;
    // A section without relocations has an entry size of zero; returning here also keeps the
    // division below from dividing by zero.
    if (h.sh_entsize == 0) return out;
    std::vector<unsigned char> raw(h.sh_size);
    EXPECT_EQ(kelv_seek(o.abfd.get(), h.sh_offset, SEEK_SET), 0);
    EXPECT_EQ(kelv_bread(raw.data(), raw.size(), o.abfd.get()), raw.size());
    for (kelv_size_type i = 0; i < h.sh_size / h.sh_entsize; ++i) {
      Elf_Internal_Rela r{};
      get_elf_backend_data(o.abfd.get())->s->swap_reloc_in(o.abfd.get(), &raw[i * h.sh_entsize], &r);
      out.push_back(r);
    }
    return out;
  }
  // Returns a fresh copy at each call. The o32 objects keep addends in the instruction fields, so
  // bytes that were relocated once cannot serve as input for a second run.
  std::vector<kelv_byte> contents(Object &o, asection *sec) {
    std::vector<kelv_byte> c(sec->_raw_size);
    EXPECT_TRUE(kelv_get_section_contents(o.abfd.get(), sec, c.data(), 0, c.size()));
    return c;
  }
  // Relocates a section with the given records; contents change in place.
  bool relocate(Object &o, asection *sec, std::vector<Elf_Internal_Rela> rels,
                std::vector<kelv_byte> &bytes) {
    // The back end gets a bare pointer to the records, so the section's count must follow the
    // list, which a test may have shortened. The list is taken by value, which leaves the caller's
    // records as they were.
    sec->reloc_count = static_cast<unsigned int>(rels.size());
    return _kelv_mips_elf_relocate_section(out_, &info_, o.abfd.get(), sec, bytes.data(),
                                           rels.data(), o.syms.data(), o.sections.data());
  }
  // ld.lld's bytes of an input section.
  std::vector<kelv_byte> twin_bytes(Object &o, asection *sec) {
    // The place is an address, so the twin's section that holds the whole input section must be
    // found first. An input section at 0x20100 inside a twin section at 0x20000 is read from
    // offset 0x100.
    kelv_vma vma = fake_output(o, sec)->vma;
    for (asection *s = twin_->sections; s != nullptr; s = s->next)
      if (vma >= s->vma && vma + sec->_raw_size <= s->vma + s->_raw_size) {
        std::vector<kelv_byte> c(sec->_raw_size);
        EXPECT_TRUE(kelv_get_section_contents(twin_.get(), s, c.data(), vma - s->vma, c.size()));
        return c;
      }
    ADD_FAILURE() << "no twin section at " << std::hex << vma;
    return {};
  }
  // Every placed section with relocations of every object.
  template <typename F>
  void each_section(F f) {
    for (Object &o : objects_)
      for (asection *s = o.abfd->sections; s != nullptr; s = s->next)
        if (fake_output(o, s) != nullptr && elf_section_data(s)->rel_hdr.sh_size != 0) f(o, s);
  }

 private:
  // Gives an address: a symbol's value counts from the start of its section, so the section's vma
  // is added. The upper bound is in bytes, hence the division for the number of pointers.
  kelv_vma symbol_value(const char *name) {
    long n = kelv_get_symtab_upper_bound(twin_.get());
    std::vector<asymbol *> syms(n / sizeof(asymbol *) + 1);
    long count = kelv_canonicalize_symtab(twin_.get(), syms.data());
    for (long i = 0; i < count; ++i)
      if (std::string(syms[i]->name) == name) return syms[i]->value + syms[i]->section->vma;
    ADD_FAILURE() << "no symbol " << name;
    return 0;
  }

  // The path must be spelled as in the link map, since it is the key to the places. A failed
  // ASSERT leaves only this method; the constructor carries on.
  void add(const std::string &path) {
    objects_.emplace_back();
    Object &o = objects_.back();
    o.path = path;
    bool ok = false;
    o.abfd = open_and_check(o.path.c_str(), nullptr, &ok);
    ASSERT_TRUE(ok) << path;
    kelv *abfd = o.abfd.get();
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      auto it = places_[path].find(s->name);
      // A section that the map does not list keeps no fake output, so it is neither relocated nor
      // compared by each_section.
      if (it == places_[path].end()) continue;
      fake_sections_.emplace_back();
      asection *fake = &fake_sections_.back();
      // o32 addresses are sign-extended, as the reader gives the twin's.
      fake->vma = static_cast<kelv_vma>(static_cast<int64_t>(static_cast<int32_t>(it->second.vma)));
      fake->name = s->name;
      s->output_section = fake;
      // The fake output section starts at the input section's own address, so a place in it is vma
      // + 0 + offset.
      s->output_offset = 0;
      fake_[{abfd, s}] = fake;
    }
    const Elf_Internal_Shdr &symtab = elf_tdata(abfd)->symtab_hdr;
    std::vector<unsigned char> raw(symtab.sh_size);
    ASSERT_EQ(kelv_seek(abfd, symtab.sh_offset, SEEK_SET), 0);
    ASSERT_EQ(kelv_bread(raw.data(), raw.size(), abfd), raw.size());
    const elf_size_info *si = get_elf_backend_data(abfd)->s;
    for (kelv_size_type i = 0; i < symtab.sh_size / symtab.sh_entsize; ++i) {
      Elf_Internal_Sym sym{};
      si->swap_symbol_in(abfd, &raw[i * symtab.sh_entsize], nullptr, &sym);
      o.syms.push_back(sym);
      // Shares its index with syms. Index 0 as section means undefined, which also covers the null
      // symbol at the head of the table.
      o.sections.push_back(sym.st_shndx == 0 ? &kelv_und_section
                                             : kelv_section_from_elf_index(abfd, sym.st_shndx));
      // sh_info is the index of the first global symbol; the locals before it get no hash entry.
      if (i < symtab.sh_info) continue;
      const char *name = kelv_elf_string_from_elf_section(abfd, symtab.sh_link, sym.st_name);
      auto *h = elf_link_hash_lookup(elf_hash_table(&info_), name, true, true, false);
      // A definition always fills the entry, while a reference touches only a new one. So twice,
      // first undefined in main.c.o, becomes defined by data.c.o and stays so when pairs.s.o
      // refers to it.
      if (sym.st_shndx != 0) {
        h->root.type = kelv_link_hash_defined;
        h->root.u.def.section = o.sections.back();
        h->root.u.def.value = sym.st_value;
        h->elf_link_hash_flags |= ELF_LINK_DEFD_REGULAR;
        h->other = sym.st_other;
      } else if (h->root.type == kelv_link_hash_new) {
        h->root.type = kelv_link_hash_undefined;
      }
      o.hashes.push_back(h);
    }
    // Set after the last push_back, because growth of the vector would have moved the array.
    elf_tdata(abfd)->sym_hashes = o.hashes.data();
  }

  std::map<std::string, std::map<std::string, Place>> places_;
  std::string twin_path_, out_path_;
  KelvPtr twin_;
  bool big_ = false;
  kelv *out_ = nullptr;
  kelv_link_info info_{};
  // A deque keeps its elements in place as more are added, so references from object() hold. The
  // same goes for the fake sections below, which the input sections point to.
  std::deque<Object> objects_;
  std::deque<asection> fake_sections_;
  std::map<std::pair<kelv *, asection *>, asection *> fake_;
  Reports reports_;
};

class RelocTwin : public ::testing::TestWithParam<const char *> {};

TEST_P(RelocTwin, SectionsEqualTheLinkedTwin) {
  Link link(GetParam());
  // Counts the compared sections, so that the test cannot pass by finding nothing to relocate.
  int sections = 0;
  link.each_section([&](Object &o, asection *s) {
    SCOPED_TRACE(o.path + ":" + s->name);
    std::vector<kelv_byte> bytes = link.contents(o, s);
    // An ASSERT inside the lambda leaves only this section; the remaining ones are still checked.
    ASSERT_TRUE(link.relocate(o, s, link.relocs(o, s), bytes));
    std::vector<kelv_byte> twin = link.twin_bytes(o, s);
    ASSERT_EQ(bytes.size(), twin.size());
    // Compares word by word to name each place that differs. Both words are printed in memory
    // order, so a little-endian instruction appears with its bytes reversed.
    for (std::size_t i = 0; i + 4 <= bytes.size() && i + 4 <= twin.size(); i += 4)
      if (std::memcmp(&bytes[i], &twin[i], 4) != 0)
        ADD_FAILURE() << "word at 0x" << std::hex << i << ": " << kelv_getb32(&bytes[i])
                      << ", ld.lld " << kelv_getb32(&twin[i]);
    ++sections;
  });
  EXPECT_GE(sections, 5);
  EXPECT_TRUE(link.reported().overflows.empty());
}

// HI16 relocations written before their LO16 partners, with another pair
// in between: each HI16 still takes the carry of its own symbol's LO16.
TEST_P(RelocTwin, InterleavedPairsTakeTheirOwnLow16) {
  Link link(GetParam());
  Object &o = link.object("pairs.s.o");
  asection *text = kelv_get_section_by_name(o.abfd.get(), ".text");
  std::vector<Elf_Internal_Rela> rels = link.relocs(o, text);
  // Sorting by place gives the order of the instructions, whatever order the object keeps its
  // records in. The sort is stable, so records for the same place keep their order.
  std::stable_sort(rels.begin(), rels.end(),
                   [](const auto &a, const auto &b) { return a.r_offset < b.r_offset; });
  // The fixture really interleaves: the first HI16 is not followed by its LO16.
  ASSERT_EQ(mips_elf_r_type(rels[0].r_info), R_MIPS_HI16);
  ASSERT_EQ(mips_elf_r_type(rels[1].r_info), R_MIPS_HI16);
  std::vector<kelv_byte> bytes = link.contents(o, text);
  ASSERT_TRUE(link.relocate(o, text, rels, bytes));
  EXPECT_EQ(bytes, link.twin_bytes(o, text));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RelocTwin, ::testing::Values("mipslink_el", "mipslink_eb"));

// A relocation that overflows its field is reported through the linker's
// callback with the symbol and the relocation's name; the value is still
// written.
TEST(RelocErrors, OverflowsAreReported) {
  Link link("mipslink_el");
  Object &o = link.object("pairs.s.o");
  asection *text = kelv_get_section_by_name(o.abfd.get(), ".text");
  // gp far from the small data, and add_up's section out of branch reach.
  _kelv_set_gp_value(link.out(), 0x10000000);
  // A branch holds a signed 16-bit word offset, about 0x20000 bytes either way, so a shift by
  // 0x100000 puts the target out of reach. The fake section belongs to this Link, so other tests
  // do not see the change.
  link.global("add_up")->root.root.u.def.section->output_section->vma += 0x100000;
  std::vector<kelv_byte> bytes = link.contents(o, text);
  ASSERT_TRUE(link.relocate(o, text, link.relocs(o, text), bytes));
  std::vector<std::string> expected = {"counter R_MIPS_GPREL16", "add_up R_MIPS_PC16"};
  EXPECT_EQ(link.reported().overflows, expected);
}

TEST(RelocErrors, MalformedRecordsFailTheSection) {
  struct Case {
    const char *what;
    // Changes the record in place. In r_info the low 8 bits are the type and the bits above them
    // the symbol index, so each edit keeps the half it does not test.
    void (*edit)(Elf_Internal_Rela &);
    const char *message;
  } cases[] = {
      {"unknown type", [](Elf_Internal_Rela &r) { r.r_info = (r.r_info & ~0xffull) | 200; },
       "pairs.s.o: .text+0x24: unsupported relocation type 200"},
      {"unused type", [](Elf_Internal_Rela &r) { r.r_info = (r.r_info & ~0xffull) | R_MIPS_UNUSED1; },
       "unsupported relocation"},
      {"symbol index", [](Elf_Internal_Rela &r) { r.r_info = (r.r_info & 0xff) | (5000u << 8); },
       "bad symbol index"},
      {"place", [](Elf_Internal_Rela &r) { r.r_offset = 0x1000; }, "relocation outside its section"},
      {"place at the end", [](Elf_Internal_Rela &r) { r.r_offset = 0x52; },
       "relocation outside its section"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new Link for each case starts with empty reports and unedited records.
    Link link("mipslink_el");
    Object &o = link.object("pairs.s.o");
    asection *text = kelv_get_section_by_name(o.abfd.get(), ".text");
    std::vector<Elf_Internal_Rela> rels = link.relocs(o, text);
    // The R_MIPS_26 to twice: no pairing in the way.
    auto it = std::find_if(rels.begin(), rels.end(),
                           [](const auto &r) { return mips_elf_r_type(r.r_info) == R_MIPS_26; });
    ASSERT_NE(it, rels.end());
    c.edit(*it);
    std::vector<kelv_byte> bytes = link.contents(o, text);
    CapturedMessages messages;
    // Clears the earlier error, so the bad_value below must come from this call.
    kelv_set_error(kelv_error_no_error);
    EXPECT_FALSE(link.relocate(o, text, rels, bytes));
    EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
    // The message may come through the error handler or the warning callback; either one counts.
    bool said = messages.contains(c.message);
    for (const std::string &w : link.reported().warnings) said = said || w.find(c.message) != std::string::npos;
    EXPECT_TRUE(said) << messages.text();
  }
}

TEST(RelocErrors, HighWithoutItsLowFails) {
  Link link("mipslink_eb");
  Object &o = link.object("pairs.s.o");
  asection *text = kelv_get_section_by_name(o.abfd.get(), ".text");
  // The records stay in file order here, where the HI16 of blob at index 2 is directly followed by
  // its LO16 at index 3.
  std::vector<Elf_Internal_Rela> rels = link.relocs(o, text);
  // Drop the LO16 of blob: the next LO16 against another symbol must not
  // stand in for it.
  unsigned long blob = mips_elf_r_symndx(o.abfd.get(), rels[2].r_info);
  ASSERT_EQ(mips_elf_r_type(rels[2].r_info), R_MIPS_HI16);
  rels.erase(rels.begin() + 3);
  ASSERT_EQ(mips_elf_r_symndx(o.abfd.get(), rels[2].r_info), blob);
  std::vector<kelv_byte> bytes = link.contents(o, text);
  CapturedMessages messages;
  EXPECT_FALSE(link.relocate(o, text, rels, bytes));
  EXPECT_EQ(kelv_get_error(), kelv_error_bad_value);
  EXPECT_TRUE(messages.contains("no matching LO16"));
}

// A jump to MIPS16 code becomes a JALX; a J cannot.
TEST(RelocErrors, JumpsToMips16Code) {
  Link link("mipslink_el");
  Object &o = link.object("pairs.s.o");
  asection *text = kelv_get_section_by_name(o.abfd.get(), ".text");
  // Replaces the st_other that add copied into the entry, which marks the target as MIPS16 code
  // without a MIPS16 object.
  link.global("twice")->root.other = 0xf0;
  std::vector<kelv_byte> bytes = link.contents(o, text);
  ASSERT_TRUE(link.relocate(o, text, link.relocs(o, text), bytes));
  // The top six bits are the opcode: 0x1d is JALX, where JAL has 0x03.
  EXPECT_EQ(kelv_getl32(&bytes[0x24]) >> 26, 0x1du);  // jal twice -> jalx
  link.global("pairs_end")->root.other = 0xf0;
  // Starts again from unrelocated bytes. twice is still marked, but its JAL can be converted, so
  // the failure comes from the J to pairs_end.
  bytes = link.contents(o, text);
  CapturedMessages messages;
  EXPECT_FALSE(link.relocate(o, text, link.relocs(o, text), bytes));
  EXPECT_TRUE(messages.contains("jump to stub routine which is not jal"));
}

TEST(RelocArithmetic, HighPartsAndOverflow) {
  struct Case {
    kelv_vma value, high, higher, highest;
  } cases[] = {
      {0x12347fff, 0x1234, 0, 0},
      {0x12348000, 0x1235, 0, 0},
      {0x0000ffff80008000ull, 0x8001, 0x0000, 0x0001},  // carries run on into the top
      {0x00007fff80008000ull, 0x8001, 0x8000, 0x0001},
  };
  // Each part is rounded up when the part below it is negative as a signed 16-bit number. For
  // 0x12348000 the low half counts as -0x8000, so the high part is 0x1235: 0x12350000 - 0x8000
  // gives the value back. In the last row the carry from high makes higher 0x8000, which is
  // negative in turn and raises highest to 1.
  for (const Case &c : cases) {
    EXPECT_EQ(mips_elf_high(c.value), c.high) << std::hex << c.value;
    EXPECT_EQ(mips_elf_higher(c.value), c.higher) << std::hex << c.value;
    EXPECT_EQ(mips_elf_highest(c.value), c.highest) << std::hex << c.value;
  }
  // The four checks stand on both sides of the signed 16-bit range, -0x8000 to 0x7fff.
  EXPECT_FALSE(mips_elf_overflow_p(0x7fff, 16));
  EXPECT_TRUE(mips_elf_overflow_p(0x8000, 16));
  EXPECT_FALSE(mips_elf_overflow_p(static_cast<kelv_vma>(-0x8000), 16));
  EXPECT_TRUE(mips_elf_overflow_p(static_cast<kelv_vma>(-0x8001), 16));
  // The top bit of the given width fills all the bits above it: bit 15 for 16 bits, bit 27 for 28
  // bits, the width of a jump's 26-bit field after its shift by two.
  EXPECT_EQ(_kelv_mips_elf_sign_extend(0x8000, 16), 0xffffffffffff8000ull);
  EXPECT_EQ(_kelv_mips_elf_sign_extend(0x7fff, 16), 0x7fffull);
  EXPECT_EQ(_kelv_mips_elf_sign_extend(0x8000000, 28), 0xfffffffff8000000ull);
}

}  // namespace
