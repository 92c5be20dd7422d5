// The MIPS ELF howto tables of the o32, n32 and 64-bit back ends, the
// relocation-number and generic-code lookups and the info-to-howto hooks.
#include <array>

#include "mips/elfxx-mips-reloc.h"

namespace {

// One value per howto table. The o32 back end has a single table for both record kinds, while n32
// and 64-bit have separate ones for REL records, whose addend sits in the section contents, and
// RELA records, which carry it themselves.
enum class family { o32, n32_rel, n32_rela, e64_rel, e64_rela };

constexpr bool is_rel(family f) {
  return f == family::o32 || f == family::n32_rel || f == family::e64_rel;
}

// Which rows a table defines.
constexpr bool defined_row(family f, unsigned int t) {
  // These numbers are defined in each table. Numbers 13 to 15, 34 and 35 are defined in none,
  // matching the nameless entries in rows.
  if (t <= 12 || (t >= 16 && t <= 24) || t == 37) return true;
  switch (f) {
    case family::o32:
      // Of the numbers that vary, o32 has R_MIPS_HIGHER to R_MIPS_SCN_DISP, but not the insert and
      // delete types, R_MIPS_REL16 or R_MIPS_RELGOT.
      return t >= 28 && t <= 32;
    case family::n32_rel:
    case family::e64_rel:
      // The wide REL tables skip 28 and 29, R_MIPS_HIGHER and R_MIPS_HIGHEST, which the RELA
      // tables below include.
      return (t >= 25 && t <= 27) || (t >= 30 && t <= 33) || t == 36;
    case family::n32_rela:
    case family::e64_rela:
      return (t >= 25 && t <= 33) || t == 36;
  }
  return false;
}

// Picks the function that applies a relocation, by table and number. It is asked only for numbers
// that defined_row accepts, so the defaults never have to deal with gaps.
constexpr kelv_special_fn special_of(family f, unsigned int t) {
  switch (f) {
    case family::o32:
      switch (t) {
        // A high half stored in place cannot be finished alone: the low half is sign-extended when
        // added, so its addend decides whether the high half needs a carry. For example,
        // 0x12348000 is built from 0x1235 and 0x8000. High and low halves therefore have their own
        // functions here.
        case R_MIPS_HI16: return mips_o32::hi16_reloc;
        case R_MIPS_LO16: return mips_o32::lo16_reloc;
        case R_MIPS_GPREL16:
        case R_MIPS_LITERAL: return _kelv_mips_elf32_gprel16_reloc;
        case R_MIPS_GOT16: return mips_o32::got16_reloc;
        case R_MIPS_GPREL32: return mips_o32::gprel32_reloc;
        case R_MIPS_64: return mips_o32::mips32_64bit_reloc;
        default: return mips_o32::generic_reloc;
      }
    case family::n32_rel:
    case family::n32_rela:
      switch (t) {
        // RELA records hold the whole addend, so no pairing with the low half is needed and the
        // generic function will do. Only the REL table needs the special pair.
        case R_MIPS_HI16: return f == family::n32_rel ? mips_n32::hi16_reloc : mips_n32::generic_reloc;
        case R_MIPS_LO16: return f == family::n32_rel ? mips_n32::lo16_reloc : mips_n32::generic_reloc;
        case R_MIPS_GPREL16: return mips_n32::gprel16_reloc;
        case R_MIPS_LITERAL: return mips_n32::literal_reloc;
        case R_MIPS_GOT16: return mips_n32::got16_reloc;
        case R_MIPS_GPREL32: return mips_n32::gprel32_reloc;
        case R_MIPS_SHIFT6: return mips_n32::shift6_reloc;
        default: return mips_n32::generic_reloc;
      }
    case family::e64_rel:
    case family::e64_rela:
      switch (t) {
        // The same REL and RELA split as for n32. R_MIPS_LO16 has no case in this family and takes
        // the default in both tables.
        case R_MIPS_HI16: return f == family::e64_rel ? mips_64::hi16_reloc : kelv_elf_generic_reloc;
        case R_MIPS_GPREL16: return mips_64::gprel16_reloc;
        case R_MIPS_LITERAL: return mips_64::literal_reloc;
        case R_MIPS_GOT16: return mips_64::got16_reloc;
        case R_MIPS_GPREL32: return mips_64::gprel32_reloc;
        case R_MIPS_SHIFT6: return mips_64::shift6_reloc;
        default: return kelv_elf_generic_reloc;
      }
  }
  return nullptr;
}

// The part of a howto that the families share. make_table adds the number, the applying function
// and the in-place flag, so a change to a row reaches every table that defines it.
struct row_data {
  const char *name;
  // The size of the patched item in bytes, the width of the field in bits, and the right shift
  // applied to the value first. R_MIPS_26 uses 4, 26 and 2, so address 0x400100 is stored as
  // 0x100040.
  unsigned int bytes, bitsize, shift;
  bool pc;
  complain_overflow complain;
  // The instruction bits that the relocation may replace; the others, such as the opcode, must
  // survive.
  kelv_vma mask;
  // The lowest bit of the field. R_MIPS_SHIFT5 has five bits starting at bit 6, hence its mask
  // 0x7c0; R_MIPS_SHIFT6 adds bit 2 to that mask for its sixth bit.
  unsigned int bitpos;
};

constexpr kelv_vma ALL = ~static_cast<kelv_vma>(0);
constexpr auto S = complain_overflow_signed;
// Suits rows that store one slice of a wider value, such as R_MIPS_HI16 and R_MIPS_LO16, where
// losing the other bits is expected and must not be reported.
constexpr auto D = complain_overflow_dont;
constexpr auto B = complain_overflow_bitfield;

// Indexed by relocation number, so the order is fixed and the nameless entries must stay to keep
// later rows in place. Without the three after R_MIPS_GPREL32, R_MIPS_SHIFT5 would land on 13
// instead of 16.
constexpr row_data rows[R_MIPS_max] = {
    {"R_MIPS_NONE", 1, 0, 0, false, D, 0, 0},
    {"R_MIPS_16", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_32", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_REL32", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_26", 4, 26, 2, false, D, 0x03ffffff, 0},
    {"R_MIPS_HI16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_LO16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_GPREL16", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_LITERAL", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_GOT16", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_PC16", 4, 16, 0, true, S, 0xffff, 0},
    {"R_MIPS_CALL16", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_GPREL32", 4, 32, 0, false, D, 0xffffffff, 0},
    {nullptr, 0, 0, 0, false, D, 0, 0},
    {nullptr, 0, 0, 0, false, D, 0, 0},
    {nullptr, 0, 0, 0, false, D, 0, 0},
    {"R_MIPS_SHIFT5", 4, 5, 0, false, B, 0x000007c0, 6},
    {"R_MIPS_SHIFT6", 4, 6, 0, false, B, 0x000007c4, 6},
    {"R_MIPS_64", 8, 64, 0, false, D, ALL, 0},
    {"R_MIPS_GOT_DISP", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_GOT_PAGE", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_GOT_OFST", 4, 16, 0, false, S, 0xffff, 0},
    {"R_MIPS_GOT_HI16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_GOT_LO16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_SUB", 8, 64, 0, false, D, ALL, 0},
    {"R_MIPS_INSERT_A", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_INSERT_B", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_DELETE", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_HIGHER", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_HIGHEST", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_CALL_HI16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_CALL_LO16", 4, 16, 0, false, D, 0xffff, 0},
    {"R_MIPS_SCN_DISP", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_REL16", 2, 16, 0, false, S, 0xffff, 0},
    {nullptr, 0, 0, 0, false, D, 0, 0},
    {nullptr, 0, 0, 0, false, D, 0, 0},
    {"R_MIPS_RELGOT", 4, 32, 0, false, D, 0xffffffff, 0},
    {"R_MIPS_JALR", 4, 32, 0, false, D, 0, 0},
};

// Being constexpr, it can be evaluated inside the static_asserts below as well as to fill the
// tables.
constexpr std::array<reloc_howto_type, R_MIPS_max> make_table(family f) {
  std::array<reloc_howto_type, R_MIPS_max> t{};
  for (unsigned int i = 0; i < R_MIPS_max; i++) {
    t[i] = reloc_howto_type{};
    // Set before the gap test, so an undefined row still reports its own number, though it has no
    // name and no applying function.
    t[i].type = i;
    if (!defined_row(f, i)) continue;
    const row_data &r = rows[i];
    // R_MIPS_NONE and R_MIPS_JALR have no addend stored in the section, so they are not flagged as
    // in-place even in the REL tables.
    bool rel = is_rel(f) && i != R_MIPS_NONE && i != R_MIPS_JALR;
    kelv_vma mask = r.mask;
    // The n32 RELA table alone gives R_MIPS_JALR a full mask; the others keep the row's zero mask,
    // which covers no bits of the instruction.
    if (i == R_MIPS_JALR && f == family::n32_rela) mask = 0xffffffff;
    t[i] = mips_howto(i, r.name, r.bytes, r.bitsize, r.shift, r.pc, r.complain, mask,
                      special_of(f, i), rel, r.bitpos);
  }
  return t;
}

// The tables are writable and the lookups hand out pointers into them, so a caller that changes an
// entry changes it for all users of that table.
std::array<reloc_howto_type, R_MIPS_max> o32_table = make_table(family::o32);
std::array<reloc_howto_type, R_MIPS_max> n32_rel_table = make_table(family::n32_rel);
std::array<reloc_howto_type, R_MIPS_max> n32_rela_table = make_table(family::n32_rela);
std::array<reloc_howto_type, R_MIPS_max> e64_rel_table = make_table(family::e64_rel);
std::array<reloc_howto_type, R_MIPS_max> e64_rela_table = make_table(family::e64_rela);
// Number 25, R_MIPS_INSERT_A, separates o32 from the wide families; the next check does the same
// for REL against RELA with R_MIPS_HIGHEST. Both stop the build if defined_row and the rows drift
// apart.
static_assert(make_table(family::o32)[25].name == nullptr && make_table(family::n32_rel)[25].name != nullptr);
static_assert(make_table(family::e64_rela)[R_MIPS_HIGHEST].name != nullptr &&
              make_table(family::e64_rel)[R_MIPS_HIGHEST].name == nullptr);

// Rows outside the tables.
reloc_howto_type o32_mips16_jump = mips_howto(R_MIPS16_26, "R_MIPS16_26", 4, 26, 2, false, D,
                                              0x03ffffff, mips_o32::mips16_jump_reloc, true);
// Each family needs its own copy because the applying function differs; the field layout is the
// same in all three.
reloc_howto_type n32_mips16_jump = mips_howto(R_MIPS16_26, "R_MIPS16_26", 4, 26, 2, false, D,
                                              0x03ffffff, mips_n32::mips16_jump_reloc, true);
reloc_howto_type e64_mips16_jump = mips_howto(R_MIPS16_26, "R_MIPS16_26", 4, 26, 2, false, D,
                                              0x03ffffff, mips_64::mips16_jump_reloc, true);
// An extended MIPS16 instruction splits its 16-bit immediate: the mask covers eleven bits from bit
// 16 and five from bit 0.
reloc_howto_type o32_mips16_gprel = mips_howto(R_MIPS16_GPREL, "R_MIPS16_GPREL", 4, 16, 0, false,
                                               S, 0x07ff001f, mips_o32::mips16_gprel_reloc, true);
reloc_howto_type n32_mips16_gprel = mips_howto(R_MIPS16_GPREL, "R_MIPS16_GPREL", 4, 16, 0, false,
                                               S, 0x07ff001f, mips_n32::mips16_gprel_reloc, true);
reloc_howto_type e64_mips16_gprel = mips_howto(R_MIPS16_GPREL, "R_MIPS16_GPREL", 4, 16, 0, false,
                                               S, 0x07ff001f, mips_64::mips16_gprel_reloc, true);
// This and the 64-bit form below are reached only through the o32 lookups, so they use the o32
// generic function.
reloc_howto_type elf_mips_orva_pcrel32 = mips_howto(R_MIPS_PC32, "R_MIPS_PC32", 4, 32, 0, true, S,
                                                    0xffffffff, mips_o32::generic_reloc, true);
reloc_howto_type elf_mips_orva_pcrel64 = mips_howto(R_MIPS_PC64, "R_MIPS_PC64", 8, 64, 0, true, S,
                                                    ALL, mips_o32::generic_reloc, true);
// A branch offset counted in words: a distance of 0x40 bytes is stored as 0x10. The signed check
// limits the reach to -0x20000 to 0x1fffc bytes. R_MIPS_PC16, by contrast, has no shift in the
// rows.
reloc_howto_type o32_rel16_s2 = mips_howto(R_MIPS_GNU_REL16_S2, "R_MIPS_GNU_REL16_S2", 4, 16, 2,
                                           true, S, 0xffff, mips_o32::generic_reloc, true);
reloc_howto_type n32_rel16_s2 = mips_howto(R_MIPS_GNU_REL16_S2, "R_MIPS_GNU_REL16_S2", 4, 16, 2,
                                           true, S, 0xffff, mips_n32::generic_reloc, true);
// Same as the REL entry above except for the last argument, because the addend comes from the
// record and not from the instruction.
reloc_howto_type n32_rela16_s2 = mips_howto(R_MIPS_GNU_REL16_S2, "R_MIPS_GNU_REL16_S2", 4, 16, 2,
                                            true, S, 0xffff, mips_n32::generic_reloc, false);
reloc_howto_type e64_rel16_s2 = mips_howto(R_MIPS_GNU_REL16_S2, "R_MIPS_GNU_REL16_S2", 4, 16, 2,
                                           true, S, 0xffff, kelv_elf_generic_reloc, true);
// The 64-bit pair differs in the same way; both use the generic ELF function.
reloc_howto_type e64_rela16_s2 = mips_howto(R_MIPS_GNU_REL16_S2, "R_MIPS_GNU_REL16_S2", 4, 16, 2,
                                            true, S, 0xffff, kelv_elf_generic_reloc, false);
// The PC-relative halves go through the same o32 functions as the absolute R_MIPS_LO16 and
// R_MIPS_HI16, so the carry between halves is worked out by the same code.
reloc_howto_type elf_mips_orva_rel_lo16 = mips_howto(R_MIPS_GNU_REL_LO16, "R_MIPS_GNU_REL_LO16", 4,
                                                     16, 0, true, D, 0xffff,
                                                     mips_o32::lo16_reloc, true);
reloc_howto_type elf_mips_orva_rel_hi16 = mips_howto(R_MIPS_GNU_REL_HI16, "R_MIPS_GNU_REL_HI16", 4,
                                                     16, 0, true, D, 0xffff,
                                                     mips_o32::hi16_reloc, true);
// The vtable entries have a zero mask and width, so they describe no bits to patch. All three
// families share them.
reloc_howto_type elf_mips_orva_vtinherit = mips_howto(R_MIPS_GNU_VTINHERIT, "R_MIPS_GNU_VTINHERIT",
                                                      4, 0, 0, false, D, 0, nullptr, false);
reloc_howto_type elf_mips_orva_vtentry = mips_howto(R_MIPS_GNU_VTENTRY, "R_MIPS_GNU_VTENTRY", 4, 0,
                                                    0, false, D, 0, _kelv_elf_rel_vtable_reloc_fn,
                                                    false);
// Eight bytes wide but with a 32-bit field and mask, unlike the R_MIPS_64 row of o32_table, which
// covers all 64 bits. Only the constructor case of the o32 code lookup returns it.
reloc_howto_type elf_mips_ctor64_howto = mips_howto(R_MIPS_64, "R_MIPS_64", 8, 32, 0, false, S,
                                                    0xffffffff, mips_o32::mips32_64bit_reloc, true);

// Should a relocation of an unknown type still be applied, this makes that step report failure and
// leaves the section contents untouched.
kelv_reloc_status_type unknown_reloc(kelv *, arelent *, asymbol *, void *, asection *, kelv *,
                                     char **) {
  return kelv_reloc_notsupported;
}

// Links a generic code to the relocation number that indexes a howto table.
struct elf_reloc_map {
  kelv_reloc_code_real_type kelv_val;
  unsigned int elf_val;
};

// Each number listed must be defined in o32_table, because the lookup returns its row without
// checking. The constructor code is left out because its answer depends on the file, and it is
// settled in the lookup's switch.
constexpr elf_reloc_map o32_map[] = {
    {KELV_RELOC_NONE, R_MIPS_NONE},
    {KELV_RELOC_16, R_MIPS_16},
    {KELV_RELOC_32, R_MIPS_32},
    {KELV_RELOC_64, R_MIPS_64},
    {KELV_RELOC_16_PCREL, R_MIPS_PC16},
    {KELV_RELOC_MIPS_JMP, R_MIPS_26},
    {KELV_RELOC_HI16_S, R_MIPS_HI16},
    {KELV_RELOC_LO16, R_MIPS_LO16},
    {KELV_RELOC_GPREL16, R_MIPS_GPREL16},
    {KELV_RELOC_GPREL32, R_MIPS_GPREL32},
    {KELV_RELOC_MIPS_LITERAL, R_MIPS_LITERAL},
    {KELV_RELOC_MIPS_GOT16, R_MIPS_GOT16},
    {KELV_RELOC_MIPS_CALL16, R_MIPS_CALL16},
    {KELV_RELOC_MIPS_GOT_HI16, R_MIPS_GOT_HI16},
    {KELV_RELOC_MIPS_GOT_LO16, R_MIPS_GOT_LO16},
    {KELV_RELOC_MIPS_CALL_HI16, R_MIPS_CALL_HI16},
    {KELV_RELOC_MIPS_CALL_LO16, R_MIPS_CALL_LO16},
    {KELV_RELOC_MIPS_SUB, R_MIPS_SUB},
    {KELV_RELOC_MIPS_GOT_PAGE, R_MIPS_GOT_PAGE},
    {KELV_RELOC_MIPS_GOT_OFST, R_MIPS_GOT_OFST},
    {KELV_RELOC_MIPS_GOT_DISP, R_MIPS_GOT_DISP},
};
// Adding or dropping an entry must be matched by a change here.
static_assert(sizeof(o32_map) / sizeof(o32_map[0]) == 21);

// The n32 and 64-bit maps, which differ only in what the constructor code
// names.
constexpr std::array<elf_reloc_map, 33> wide_map(unsigned int ctor) {
  // The array size must equal the number of entries: a larger size would compile and leave zeroed
  // pairs at the end. R_MIPS_HIGHER and R_MIPS_HIGHEST are rows that only the RELA tables define,
  // so these maps must not be used with a REL table.
  return {{
      {KELV_RELOC_NONE, R_MIPS_NONE},
      {KELV_RELOC_16, R_MIPS_16},
      {KELV_RELOC_32, R_MIPS_32},
      {KELV_RELOC_CTOR, ctor},
      {KELV_RELOC_64, R_MIPS_64},
      {KELV_RELOC_16_PCREL, R_MIPS_PC16},
      {KELV_RELOC_MIPS_JMP, R_MIPS_26},
      {KELV_RELOC_HI16_S, R_MIPS_HI16},
      {KELV_RELOC_LO16, R_MIPS_LO16},
      {KELV_RELOC_GPREL16, R_MIPS_GPREL16},
      {KELV_RELOC_GPREL32, R_MIPS_GPREL32},
      {KELV_RELOC_MIPS_LITERAL, R_MIPS_LITERAL},
      {KELV_RELOC_MIPS_GOT16, R_MIPS_GOT16},
      {KELV_RELOC_MIPS_CALL16, R_MIPS_CALL16},
      {KELV_RELOC_MIPS_GOT_HI16, R_MIPS_GOT_HI16},
      {KELV_RELOC_MIPS_GOT_LO16, R_MIPS_GOT_LO16},
      {KELV_RELOC_MIPS_CALL_HI16, R_MIPS_CALL_HI16},
      {KELV_RELOC_MIPS_CALL_LO16, R_MIPS_CALL_LO16},
      {KELV_RELOC_MIPS_SUB, R_MIPS_SUB},
      {KELV_RELOC_MIPS_GOT_PAGE, R_MIPS_GOT_PAGE},
      {KELV_RELOC_MIPS_GOT_OFST, R_MIPS_GOT_OFST},
      {KELV_RELOC_MIPS_GOT_DISP, R_MIPS_GOT_DISP},
      {KELV_RELOC_MIPS_SHIFT5, R_MIPS_SHIFT5},
      {KELV_RELOC_MIPS_SHIFT6, R_MIPS_SHIFT6},
      {KELV_RELOC_MIPS_INSERT_A, R_MIPS_INSERT_A},
      {KELV_RELOC_MIPS_INSERT_B, R_MIPS_INSERT_B},
      {KELV_RELOC_MIPS_DELETE, R_MIPS_DELETE},
      {KELV_RELOC_MIPS_HIGHEST, R_MIPS_HIGHEST},
      {KELV_RELOC_MIPS_HIGHER, R_MIPS_HIGHER},
      {KELV_RELOC_MIPS_SCN_DISP, R_MIPS_SCN_DISP},
      {KELV_RELOC_MIPS_REL16, R_MIPS_REL16},
      {KELV_RELOC_MIPS_RELGOT, R_MIPS_RELGOT},
      {KELV_RELOC_MIPS_JALR, R_MIPS_JALR},
  }};
}
// A constructor entry is a pointer, four bytes in n32 and eight in the 64-bit ABI.
constexpr auto n32_map = wide_map(R_MIPS_32);
constexpr auto e64_map = wide_map(R_MIPS_64);

// The gp rule of REL records: a gp-relative relocation against a section
// symbol takes the gp value the file was assembled with.
void apply_gp_rule(kelv *abfd, arelent *cache_ptr, unsigned int r_type) {
  // The symbol must already be attached to cache_ptr, otherwise nothing happens. Both pointer
  // levels are tested before the flags are read. The gp value replaces the addend and is not added
  // to it; other types and ordinary symbols keep the addend they have.
  if ((r_type == R_MIPS_GPREL16 || r_type == R_MIPS_LITERAL) && cache_ptr->sym_ptr_ptr != nullptr &&
      *cache_ptr->sym_ptr_ptr != nullptr &&
      ((*cache_ptr->sym_ptr_ptr)->flags & KELV_SYM_SECTION_SYM) != 0)
    cache_ptr->addend = elf_tdata(abfd)->gp;
}

}  // namespace

// Its address is the marker for an unknown type: the number lookups return it in place of a null
// pointer, and refuse_unknown compares against it. Copies of it would not be recognised.
reloc_howto_type elf_mips_unknown_howto = {0,     0,       3,     0,     false, 0, complain_overflow_dont,
                                           unknown_reloc, "R_MIPS_unknown", false, 0, 0, false};

// The second parameter has no effect, since o32 has one table for both record kinds.
reloc_howto_type *mips_elf32_rtype_to_howto(unsigned int r_type, bool) {
  switch (r_type) {
    case R_MIPS16_26: return &o32_mips16_jump;
    case R_MIPS16_GPREL: return &o32_mips16_gprel;
    case R_MIPS_PC32: return &elf_mips_orva_pcrel32;
    case R_MIPS_PC64: return &elf_mips_orva_pcrel64;
    case R_MIPS_GNU_REL16_S2: return &o32_rel16_s2;
    case R_MIPS_GNU_REL_LO16: return &elf_mips_orva_rel_lo16;
    case R_MIPS_GNU_REL_HI16: return &elf_mips_orva_rel_hi16;
    case R_MIPS_GNU_VTINHERIT: return &elf_mips_orva_vtinherit;
    case R_MIPS_GNU_VTENTRY: return &elf_mips_orva_vtentry;
    default:
      // Guards the array index. The numbers with entries outside the table must be handled by the
      // cases above before this test is reached.
      if (r_type >= R_MIPS_max) return &elf_mips_unknown_howto;
      return &o32_table[r_type];
  }
}

reloc_howto_type *mips_elf_n32_rtype_to_howto(unsigned int r_type, bool rela_p) {
  switch (r_type) {
    // The branch type is the only one outside the tables that has separate REL and RELA entries.
    case R_MIPS_GNU_REL16_S2: return rela_p ? &n32_rela16_s2 : &n32_rel16_s2;
    case R_MIPS_GNU_VTINHERIT: return &elf_mips_orva_vtinherit;
    case R_MIPS_GNU_VTENTRY: return &elf_mips_orva_vtentry;
    // The MIPS16 entries ignore rela_p, so RELA callers also receive the one marked as in-place.
    case R_MIPS16_26: return &n32_mips16_jump;
    case R_MIPS16_GPREL: return &n32_mips16_gprel;
    default:
      if (r_type >= R_MIPS_max) return &elf_mips_unknown_howto;
      // The choice matters beyond the in-place flag: R_MIPS_HIGHER has a name and a function only
      // in the RELA table.
      return rela_p ? &n32_rela_table[r_type] : &n32_rel_table[r_type];
  }
}

// Mirrors the n32 lookup with the 64-bit entries. As there, R_MIPS_PC32 and R_MIPS_PC64 have no
// case; only o32 knows them.
reloc_howto_type *mips_elf64_rtype_to_howto(unsigned int r_type, bool rela_p) {
  switch (r_type) {
    case R_MIPS_GNU_REL16_S2: return rela_p ? &e64_rela16_s2 : &e64_rel16_s2;
    case R_MIPS_GNU_VTINHERIT: return &elf_mips_orva_vtinherit;
    case R_MIPS_GNU_VTENTRY: return &elf_mips_orva_vtentry;
    case R_MIPS16_26: return &e64_mips16_jump;
    case R_MIPS16_GPREL: return &e64_mips16_gprel;
    default:
      if (r_type >= R_MIPS_max) return &elf_mips_unknown_howto;
      return rela_p ? &e64_rela_table[r_type] : &e64_rel_table[r_type];
  }
}

namespace {

// A relocation of a type the tables do not know is refused.
void refuse_unknown(kelv *abfd, arelent *cache_ptr, const Elf_Internal_Rela *dst,
                    unsigned int r_type) {
  // The check is by address, so the howto must be stored in cache_ptr before this is called.
  // Nothing is returned, and the calling hook carries on with the unknown howto in place.
  if (cache_ptr->howto == &elf_mips_unknown_howto)
    _kelv_elf_refuse_reloc_type(abfd, cache_ptr, r_type, dst->r_offset);
}

}  // namespace

// The order matters: the howto is set first because refuse_unknown inspects it, and the gp rule
// comes last, acting only on two types that are always known.
void mips_elf32_info_to_howto_rel(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  unsigned int r_type = elf_r_type(false, dst->r_info);
  cache_ptr->howto = mips_elf32_rtype_to_howto(r_type, false);
  refuse_unknown(abfd, cache_ptr, dst, r_type);
  apply_gp_rule(abfd, cache_ptr, r_type);
}

// Both record kinds share the single o32 table, so the REL hook does the work.
void mips_elf32_info_to_howto_rela(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  mips_elf32_info_to_howto_rel(abfd, cache_ptr, dst);
}

// Works like the o32 hook but reads the n32 REL table.
void mips_elf_n32_info_to_howto_rel(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  unsigned int r_type = elf_r_type(false, dst->r_info);
  cache_ptr->howto = mips_elf_n32_rtype_to_howto(r_type, false);
  refuse_unknown(abfd, cache_ptr, dst, r_type);
  apply_gp_rule(abfd, cache_ptr, r_type);
}

void mips_elf_n32_info_to_howto_rela(kelv *abfd, arelent *cache_ptr, Elf_Internal_Rela *dst) {
  unsigned int r_type = elf_r_type(false, dst->r_info);
  cache_ptr->howto = mips_elf_n32_rtype_to_howto(r_type, true);
  refuse_unknown(abfd, cache_ptr, dst, r_type);
  // The record's addend is taken as it stands, and the gp rule, which belongs to REL records, is
  // not applied.
  cache_ptr->addend = dst->r_addend;
}

// The 64-bit reader builds its relocations itself; these hooks never run.
void mips_elf64_info_to_howto_rel(kelv *, arelent *, Elf_Internal_Rela *) {
  KELV_ASSERT(false, "elf64-mips");
}
void mips_elf64_info_to_howto_rela(kelv *, arelent *, Elf_Internal_Rela *) {
  KELV_ASSERT(false, "elf64-mips");
}

// Most codes are found by a linear search of the map; the switch adds the entries kept outside the
// table. An unmapped code, such as the one for R_MIPS_JALR, sets bad_value and returns null, so
// callers must test the result.
reloc_howto_type *mips_elf32_reloc_type_lookup(kelv *abfd, kelv_reloc_code_real_type code) {
  for (const elf_reloc_map &m : o32_map)
    if (m.kelv_val == code) return &o32_table[m.elf_val];
  switch (code) {
    case KELV_RELOC_64_PCREL: return &elf_mips_orva_pcrel64;
    case KELV_RELOC_32_PCREL: return &elf_mips_orva_pcrel32;
    case KELV_RELOC_16_PCREL_S2: return &o32_rel16_s2;
    case KELV_RELOC_MIPS16_JMP: return &o32_mips16_jump;
    case KELV_RELOC_MIPS16_GPREL: return &o32_mips16_gprel;
    case KELV_RELOC_PCREL_HI16_S: return &elf_mips_orva_rel_hi16;
    case KELV_RELOC_PCREL_LO16: return &elf_mips_orva_rel_lo16;
    case KELV_RELOC_VTABLE_INHERIT: return &elf_mips_orva_vtinherit;
    case KELV_RELOC_VTABLE_ENTRY: return &elf_mips_orva_vtentry;
    case KELV_RELOC_CTOR:
      // The descriptor may have no ELF data yet, so that is tested before the header is read; in
      // that case the plain 32-bit entry is returned.
      if (elf_tdata(abfd) != nullptr && (elf_elfheader(abfd)->e_flags & 0x6000) != 0)
        return &elf_mips_ctor64_howto;
      return &o32_table[R_MIPS_32];
    default:
      kelv_set_error(kelv_error_bad_value);
      return nullptr;
  }
}

namespace {
// Shared by the n32 and 64-bit lookups, which pass in their own map, table and extra entries.
// Generic codes resolve to RELA entries, apart from the MIPS16 ones, which exist in a single
// in-place form.
template <class Map>
reloc_howto_type *wide_lookup(const Map &map, std::array<reloc_howto_type, R_MIPS_max> &rela,
                              reloc_howto_type *rela16_s2, reloc_howto_type *jump,
                              reloc_howto_type *gprel, kelv_reloc_code_real_type code) {
  // The map is searched first, so a code listed there never reaches the switch. That is how the
  // constructor code is answered without looking at the file.
  for (const elf_reloc_map &m : map)
    if (m.kelv_val == code) return &rela[m.elf_val];
  switch (code) {
    case KELV_RELOC_16_PCREL_S2: return rela16_s2;
    case KELV_RELOC_MIPS16_JMP: return jump;
    case KELV_RELOC_MIPS16_GPREL: return gprel;
    case KELV_RELOC_VTABLE_INHERIT: return &elf_mips_orva_vtinherit;
    case KELV_RELOC_VTABLE_ENTRY: return &elf_mips_orva_vtentry;
    default:
      // PC-relative 32-bit and 64-bit codes end up here too, as neither wide family has an entry
      // for them.
      kelv_set_error(kelv_error_bad_value);
      return nullptr;
  }
}
}  // namespace

// The descriptor is unused: unlike o32, the answer never depends on the header flags.
reloc_howto_type *mips_elf_n32_reloc_type_lookup(kelv *, kelv_reloc_code_real_type code) {
  return wide_lookup(n32_map, n32_rela_table, &n32_rela16_s2, &n32_mips16_jump,
                     &n32_mips16_gprel, code);
}

// Differs from the n32 lookup only in the entries supplied; a constructor code gives the R_MIPS_64
// row here and the R_MIPS_32 row there.
reloc_howto_type *mips_elf64_reloc_type_lookup(kelv *, kelv_reloc_code_real_type code) {
  return wide_lookup(e64_map, e64_rela_table, &e64_rela16_s2, &e64_mips16_jump,
                     &e64_mips16_gprel, code);
}
