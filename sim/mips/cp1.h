// The MIPS floating-point coprocessor (coprocessor 1): the register file with
// a recorded format per register, the control registers (FCSR, FCR0), and
// the operations the coprocessor-1 instruction routines call. Values are
// register images: a single or word in the low 32 bits, a 64-bit value (or a
// paired single, upper half high) in all 64.
#ifndef SIM_MIPS_CP1_H
#define SIM_MIPS_CP1_H

#include "sim-main.h"
#include "sim-fpu.h"

typedef unsigned64 uword64;

// Name of a format in messages ("single", "<unknown>", ...).
const char *fpu_format_name(FP_formats fmt);

// Register file: a read in a format, recording it (a register read in
// another format than it was written in is warned about and becomes
// unknown), and a write in a format. The common cases are inline: a single
// or word, or a double or long in an even pair, read in the format it was
// written in, and written.
uword64 value_fpr_general(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt);
void store_fpr_general(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt, uword64 value);

inline uword64 value_fpr(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt) {
  if (cpu->fpr_state[fpr] == fmt) {
    if (fmt == fmt_single || fmt == fmt_word) return cpu->fgr[fpr];
    if ((fmt == fmt_double || fmt == fmt_long) && (fpr & 1) == 0)
      return (uword64(cpu->fgr[fpr + 1]) << 32) | cpu->fgr[fpr];
  }
  return value_fpr_general(cpu, cia, fpr, fmt);
}

inline void store_fpr(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt, uword64 value) {
  if (fmt == fmt_single || fmt == fmt_word) {
    cpu->fgr[fpr] = fp_word(value);
    cpu->fpr_state[fpr] = fmt;
  } else if ((fmt == fmt_double || fmt == fmt_long) && (fpr & 1) == 0) {
    cpu->fgr[fpr] = fp_word(value);
    cpu->fgr[fpr + 1] = fp_word(value >> 32);
    cpu->fpr_state[fpr] = cpu->fpr_state[fpr + 1] = fmt;
  } else {
    store_fpr_general(cpu, cia, fpr, fmt, value);
  }
}

// Control registers 0, 25, 26, 28 and 31.
unsigned_word value_fcr(sim_cpu *cpu, address_word cia, int fcr);
void store_fcr(sim_cpu *cpu, address_word cia, int fcr, unsigned_word value);

// Records an operation's status as FCSR cause and flag bits, raising the
// floating-point exception when an enabled cause is set.
void update_fcsr(sim_cpu *cpu, address_word cia, sim_fpu_status status);
// Raises the floating-point exception when a cause bit is enabled (or the
// unimplemented-operation cause is set).
void test_fcsr(sim_cpu *cpu, address_word cia);

// FCSR rounding-mode field and flush bit as soft-float modes.
sim_fpu_round rounding_mode(int rm);
sim_fpu_denorm denorm_mode(sim_cpu *cpu);

// FCSR bit positions.
inline constexpr unsigned_word fcsr_RM_mask = 0x00000003;
inline constexpr int fcsr_FLAGS_shift = 2;
inline constexpr int fcsr_ENABLES_shift = 7;
inline constexpr int fcsr_CAUSE_shift = 12;
inline constexpr unsigned_word fcsr_CAUSE_mask = 0x0003f000;
inline constexpr unsigned_word fcsr_FS = 0x01000000;
inline constexpr unsigned_word fcsr_MASK = 0xff83ffff;
// Exception bits in their field order (the same within flags, enables and
// causes); E exists only among the causes.
enum : unsigned_word {
  FP_EXC_I = 1u << 0,
  FP_EXC_U = 1u << 1,
  FP_EXC_O = 1u << 2,
  FP_EXC_Z = 1u << 3,
  FP_EXC_V = 1u << 4,
  FP_EXC_E = 1u << 5,
};

// Bit of condition code cc (0..7) in FCSR.
constexpr unsigned_word fcsr_fcc_bit(int cc) { return cc == 0 ? 1u << 23 : 1u << (24 + cc); }
inline bool get_fcc(sim_cpu *cpu, int cc) { return (FCSR(cpu) & fcsr_fcc_bit(cc)) != 0; }
inline void set_fcc(sim_cpu *cpu, int cc, bool v) {
  if (v)
    FCSR(cpu) |= fcsr_fcc_bit(cc);
  else
    FCSR(cpu) &= ~fcsr_fcc_bit(cc);
}

// Compare: sets condition code cc from the 4-bit condition (signalling,
// less, equal, unordered) applied to op1 and op2.
void fp_cmp(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt,
            int abs, int cond, int cc);

// Arithmetic, rounded by FCSR.
unsigned64 fp_abs(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_neg(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_recip(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_sqrt(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_rsqrt(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_add(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt);
unsigned64 fp_sub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt);
unsigned64 fp_mul(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt);
unsigned64 fp_div(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt);

// Multiply-add family (product rounded before the addition) and the
// paired-single reductions.
unsigned64 fp_madd(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                   unsigned64 op3, FP_formats fmt);
unsigned64 fp_msub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                   unsigned64 op3, FP_formats fmt);
unsigned64 fp_nmadd(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                    unsigned64 op3, FP_formats fmt);
unsigned64 fp_nmsub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                    unsigned64 op3, FP_formats fmt);
unsigned64 fp_add_r(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                    FP_formats fmt);
unsigned64 fp_mul_r(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                    FP_formats fmt);

// Reciprocal and reciprocal-square-root refinement steps.
unsigned64 fp_recip1(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_recip2(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                     FP_formats fmt);
unsigned64 fp_rsqrt1(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt);
unsigned64 fp_rsqrt2(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                     FP_formats fmt);

// Conversions between single, double, word and long, rounded by rm (an FCSR
// rounding-mode value), and their paired-single counterpart.
uword64 convert(sim_cpu *cpu, address_word cia, int rm, uword64 op, FP_formats from,
                FP_formats to);
unsigned64 convert_ps(sim_cpu *cpu, address_word cia, int rm, unsigned64 op, FP_formats from,
                      FP_formats to);

// Paired-single halves.
unsigned64 ps_lower(sim_cpu *cpu, address_word cia, unsigned64 op);
unsigned64 ps_upper(sim_cpu *cpu, address_word cia, unsigned64 op);
unsigned64 pack_ps(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2,
                   FP_formats fmt);

#endif
