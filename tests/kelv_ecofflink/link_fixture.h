// An ECOFF input object of one .text section (plus .sdata) with given
// words and relocation records, opened and placed as if a link had laid
// it out, with link hash entries for its externals and a link whose
// callbacks are counted.
#ifndef KELV_ECOFFLINK_FIXTURE_H
#define KELV_ECOFFLINK_FIXTURE_H

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/kelv_descriptor.h"
#include "common/kelv_test.h"
#include "ecoff/ecoff-link.h"
#include "common/ecoff_builder.h"
#include "mips/coff-mips.h"
#include "kelv-syms.h"

namespace ecofflink_fixture {

// Relocation types of MIPS ECOFF.
enum : unsigned {
  REFWORD = 2, JMPADDR = 3, REFHI = 4, REFLO = 5, GPREL = 6, PCREL16 = 12, RELHI = 13,
  RELLO = 14, SWITCH = 22
};

// One little-endian relocation record.
inline void add_reloc(ecoff_fixture::Section &s, uint32_t vaddr, unsigned type, bool ext,
                      uint32_t symndx) {
  // A record is eight bytes: four of address, three of index and one of type. The low four type
  // bits go to bits 3-6, the fifth to bit 2 and the external flag to bit 7, so an external SWITCH
  // (22, 0x16) gives 0x30 | 0x04 | 0x80 = 0xb4.
  for (int i = 0; i < 4; ++i) s.relocs.push_back(static_cast<uint8_t>(vaddr >> (8 * i)));
  for (int i = 0; i < 3; ++i) s.relocs.push_back(static_cast<uint8_t>(symndx >> (8 * i)));
  s.relocs.push_back(static_cast<uint8_t>(((type & 0xf) << 3) | ((type & 0x10) >> 2) |
                                          (ext ? 0x80 : 0)));
  ++s.nreloc;
}

// Lays words out low byte first, the order word() reads back: 0x3c040000 becomes 00 00 04 3c.
inline std::vector<uint8_t> words(const std::vector<uint32_t> &w) {
  std::vector<uint8_t> b;
  for (uint32_t v : w)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}

struct Calls {
  int dangerous = 0, unattached = 0, undefined = 0, overflow = 0;
  std::string overflow_howto, unattached_name;
};
// The callbacks are plain functions with no access to the fixture, so they reach its counters
// through this pointer, which SetUp sets for each test.
inline Calls *calls;

inline bool cb_dangerous(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) {
  ++calls->dangerous;
  return true;
}
inline bool cb_unattached(kelv_link_info *, const char *name, kelv *, asection *, kelv_vma) {
  ++calls->unattached;
  calls->unattached_name = name;
  return true;
}
inline bool cb_undefined(kelv_link_info *, const char *, kelv *, asection *, kelv_vma, bool) {
  ++calls->undefined;
  return true;
}
inline bool cb_overflow(kelv_link_info *, const char *, const char *howto, kelv_vma, kelv *,
                        asection *, kelv_vma) {
  ++calls->overflow;
  // A null name is stored as an empty string, since assigning null to a std::string is undefined.
  calls->overflow_howto = howto != nullptr ? howto : "";
  return true;
}

class EcoffLink : public KelvTest {
 protected:
  void SetUp() override {
    KelvTest::SetUp();
    calls = &calls_;
    callbacks_.reloc_dangerous = cb_dangerous;
    callbacks_.unattached_reloc = cb_unattached;
    callbacks_.undefined_symbol = cb_undefined;
    callbacks_.reloc_overflow = cb_overflow;
    info_.callbacks = &callbacks_;
    table_.creator = &ecoff_little_vec;
    info_.hash = &table_;
  }
  void TearDown() override {
    // The input goes first because its sections point at output sections owned by out_.
    in_.reset();
    out_.reset();
    KelvTest::TearDown();
  }

  // Opens the input made of `text` (at `text_vma`) and `externals`; each
  // external gets a hash entry defined at its value in .text, or
  // undefined when its storage class is 6. The output is a second copy,
  // whose sections are the input's own output sections.
  void open(const std::vector<uint8_t> &text, const ecoff_fixture::Section &relocs,
            const std::vector<ecoff_fixture::Symbol> &externals, uint32_t text_vma = 0x1000,
            kelv_vma text_output_vma = 0x1000) {
    ecoff_fixture::Image img;
    ecoff_fixture::Section t = ecoff_fixture::with_data(".text", text_vma, 0x20, text);
    t.relocs = relocs.relocs;
    t.nreloc = relocs.nreloc;
    img.sections = {t, ecoff_fixture::with_data(".sdata", 0x8000, 0x200, words({0, 0, 0, 0}))};
    img.symbols = true;
    img.externals = externals;
    in_ = open_object(write_file("in.o", ecoff_fixture::build(img)));
    ASSERT_NE(in_, nullptr);
    out_ = open_object(last_path());
    ASSERT_NE(out_, nullptr);
    ASSERT_TRUE(_kelv_ecoff_slurp_symbol_table(in_.get()));
    text_ = kelv_get_section_by_name(in_.get(), ".text");
    sdata_ = kelv_get_section_by_name(in_.get(), ".sdata");
    ASSERT_NE(text_, nullptr);
    text_out_ = kelv_get_section_by_name(out_.get(), ".text");
    // This is what moves the text: an address other than text_vma gives relocation a displacement
    // to apply, while .sdata stays at 0x8000 on both sides.
    text_out_->vma = text_output_vma;
    text_->output_section = text_out_;
    sdata_->output_section = kelv_get_section_by_name(out_.get(), ".sdata");
    entries_.clear();
    hashes_.assign(externals.size(), nullptr);
    for (std::size_t i = 0; i < externals.size(); ++i) {
      ecoff_link_hash_entry &e = entries_.emplace_back();
      // Must come before the fields are set, as it clears the whole entry, indx included.
      std::memset(&e, 0, sizeof e);
      e.indx = -1;
      names_.push_back(externals[i].name);
      e.root.root.string = names_.back().c_str();
      e.esym.asym.value = externals[i].value;
      if (externals[i].sc == 6) {
        e.root.type = kelv_link_hash_undefined;
      } else {
        e.root.type = kelv_link_hash_defined;
        // Storage class 13 selects .sdata and every other defined class .text. The hash value is
        // relative to that section while the symbol keeps its full address: 0x8010 in .sdata
        // becomes 0x10.
        e.root.u.def.section = externals[i].sc == 13 ? sdata_ : text_;
        e.root.u.def.value = externals[i].value - e.root.u.def.section->vma;
      }
      hashes_[i] = &e;
    }
    // External records pick their entry from this array by symbol index, so its order must match
    // `externals`. The input borrows the storage: hashes_ must not be resized while in_ uses it.
    ecoff_data(in_.get())->sym_hashes = hashes_.data();
  }

  // The section contents with room for growth, and its records.
  void read_section() {
    // The cooked size exceeds the raw one when the section has grown, so the buffer takes the
    // larger. Only the raw bytes come from the file; the rest stays zero.
    kelv_size_type size = std::max(text_->_raw_size, text_->_cooked_size);
    buf_.assign(size, 0);
    ASSERT_TRUE(kelv_get_section_contents(in_.get(), text_, buf_.data(), 0, text_->_raw_size));
    ext_.assign(8 * text_->reloc_count, 0);
    ASSERT_EQ(kelv_seek(in_.get(), text_->rel_filepos, SEEK_SET), 0);
    ASSERT_EQ(kelv_bread(ext_.data(), ext_.size(), in_.get()), ext_.size());
  }

  // Needs a successful open(). Contents and records are read afresh on each call, so earlier
  // results and edits to buf_ or ext_ are lost. The relocated words are left in buf_, not written
  // to a file.
  bool relocate() {
    read_section();
    return mips_relocate_section(out_.get(), &info_, in_.get(), text_, buf_.data(), ext_.data());
  }

  uint32_t word(std::size_t off) const {
    // Bytes are widened before the shift so that a high byte of 0x80 or more does not overflow a
    // signed int. The caller keeps off + 3 inside buf_.
    return buf_[off] | (uint32_t{buf_[off + 1]} << 8) | (uint32_t{buf_[off + 2]} << 16) |
           (uint32_t{buf_[off + 3]} << 24);
  }

  // Decodes from ext_ rather than the file, so after relocate() it shows a record as relocation
  // left it. ext_ must have been filled, and i must be below the section's relocation count.
  internal_reloc record(unsigned i) {
    internal_reloc r;
    ecoff_backend(in_.get())->swap_reloc_in(in_.get(), ext_.data() + 8 * i, &r);
    return r;
  }

  Calls calls_;
  kelv_link_callbacks callbacks_{};
  kelv_link_hash_table table_{};
  kelv_link_info info_{};
  KelvPtr in_, out_;
  asection *text_ = nullptr, *sdata_ = nullptr, *text_out_ = nullptr;
  // Deques keep their elements in place as they grow at the end: hashes_ holds pointers into
  // entries_, and the entries point at the characters of names_.
  std::deque<ecoff_link_hash_entry> entries_;
  std::deque<std::string> names_;
  std::vector<ecoff_link_hash_entry *> hashes_;
  std::vector<uint8_t> buf_, ext_;
};

}  // namespace ecofflink_fixture

#endif
