// The MIPS architecture chain: the default row "mips" and 25 machine rows.
#include "kelv.h"

// Declared here, where it is defined; the architecture list in core names it
// by its own declaration.
extern const kelv_arch_info_type kelv_mips_arch;

namespace {

// Compares the architecture only and ignores the machine number, so any two MIPS rows are
// compatible and the result is the first argument, not the more specific row. With mips:3000 and
// mips:8000 the answer depends on the order of the arguments.
const kelv_arch_info_type *mips_compatible(const kelv_arch_info_type *a,
                                           const kelv_arch_info_type *b) {
  return a->arch == b->arch ? a : nullptr;
}

// Fills in what the machine rows have in common; bits serves as both word and address size. The
// false marks a row as not the default, which only kelv_mips_arch is.
constexpr kelv_arch_info_type MIPS_ROW(int bits, unsigned long mach, const char *name,
                                       const kelv_arch_info_type *next) {
  return {bits, bits, 8, kelv_arch_mips, mach, "mips", name, 3, false, mips_compatible,
          kelv_default_scan, next};
}

// Each row points to the one after it and the last holds nullptr, which ends the chain. A new row
// needs the array size raised and the links around it adjusted, or a walk along the chain will
// miss rows.
constexpr kelv_arch_info_type arch_info_struct[25] = {
    MIPS_ROW(32, 3000, "mips:3000", &arch_info_struct[1]),
    MIPS_ROW(32, 3900, "mips:3900", &arch_info_struct[2]),
    MIPS_ROW(64, 4000, "mips:4000", &arch_info_struct[3]),
    MIPS_ROW(64, 4010, "mips:4010", &arch_info_struct[4]),
    MIPS_ROW(64, 4100, "mips:4100", &arch_info_struct[5]),
    MIPS_ROW(64, 4111, "mips:4111", &arch_info_struct[6]),
    MIPS_ROW(64, 4120, "mips:4120", &arch_info_struct[7]),
    MIPS_ROW(64, 4300, "mips:4300", &arch_info_struct[8]),
    MIPS_ROW(64, 4400, "mips:4400", &arch_info_struct[9]),
    MIPS_ROW(64, 4600, "mips:4600", &arch_info_struct[10]),
    MIPS_ROW(64, 4650, "mips:4650", &arch_info_struct[11]),
    MIPS_ROW(64, 5000, "mips:5000", &arch_info_struct[12]),
    MIPS_ROW(64, 5400, "mips:5400", &arch_info_struct[13]),
    MIPS_ROW(64, 5500, "mips:5500", &arch_info_struct[14]),
    MIPS_ROW(32, 6000, "mips:6000", &arch_info_struct[15]),
    MIPS_ROW(64, 7000, "mips:7000", &arch_info_struct[16]),
    MIPS_ROW(64, 8000, "mips:8000", &arch_info_struct[17]),
    MIPS_ROW(64, 10000, "mips:10000", &arch_info_struct[18]),
    MIPS_ROW(64, 12000, "mips:12000", &arch_info_struct[19]),
    MIPS_ROW(64, 16, "mips:16", &arch_info_struct[20]),
    MIPS_ROW(64, 5, "mips:mips5", &arch_info_struct[21]),
    MIPS_ROW(32, 32, "mips:isa32", &arch_info_struct[22]),
    MIPS_ROW(32, 33, "mips:isa32r2", &arch_info_struct[23]),
    MIPS_ROW(64, 64, "mips:isa64", &arch_info_struct[24]),
    MIPS_ROW(64, 12310201, "mips:sb1", nullptr),
};

}  // namespace

// Head of the chain and its default row, with machine number 0. The extern declaration above gives
// this constexpr object external linkage.
constexpr kelv_arch_info_type kelv_mips_arch = {
    32, 32, 8, kelv_arch_mips, 0, "mips", "mips", 3, true, mips_compatible, kelv_default_scan,
    &arch_info_struct[0]};

