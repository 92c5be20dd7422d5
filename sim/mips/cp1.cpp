// Coprocessor-1 model: register file with format tracking, control
// registers, and the compare, arithmetic, conversion and paired-single
// operations on register images.
#include "cp1.h"

#include <cstdio>
#include <cstdlib>

#include "fp-host.h"
#include "sim-io.h"

namespace {

// Models the floating-point unit on raw register images: values come out of the register file,
// pass through an operation and go back as bit patterns. The register file records a format beside
// each register and checks it on reads. Most operations take rounding and flush modes from FCSR,
// unpack their operands into the soft-float form, compute, round and pack, then record the
// combined status once, which may signal an exception before a result is returned. Add, subtract,
// multiply, divide and square root first try the host's arithmetic. Paired singles run as two
// halves, with the upper one in bits 63..32.
SIM_DESC cpu_sd(sim_cpu *cpu) { return CPU_STATE(cpu); }

// An impossible format or mode: an internal error of the model.
[[noreturn]] void bad_switch(sim_cpu *cpu) {
  sim_io_eprintf(cpu_sd(cpu), "Bad switch\n");
  std::abort();
}

// For helpers that have no cpu at hand and so cannot reach the simulator's own output.
[[noreturn]] void bad_switch_host() {
  std::fputs("Bad switch\n", stderr);
  std::abort();
}

// The exceptions of the register file; signal_exception does not return
// for these codes.
[[noreturn]] void reserved(sim_cpu *cpu, address_word cia) {
  signal_exception(cpu_sd(cpu), cpu, cia, ReservedInstruction, 0u);
  // Keeps the noreturn promise on which callers rely: the fmt_ps case of value_fpr_general has no
  // break after its call.
  std::abort();
}

[[noreturn]] void fault(sim_cpu *cpu, address_word cia, const char *msg) {
  signal_exception(cpu_sd(cpu), cpu, cia, SimulatorFault, msg);
  std::abort();
}

// Clears the upper half, so that a half can be ORed into a pair or used as a single image.
constexpr unsigned64 lo32(unsigned64 v) { return v & 0xffffffffu; }

}  // namespace

// The switch has no default; a value outside the enumeration reaches the final return.
const char *fpu_format_name(FP_formats fmt) {
  switch (fmt) {
    case fmt_single: return "single";
    case fmt_double: return "double";
    case fmt_word: return "word";
    case fmt_long: return "long";
    case fmt_ps: return "ps";
    case fmt_unknown: return "<unknown>";
    case fmt_uninterpreted: return "<uninterpreted>";
    case fmt_uninterpreted_32: return "<uninterpreted_32>";
    case fmt_uninterpreted_64: return "<uninterpreted_64>";
  }
  return "<format error>";
}

// ---------------------------------------------------------------------------
// Register file.

uword64 value_fpr_general(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt) {
  // A reference, because a read can change the recorded format: it can settle an uninterpreted
  // register or mark a mismatched one unknown.
  FP_formats &state = cpu->fpr_state[fpr];
  // A caller with no format of its own takes whatever the register was last recorded as.
  if (fmt == fmt_uninterpreted || fmt == fmt_unknown) fmt = state;
  // Contents loaded without a format take on the first format they are read with, and later reads
  // are checked against it.
  if (state == fmt_uninterpreted) state = fmt;
  if (fmt != state) {
    // Printed before the state is overwritten, so the message can name the old format.
    sim_io_eprintf(cpu_sd(cpu),
                   "FPR %d (format %s) being accessed with format %s - setting to unknown (PC = 0x%s)\n",
                   fpr, fpu_format_name(state), fpu_format_name(fmt), pr_addr(cia));
    // Stays unknown until the next store, so later reads in a definite format also warn and get a
    // fixed pattern.
    state = fmt_unknown;
  }
  if (state == fmt_unknown) {
    // Untrusted contents read as fixed patterns (signalling NaNs for the
    // floating formats, so that arithmetic on them is invalid).
    switch (fmt) {
      case fmt_single: return 0x7fbfffff;
      case fmt_double: return 0x7ff7ffffffffffffull;
      case fmt_word: return 0x7fffffff;
      case fmt_long: return 0x7fffffffffffffffull;
      case fmt_ps: return 0x7fbfffff7fbfffffull;
      default: break;
    }
  } else {
    switch (fmt) {
      case fmt_single:
      case fmt_word:
        return cpu->fgr[fpr];
      case fmt_double:
      case fmt_long:
      case fmt_uninterpreted:
        // A 64-bit value occupies an even register and the odd one after it, so an odd number
        // cannot name one.
        if (fpr & 1) reserved(cpu, cia);
        // The even register holds the low word: 0 in register 2 and 0x3ff00000 in register 3 read
        // as 0x3ff0000000000000, which is 1.0.
        return (unsigned64(cpu->fgr[fpr + 1]) << 32) | cpu->fgr[fpr];
      case fmt_ps:
        reserved(cpu, cia);
      default:
        break;
    }
  }
  // Reached when neither switch has a case for the format, since each handled case returns or
  // raises an exception.
  fault(cpu, cia, "Unrecognised FP format in ValueFPR ()");
}

// Writes the value and its format together, so that value_fpr_general can check later reads. A
// 32-bit format touches one register; a 64-bit one touches an even and odd pair.
void store_fpr_general(sim_cpu *cpu, address_word cia, int fpr, FP_formats fmt, uword64 value) {
  switch (fmt) {
    case fmt_single:
    case fmt_word:
    case fmt_uninterpreted_32:
      cpu->fgr[fpr] = fp_word(value);
      // The sized uninterpreted formats only choose the width; the register is recorded as plain
      // uninterpreted so that its first read can settle the format.
      cpu->fpr_state[fpr] = fmt == fmt_uninterpreted_32 ? fmt_uninterpreted : fmt;
      return;
    case fmt_double:
    case fmt_long:
    case fmt_uninterpreted:
    case fmt_uninterpreted_64:
      // Both states are set before the exception because reserved does not return. Register 31 has
      // no successor, hence the bound.
      if (fpr & 1) {
        cpu->fpr_state[fpr] = fmt_unknown;
        if (fpr < 31) cpu->fpr_state[fpr + 1] = fmt_unknown;
        reserved(cpu, cia);
      }
      cpu->fgr[fpr] = fp_word(value);
      cpu->fgr[fpr + 1] = fp_word(value >> 32);
      // Both halves get the format, so reading either half later as a single is caught as a
      // mismatch.
      cpu->fpr_state[fpr] = cpu->fpr_state[fpr + 1] =
          fmt == fmt_uninterpreted_64 ? fmt_uninterpreted : fmt;
      return;
    case fmt_ps:
      cpu->fpr_state[fpr] = fmt_unknown;
      reserved(cpu, cia);
    default:
      cpu->fpr_state[fpr] = fmt_unknown;
      fault(cpu, cia, "Unrecognised FP format in StoreFPR ()");
  }
}

// ---------------------------------------------------------------------------
// Control registers.

unsigned_word value_fcr(sim_cpu *cpu, address_word, int fcr) {
  unsigned_word fcsr = FCSR(cpu);
  switch (fcr) {
    case 0:
      return cpu->registers[FCR0IDX];
    case 25:
      // Gathers the eight condition codes into one byte: bits 31..25 move to 7..1 and bit 23 to 0,
      // skipping FS at bit 24. An FCSR of 0x02800000 reads as 3.
      return ((fcsr >> 24) & 0xfe) | ((fcsr >> 23) & 1);
    case 26:
      // Cause (bits 17..12) and flags (bits 6..2) stay in their FCSR positions.
      return fcsr & 0x0003f07c;
    case 28:
      // Enables and rounding mode stay in place, while FS is shown at bit 2.
      return (fcsr & 0x00000f83) | ((fcsr & fcsr_FS) ? 0x4 : 0);
    case 31:
      return fcsr & fcsr_MASK;
    default:
      return 0;
  }
}

// Each partial view replaces its own fields of FCSR and keeps the others; the masks mirror those
// of value_fcr. Register numbers without a case are ignored.
void store_fcr(sim_cpu *cpu, address_word cia, int fcr, unsigned_word value) {
  unsigned_word &fcsr = FCSR(cpu);
  switch (fcr) {
    case 25:
      // Condition codes cannot raise an exception, so this case returns without the test below.
      fcsr = (fcsr & 0x017fffff) | ((value & 1) << 23) | ((value & 0xfe) << 24);
      return;
    case 26:
      fcsr = (fcsr & 0xfffc0f83) | (value & 0x0003f07c);
      break;
    case 28:
      fcsr = (fcsr & 0xfe83f07c) | (value & 0x00000f83) | ((value & 0x4) ? fcsr_FS : 0);
      break;
    case 31:
      fcsr = value & fcsr_MASK;
      break;
    default:
      return;
  }
  // Software can raise an exception by writing a cause bit together with its enable: 0x00010800
  // sets both for V. FCSR is already updated when the test runs.
  test_fcsr(cpu, cia);
}

// The invalid-operation kinds that raise V: all but a quiet NaN operand
// (which raises nothing) and a division by zero (which raises Z).
constexpr unsigned fp_invalid_raising_v =
    sim_fpu_status_invalid_snan | sim_fpu_status_invalid_isi | sim_fpu_status_invalid_idi |
    sim_fpu_status_invalid_zdz | sim_fpu_status_invalid_imz | sim_fpu_status_invalid_cvi |
    sim_fpu_status_invalid_cmp | sim_fpu_status_invalid_sqrt;

// Translates a soft-float status into FCSR bits. Cause describes the latest operation alone, while
// flags accumulate until software clears them.
void update_fcsr(sim_cpu *cpu, address_word cia, sim_fpu_status status) {
  unsigned_word &fcsr = FCSR(cpu);
  // Cleared even for a status of zero, so causes left by an earlier operation do not survive a
  // clean one.
  fcsr &= ~fcsr_CAUSE_mask;
  if (status == 0) return;
  unsigned_word cause = 0;
  if (status & fp_invalid_raising_v) cause |= FP_EXC_V;
  if (status & sim_fpu_status_invalid_div0) cause |= FP_EXC_Z;
  if (status & sim_fpu_status_overflow) cause |= FP_EXC_O;
  if (status & sim_fpu_status_underflow) cause |= FP_EXC_U;
  if (status & sim_fpu_status_inexact) cause |= FP_EXC_I;
  fcsr |= cause << fcsr_CAUSE_shift;
  // Tested before the flags are set, so when signal_exception leaves without returning, the
  // accumulated flags keep their old value.
  test_fcsr(cpu, cia);
  fcsr |= cause << fcsr_FLAGS_shift;
}

void test_fcsr(sim_cpu *cpu, address_word cia) {
  unsigned_word fcsr = FCSR(cpu);
  // Cause has six bits and enables five. The extra cause, E, has no enable bit and therefore
  // signals unconditionally.
  unsigned_word cause = (fcsr >> fcsr_CAUSE_shift) & 0x3f;
  unsigned_word enable = (fcsr >> fcsr_ENABLES_shift) & 0x1f;
  if ((cause & enable) || (cause & FP_EXC_E)) signal_exception(cpu_sd(cpu), cpu, cia, FPE);
}

// Takes the two-bit encoding of the FCSR RM field. Conversions pass a mode of their own, so a
// value outside 0..3 aborts.
sim_fpu_round rounding_mode(int rm) {
  switch (rm) {
    case 0: return sim_fpu_round_near;
    case 1: return sim_fpu_round_zero;
    case 2: return sim_fpu_round_up;
    case 3: return sim_fpu_round_down;
  }
  bad_switch_host();
}

sim_fpu_denorm denorm_mode(sim_cpu *cpu) {
  return (FCSR(cpu) & fcsr_FS) ? sim_fpu_denorm_zero : sim_fpu_denorm_default;
}

// ---------------------------------------------------------------------------
// Shared pieces of the operations.

namespace {

inline sim_fpu_round fcsr_round(sim_cpu *cpu) { return rounding_mode(int(FCSR(cpu) & fcsr_RM_mask)); }

inline void record(sim_cpu *cpu, address_word cia, int status) {
  update_fcsr(cpu, cia, static_cast<sim_fpu_status>(status));
}

inline sim_fpu unpack32(unsigned64 op) {
  sim_fpu f;
  sim_fpu_32to(&f, unsigned32(op));
  return f;
}
inline sim_fpu unpack64(unsigned64 op) {
  sim_fpu f;
  sim_fpu_64to(&f, op);
  return f;
}
inline unsigned64 pack32(const sim_fpu &f) {
  unsigned32 r;
  sim_fpu_to32(&r, &f);
  return r;
}
inline unsigned64 pack64(const sim_fpu &f) {
  unsigned64 r;
  sim_fpu_to64(&r, &f);
  return r;
}

// Rounding to single (Double false) or double. With FS set a MIPS FPU
// writes no denormal: a tiny result becomes the zero of its sign or, rounding
// toward plus infinity for a positive result and toward minus infinity for a
// negative one, the smallest normal number of its sign. The soft-float
// unit's flush leaves the smallest denormal in those two cases, so it is
// raised to the smallest normal here (the statuses stay the unit's).
template <bool Double>
int round_to(sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm) {
  int status = Double ? sim_fpu_round_64(f, round, denorm) : sim_fpu_round_32(f, round, denorm);
  constexpr int min_exp = Double ? -1022 : -126;
  // Zeros, infinities and NaNs are not numbers in this test and pass unchanged; what remains is a
  // tiny value that the unit did not flush to zero.
  if ((denorm & sim_fpu_denorm_zero) && sim_fpu_is_number(f) && f->normal_exp < min_exp) {
    f->class_ = sim_fpu_class_number;
    f->normal_exp = min_exp;
    // A fraction of exactly 1 at the minimum exponent is the smallest normal, 0x00800000 for a
    // positive single. The sign is left alone.
    f->fraction = IMPLICIT_1;
  }
  return status;
}

// An exact zero sum of operands of opposite sign is -0 when rounding down
// (the unit's addition, which takes no mode, gives +0).
inline void zero_sum_sign(sim_fpu_op2 *op, sim_fpu *result, const sim_fpu &l, const sim_fpu &r,
                          sim_fpu_round round) {
  // Other modes and nonzero results keep what the unit produced.
  if (round != sim_fpu_round_down || result->class_ != sim_fpu_class_zero) return;
  // For a sum, x + -x has one sign bit set and gives -0, while +0 + +0 has none and stays +0. A
  // difference inverts the right sign first, so x - x gives -0 and +0 - -0 stays +0.
  if (op == sim_fpu_add)
    result->sign = l.sign | r.sign;
  else if (op == sim_fpu_sub)
    result->sign = l.sign | !r.sign;
}

// One value through a binary operation, rounded to the format.
template <bool Double>
int binary_one(sim_fpu_op2 *op, unsigned64 op1, unsigned64 op2, sim_fpu_round round,
               sim_fpu_denorm denorm, unsigned64 *out) {
  sim_fpu l = Double ? unpack64(op1) : unpack32(op1);
  sim_fpu r = Double ? unpack64(op2) : unpack32(op2);
  sim_fpu ans;
  int status = op(&ans, &l, &r);
  // Done before rounding, so it sees exact zeros and not those made by flushing a tiny result.
  zero_sum_sign(op, &ans, l, r, round);
  status |= round_to<Double>(&ans, round, denorm);
  *out = Double ? pack64(ans) : pack32(ans);
  return status;
}

// Like binary_one but with one operand, and without the zero-sign step, which concerns sums alone.
template <bool Double>
int unary_one(sim_fpu_op1 *op, unsigned64 v, sim_fpu_round round, sim_fpu_denorm denorm,
              unsigned64 *out) {
  sim_fpu a = Double ? unpack64(v) : unpack32(v);
  sim_fpu ans;
  int status = op(&ans, &a);
  status |= round_to<Double>(&ans, round, denorm);
  *out = Double ? pack64(ans) : pack32(ans);
  return status;
}

// A paired-single half through an operation, packed without a rounding step.
int ps_unary_half(sim_fpu_op1 *op, unsigned64 v, unsigned64 *out) {
  sim_fpu a = unpack32(v), ans;
  // This is the half's whole status: with no rounding, no overflow, underflow or inexact is added
  // afterwards.
  int status = op(&ans, &a);
  *out = pack32(ans);
  return status;
}

int ps_binary_half(sim_fpu_op2 *op, unsigned64 v1, unsigned64 v2, unsigned64 *out) {
  sim_fpu l = unpack32(v1), r = unpack32(v2), ans;
  int status = op(&ans, &l, &r);
  *out = pack32(ans);
  return status;
}

// Parts of an operand, as objects of their own types so that the frame
// below is instantiated for each (no call through a pointer).
constexpr auto whole = [](unsigned64 v) { return v; };
// Moves the upper half down, giving an ordinary single image.
constexpr auto upper = [](unsigned64 v) { return v >> 32; };
constexpr auto lower = [](unsigned64 v) { return lo32(v); };

// The frame of the per-format operations: the rounding and flush modes from
// FCSR; a single or double value, or the two halves of a pair (upper, then
// lower), through `one`; the OR of the statuses recorded once. `one` gets
// (fmt, part, round, denorm, &out): fmt is fmt_ps for a half, and part
// picks that half out of each operand.
template <class One>
unsigned64 per_value(sim_cpu *cpu, address_word cia, FP_formats fmt, One one) {
  // Both modes are read once, so the two halves of a pair are computed under the same settings.
  sim_fpu_round round = fcsr_round(cpu);
  sim_fpu_denorm denorm = denorm_mode(cpu);
  unsigned64 result;
  int status;
  switch (fmt) {
    case fmt_single:
    case fmt_double:
      status = one(fmt, whole, round, denorm, &result);
      break;
    case fmt_ps: {
      unsigned64 hi, lo;
      status = one(fmt_ps, upper, round, denorm, &hi);
      // The statuses are merged because update_fcsr clears the cause field on each call; recording
      // the halves separately would lose the causes of the first.
      status |= one(fmt_ps, lower, round, denorm, &lo);
      // A plain OR suffices because a packed single leaves bits 63..32 zero.
      result = (hi << 32) | lo;
      break;
    }
    default:
      bad_switch(cpu);
  }
  // Recorded before returning, so if an enabled exception leaves from here the caller gets no
  // result to store.
  record(cpu, cia, status);
  return result;
}

// The halves of a pair take the single format.
constexpr FP_formats value_format(FP_formats fmt) { return fmt == fmt_ps ? fmt_single : fmt; }

// Supplies per_value with a callable that sends halves to the unrounded helper and whole values to
// the rounding one. The part selector matters only for halves.
unsigned64 fp_unary(sim_cpu *cpu, address_word cia, sim_fpu_op1 *op, unsigned64 v, FP_formats fmt) {
  auto one = [=](FP_formats f, auto part, sim_fpu_round round, sim_fpu_denorm denorm,
                 unsigned64 *out) {
    if (f == fmt_ps) return ps_unary_half(op, part(v), out);
    return f == fmt_double ? unary_one<true>(op, v, round, denorm, out)
                           : unary_one<false>(op, v, round, denorm, out);
  };
  return per_value(cpu, cia, fmt, one);
}

// The two-operand counterpart of fp_unary; the same selector is applied to both operands, so upper
// meets upper and lower meets lower.
unsigned64 fp_binary(sim_cpu *cpu, address_word cia, sim_fpu_op2 *op, unsigned64 op1, unsigned64 op2,
                     FP_formats fmt) {
  auto one = [=](FP_formats f, auto part, sim_fpu_round round, sim_fpu_denorm denorm,
                 unsigned64 *out) {
    if (f == fmt_ps) return ps_binary_half(op, part(op1), part(op2), out);
    return f == fmt_double ? binary_one<true>(op, op1, op2, round, denorm, out)
                           : binary_one<false>(op, op1, op2, round, denorm, out);
  };
  return per_value(cpu, cia, fmt, one);
}

int round_fmt(sim_fpu *f, FP_formats fmt, sim_fpu_round round, sim_fpu_denorm denorm) {
  return fmt == fmt_double ? round_to<true>(f, round, denorm) : round_to<false>(f, round, denorm);
}

// Conversion to word. A MIPS FPU writes 0x7fffffff for every invalid
// conversion (a NaN, an infinity, a value out of range), whatever the sign,
// where the soft-float unit saturates by sign; the status stays the unit's.
int to_word(const sim_fpu &f, sim_fpu_round round, unsigned64 *out) {
  signed32 i;
  // Minus infinity shows the difference: the unit saturates it to 0x80000000, but 0x7fffffff is
  // written. The unsigned cast of a normal result prevents sign extension, so -1 becomes
  // 0xffffffff with a clear upper half.
  int status = sim_fpu_to32i(&i, &f, round);
  *out = status & sim_fpu_status_invalid_cvi ? 0x7fffffffu : unsigned32(i);
  return status;
}

sim_fpu unpack_fmt(unsigned64 v, FP_formats fmt) { return fmt == fmt_double ? unpack64(v) : unpack32(v); }
unsigned64 pack_fmt(const sim_fpu &f, FP_formats fmt) { return fmt == fmt_double ? pack64(f) : pack32(f); }

// 1 / sqrt(op), the root rounded before the division.
int inner_rsqrt(unsigned64 op1, FP_formats fmt, sim_fpu_round round, sim_fpu_denorm denorm,
                unsigned64 *result) {
  // Halves of a pair must arrive labelled fmt_single, which value_format takes care of.
  if (fmt != fmt_single && fmt != fmt_double) bad_switch_host();
  sim_fpu a = unpack_fmt(op1, fmt), root, ans;
  int status = sim_fpu_sqrt(&root, &a);
  // The division works on the root as it would look in a register, so its rounding error carries
  // into the result.
  status |= round_fmt(&root, fmt, round, denorm);
  status |= sim_fpu_inv(&ans, &root);
  status |= round_fmt(&ans, fmt, round, denorm);
  *result = pack_fmt(ans, fmt);
  return status;
}

unsigned64 fp_inv_sqrt(sim_cpu *cpu, address_word cia, unsigned64 op1, FP_formats fmt) {
  auto one = [=](FP_formats f, auto part, sim_fpu_round round, sim_fpu_denorm denorm,
                 unsigned64 *out) {
    // Unlike fp_unary, halves are rounded here too, because they pass through the same routine as
    // a single.
    return inner_rsqrt(part(op1), value_format(f), round, denorm, out);
  };
  return per_value(cpu, cia, fmt, one);
}

// op1 * op2 (scaled by 2^scale, rounded), then op with op3, rounded, then
// negated when asked: two roundings, not a fused multiply-add.
int inner_mac(sim_fpu_op2 *op, unsigned64 op1, unsigned64 op2, unsigned64 op3, int scale, int negate,
              FP_formats fmt, sim_fpu_round round, sim_fpu_denorm denorm, unsigned64 *result) {
  if (fmt != fmt_single && fmt != fmt_double) bad_switch_host();
  sim_fpu a = unpack_fmt(op1, fmt), b = unpack_fmt(op2, fmt), product, ans;
  int status = sim_fpu_mul(&product, &a, &b);
  // Adding to the exponent multiplies by 2^scale exactly; -1 halves the product. Zeros, infinities
  // and NaNs have no exponent to adjust.
  if (scale != 0 && sim_fpu_is_number(&product)) product.normal_exp += scale;
  // The first of the two roundings; the addition sees a product already cut to the format.
  status |= round_fmt(&product, fmt, round, denorm);
  sim_fpu c = unpack_fmt(op3, fmt);
  status |= op(&ans, &product, &c);
  status |= round_fmt(&ans, fmt, round, denorm);
  // Negation follows rounding, so a directed mode applies to the value before its sign is changed.
  if (negate) {
    status |= sim_fpu_neg(&ans, &ans);
    status |= round_fmt(&ans, fmt, round, denorm);
  }
  *result = pack_fmt(ans, fmt);
  return status;
}

// Runs inner_mac for a whole value or for each half, picking the same half from all three
// operands.
unsigned64 fp_mac(sim_cpu *cpu, address_word cia, sim_fpu_op2 *op, unsigned64 op1, unsigned64 op2,
                  unsigned64 op3, int scale, int negate, FP_formats fmt) {
  auto one = [=](FP_formats f, auto part, sim_fpu_round round, sim_fpu_denorm denorm,
                 unsigned64 *out) {
    return inner_mac(op, part(op1), part(op2), part(op3), scale, negate, value_format(f), round,
                     denorm, out);
  };
  return per_value(cpu, cia, fmt, one);
}

// Paired-single reduction: (op1.upper op op1.lower, op2.upper op op2.lower).
unsigned64 fp_binary_r(sim_cpu *cpu, address_word cia, sim_fpu_op2 *op, unsigned64 op1,
                       unsigned64 op2) {
  sim_fpu_round round = fcsr_round(cpu);
  sim_fpu_denorm denorm = denorm_mode(cpu);
  unsigned64 hi, lo;
  // Each operand is reduced to one half of the result: adding (1.0, 2.0) and (3.0, 4.0) gives
  // (3.0, 7.0), upper half first.
  int status = binary_one<false>(op, upper(op1), lo32(op1), round, denorm, &hi);
  status |= binary_one<false>(op, upper(op2), lo32(op2), round, denorm, &lo);
  record(cpu, cia, status);
  return (hi << 32) | lo;
}

// One compare of a pair: the condition, and the status to record.
int fp_test(unsigned64 op1, unsigned64 op2, FP_formats fmt, int abs, int cond, int *condition) {
  if (fmt != fmt_single && fmt != fmt_double) bad_switch_host();
  sim_fpu a = unpack_fmt(op1, fmt), b = unpack_fmt(op2, fmt);
  bool less, equal, unordered;
  int status = 0;
  // Handled apart because a NaN is neither less nor equal. A signalling NaN is invalid whatever
  // cond says.
  if (sim_fpu_is_nan(&a) || sim_fpu_is_nan(&b)) {
    unordered = true;
    less = equal = false;
    if ((cond & 8) || sim_fpu_is_snan(&a) || sim_fpu_is_snan(&b)) status = sim_fpu_status_invalid_snan;
  } else {
    // Compares magnitudes, so -2.0 and 2.0 come out equal.
    if (abs) {
      sim_fpu_abs(&a, &a);
      sim_fpu_abs(&b, &b);
    }
    equal = sim_fpu_is_eq(&a, &b);
    less = !equal && sim_fpu_is_lt(&a, &b);
    unordered = false;
  }
  *condition = ((cond & 4) && less) || ((cond & 2) && equal) || ((cond & 1) && unordered);
  return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// Compare and arithmetic.

void fp_cmp(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt, int abs,
            int cond, int cc) {
  int condition, status;
  switch (fmt) {
    case fmt_single:
    case fmt_double:
      status = fp_test(op1, op2, fmt, abs, cond, &condition);
      // Recorded first, so an enabled invalid exception that does not return leaves the condition
      // code unwritten.
      record(cpu, cia, status);
      set_fcc(cpu, cc, condition);
      return;
    case fmt_ps: {
      // Hides the part selector of the same name, so the halves are taken with plain shifts below.
      int upper;
      // The lower half decides code cc and the upper half cc + 1, with both statuses recorded in
      // one step.
      status = fp_test(lo32(op1), lo32(op2), fmt_single, abs, cond, &condition);
      status |= fp_test(op1 >> 32, op2 >> 32, fmt_single, abs, cond, &upper);
      record(cpu, cia, status);
      set_fcc(cpu, cc, condition);
      if (cc < 7) set_fcc(cpu, cc + 1, upper);  // no condition code above 7
      return;
    }
    default:
      bad_switch(cpu);
  }
}

unsigned64 fp_abs(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return fp_unary(cpu, cia, sim_fpu_abs, op, fmt);
}
unsigned64 fp_neg(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return fp_unary(cpu, cia, sim_fpu_neg, op, fmt);
}
unsigned64 fp_recip(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return fp_unary(cpu, cia, sim_fpu_inv, op, fmt);
}
namespace {

// The host's arithmetic where it gives the soft-float unit's result and
// statuses exactly (fp-host.h): round to nearest, no flush, no enabled
// exception, a single or double. True with the result recorded.
bool host_path(sim_cpu *cpu, fp_host_op op, unsigned64 a, unsigned64 b, FP_formats fmt,
               unsigned64 *result) {
  // Covers the FCSR settings; the per-format calls below can still refuse particular operands.
  if (!fp_host_mode(cpu)) return false;
  bool inexact;
  if (fmt == fmt_double) {
    if (!fp_host_double(op, a, b, result, &inexact)) return false;
  } else if (fmt == fmt_single) {
    uint32_t r;
    if (!fp_host_single(op, uint32_t(a), uint32_t(b), &r, &inexact)) return false;
    *result = r;
  } else {
    // Paired singles and other formats are left to the soft-float path.
    return false;
  }
  // Inexact is the only status a host result can carry. No exception is enabled in this mode, so
  // no instruction address is needed.
  fp_host_record(cpu, inexact);
  return true;
}

}  // namespace

// Falls back to the soft-float unit whenever the host path declines, as the four basic operations
// below do. The 0 fills the unused second operand.
unsigned64 fp_sqrt(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  unsigned64 r;
  if (host_path(cpu, fp_host_sqrt, op, 0, fmt, &r)) return r;
  return fp_unary(cpu, cia, sim_fpu_sqrt, op, fmt);
}
unsigned64 fp_rsqrt(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return fp_inv_sqrt(cpu, cia, op, fmt);
}
unsigned64 fp_add(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 r;
  if (host_path(cpu, fp_host_add, op1, op2, fmt, &r)) return r;
  return fp_binary(cpu, cia, sim_fpu_add, op1, op2, fmt);
}
unsigned64 fp_sub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 r;
  if (host_path(cpu, fp_host_sub, op1, op2, fmt, &r)) return r;
  return fp_binary(cpu, cia, sim_fpu_sub, op1, op2, fmt);
}
unsigned64 fp_mul(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 r;
  if (host_path(cpu, fp_host_mul, op1, op2, fmt, &r)) return r;
  return fp_binary(cpu, cia, sim_fpu_mul, op1, op2, fmt);
}
unsigned64 fp_div(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 r;
  if (host_path(cpu, fp_host_div, op1, op2, fmt, &r)) return r;
  return fp_binary(cpu, cia, sim_fpu_div, op1, op2, fmt);
}

// The four variants differ only in the operation applied to op3 and in the final negation: this
// one gives op1 * op2 + op3, and fp_nmsub gives -(op1 * op2 - op3).
unsigned64 fp_madd(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, unsigned64 op3,
                   FP_formats fmt) {
  return fp_mac(cpu, cia, sim_fpu_add, op1, op2, op3, 0, 0, fmt);
}
unsigned64 fp_msub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, unsigned64 op3,
                   FP_formats fmt) {
  return fp_mac(cpu, cia, sim_fpu_sub, op1, op2, op3, 0, 0, fmt);
}
unsigned64 fp_nmadd(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, unsigned64 op3,
                    FP_formats fmt) {
  return fp_mac(cpu, cia, sim_fpu_add, op1, op2, op3, 0, 1, fmt);
}
unsigned64 fp_nmsub(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, unsigned64 op3,
                    FP_formats fmt) {
  return fp_mac(cpu, cia, sim_fpu_sub, op1, op2, op3, 0, 1, fmt);
}
// The format argument is ignored; the reduction is defined on pairs alone.
unsigned64 fp_add_r(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats) {
  return fp_binary_r(cpu, cia, sim_fpu_add, op1, op2);
}
unsigned64 fp_mul_r(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats) {
  return fp_binary_r(cpu, cia, sim_fpu_mul, op1, op2);
}

// ---------------------------------------------------------------------------
// Reciprocal and reciprocal-square-root steps.

namespace {

// A zero operand gives the largest finite value `max` with its sign (and
// the division-by-zero status).
bool zero_to_max(sim_fpu *f, const sim_fpu *l, const sim_fpu &max) {
  // When this returns false, f is untouched and the caller carries on with the general case.
  if (!sim_fpu_is_zero(l)) return false;
  *f = max;
  f->sign = l->sign;
  return true;
}

int fpu_inv1(sim_fpu *f, const sim_fpu *l) {
  // The two wrappers below have already dealt with zero using the maximum of their own format, so
  // from them this test does not succeed.
  if (zero_to_max(f, l, sim_fpu_max32)) return sim_fpu_status_invalid_div0;
  if (sim_fpu_is_infinity(l)) {
    *f = sim_fpu_zero;
    // The reciprocal of an infinity is an exact zero of the same sign, with nothing to report.
    f->sign = l->sign;
    return 0;
  }
  return sim_fpu_div(f, &sim_fpu_one, l);
}

int fpu_inv1_32(sim_fpu *f, const sim_fpu *l) {
  return zero_to_max(f, l, sim_fpu_max32) ? sim_fpu_status_invalid_div0 : fpu_inv1(f, l);
}

// Testing zero here first gives the largest double; fpu_inv1 on its own would give the largest
// single.
int fpu_inv1_64(sim_fpu *f, const sim_fpu *l) {
  return zero_to_max(f, l, sim_fpu_max64) ? sim_fpu_status_invalid_div0 : fpu_inv1(f, l);
}

// Handles zero and infinity itself and leaves other operands, negative ones included, to the
// unit's square root.
int fpu_inv_sqrt1(sim_fpu *f, const sim_fpu *l) {
  if (zero_to_max(f, l, sim_fpu_max32)) return sim_fpu_status_invalid_div0;
  if (sim_fpu_is_infinity(l)) {
    if (!l->sign) {
      *f = sim_fpu_zero;
      return 0;
    }
    *f = sim_fpu_qnan;
    // Minus infinity has no square root, so it is invalid, while plus infinity gives a plain zero.
    return sim_fpu_status_invalid_sqrt;
  }
  sim_fpu t;
  int status = sim_fpu_sqrt(&t, l);
  // The root is divided into one without rounding in between, unlike inner_rsqrt, and the statuses
  // of both steps are kept.
  return status | sim_fpu_div(f, &sim_fpu_one, &t);
}

int fpu_inv_sqrt1_32(sim_fpu *f, const sim_fpu *l) {
  return zero_to_max(f, l, sim_fpu_max32) ? sim_fpu_status_invalid_div0 : fpu_inv_sqrt1(f, l);
}

int fpu_inv_sqrt1_64(sim_fpu *f, const sim_fpu *l) {
  return zero_to_max(f, l, sim_fpu_max64) ? sim_fpu_status_invalid_div0 : fpu_inv_sqrt1(f, l);
}

// Bit images of 1.0 and, below, 0.5; the paired forms repeat the single image in both halves.
constexpr unsigned64 one_single = 0x3f800000, one_double = 0x3ff0000000000000ull,
                     one_ps = 0x3f8000003f800000ull;
constexpr unsigned64 half_single = 0x3f000000, half_double = 0x3fe0000000000000ull,
                     half_ps = 0x3f0000003f000000ull;

// Picks the constant that matches the operands. A format without one aborts, so the second steps
// accept only these three.
unsigned64 by_format(FP_formats fmt, unsigned64 s, unsigned64 d, unsigned64 ps) {
  switch (fmt) {
    case fmt_single: return s;
    case fmt_double: return d;
    case fmt_ps: return ps;
    default: std::abort();
  }
}

// A first step: single and paired single through `single`, double through
// `dbl`; any other format gives 0 and records nothing.
unsigned64 first_step(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt,
                      sim_fpu_op1 *single, sim_fpu_op1 *dbl) {
  switch (fmt) {
    case fmt_single:
    case fmt_ps:
      return fp_unary(cpu, cia, single, op, fmt);
    case fmt_double:
      return fp_unary(cpu, cia, dbl, op, fmt);
    default:
      return 0;
  }
}

}  // namespace

unsigned64 fp_recip1(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return first_step(cpu, cia, op, fmt, fpu_inv1_32, fpu_inv1_64);
}

unsigned64 fp_recip2(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 one = by_format(fmt, one_single, one_double, one_ps);
  return fp_mac(cpu, cia, sim_fpu_sub, op1, op2, one, 0, 1, fmt);
}

unsigned64 fp_rsqrt1(sim_cpu *cpu, address_word cia, unsigned64 op, FP_formats fmt) {
  return first_step(cpu, cia, op, fmt, fpu_inv_sqrt1_32, fpu_inv_sqrt1_64);
}

// Computes (1 - op1 * op2) / 2: the scale of -1 halves the product before 0.5 is subtracted, and
// the negation turns the difference round. A product of 0.5 gives -(0.25 - 0.5) = 0.25.
unsigned64 fp_rsqrt2(sim_cpu *cpu, address_word cia, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  unsigned64 half = by_format(fmt, half_single, half_double, half_ps);
  return fp_mac(cpu, cia, sim_fpu_sub, op1, op2, half, -1, 1, fmt);
}

// ---------------------------------------------------------------------------
// Conversions and paired-single packing.

uword64 convert(sim_cpu *cpu, address_word cia, int rm, uword64 op, FP_formats from, FP_formats to) {
  // The mode comes from the caller, so a conversion can truncate or round up whatever FCSR says;
  // the flush setting still comes from FCSR.
  sim_fpu_round round = rounding_mode(rm);
  sim_fpu_denorm denorm = denorm_mode(cpu);
  sim_fpu value;
  int status = 0;
  switch (from) {
    case fmt_single:
      value = unpack32(op);
      break;
    case fmt_double:
      value = unpack64(op);
      break;
    case fmt_word:
      // Only the low word counts, read as signed: 0xffffffff becomes -1 whatever the upper half
      // holds.
      status = sim_fpu_i32to(&value, signed32(unsigned32(op)), round);
      break;
    case fmt_long:
      status = sim_fpu_i64to(&value, signed64(op), round);
      break;
    default:
      bad_switch(cpu);
  }
  uword64 result;
  switch (to) {
    case fmt_double:
    case fmt_single:
      // Narrowing happens here; a double too large for a single picks up its overflow status at
      // this step.
      status |= round_fmt(&value, to, round, denorm);
      // A quiet NaN result is replaced by the unit's standard one, so the operand's payload is not
      // carried over.
      if (sim_fpu_is_qnan(&value)) value = sim_fpu_qnan;
      result = pack_fmt(value, to);
      break;
    case fmt_word:
      status |= to_word(value, round, &result);
      break;
    case fmt_long: {
      signed64 i;
      status |= sim_fpu_to64i(&i, &value, round);
      result = uword64(i);
      break;
    }
    default:
      bad_switch(cpu);
  }
  // The input and output steps share one status, recorded once both are done.
  record(cpu, cia, status);
  return result;
}

// Converts between a pair of words and a pair of singles. Both halves are read before either is
// written, and index 0 is the upper half throughout.
unsigned64 convert_ps(sim_cpu *cpu, address_word cia, int rm, unsigned64 op, FP_formats from,
                      FP_formats to) {
  sim_fpu_round round = rounding_mode(rm);
  sim_fpu_denorm denorm = denorm_mode(cpu);
  sim_fpu half[2];  // upper, lower
  int status = 0;
  unsigned64 words[2] = {op >> 32, lo32(op)};
  for (int i = 0; i < 2; i++) {
    switch (from) {
      case fmt_word:
        status |= sim_fpu_i32to(&half[i], signed32(unsigned32(words[i])), round);
        break;
      case fmt_ps:
        half[i] = unpack32(words[i]);
        break;
      default:
        bad_switch(cpu);
    }
  }
  unsigned64 out[2];
  for (int i = 0; i < 2; i++) {
    switch (to) {
      case fmt_word:
        status |= to_word(half[i], round, &out[i]);
        break;
      case fmt_ps:
        // Rounds each half as a single, applying the flush mode, before it is packed.
        status |= round_to<false>(&half[i], round, denorm);
        out[i] = pack32(half[i]);
        break;
      default:
        bad_switch(cpu);
    }
  }
  record(cpu, cia, status);
  // Each output has a clear upper half, from pack32 or the unsigned result of to_word, so the
  // halves do not overlap.
  return (out[0] << 32) | out[1];
}

unsigned64 ps_lower(sim_cpu *, address_word, unsigned64 op) { return lo32(op); }

// The result is a single image in the low word, as value_fpr_general returns for a single.
unsigned64 ps_upper(sim_cpu *, address_word, unsigned64 op) { return op >> 32; }

unsigned64 pack_ps(sim_cpu *cpu, address_word, unsigned64 op1, unsigned64 op2, FP_formats fmt) {
  if (fmt != fmt_single) bad_switch(cpu);
  // The first operand becomes the upper half: 1.0 and 2.0 give 0x3f80000040000000. Unpacking uses
  // only the low word of each operand, and no status is recorded.
  return (pack32(unpack32(op1)) << 32) | pack32(unpack32(op2));
}
