// The coprocessor-1 instruction forms run by the simulator: results, FCSR
// causes and flags by rounding mode and flush bit, enabled exceptions that
// stop the run, compares and condition codes, conversions, moves and the
// condition branch, and the formats each form refuses.
#include "fp_fixture.h"

using namespace fp_test;

namespace {

// Runs short sequences of coprocessor-1 instructions on a simulator opened afresh for each test,
// and compares registers, format tags and FCSR with expected bit patterns. The table tests load
// operands and FCSR, execute one row's program, then read the state it left behind. Registers,
// tags and FCSR persist between runs inside a test, so each row sets what it depends on first.
// Expected values are raw encodings because a floating-point comparison could not tell signed
// zeros apart or match NaN payloads.
class Cp1Forms : public FpSim {};

// One arithmetic instruction on preset registers; the result and the cause.
struct arith_row {
  const char *what;
  uint32_t insn;
  uint32_t rm_fs;     // FCSR RM bits and the FS bit
  uint64_t a, b;      // f2 (and f3) / f4 (and f5) in the instruction's format
  uint64_t result;    // f0 (and f1)
  // The expected cause field shifted down to bit 0, so a row can combine I, U, O, Z and V; zero
  // means no exception.
  uint32_t cause;
};

TEST_F(Cp1Forms, ArithmeticByRoundingModeAndFlush) {
  const uint32_t FS = fcsr_FS;
  // The tiny products show when underflow is raised. 2^-100 times 2^-30 is 2^-130, which a
  // denormal holds exactly as 2^19 units of 2^-149, 0x00080000, so there is no cause. With FS set
  // the same product becomes zero and raises U and I. The first row is a tie: 1 + 2^-24 lies
  // halfway between 1 and the next single, and nearest picks the even one, 0x3f800000.
  arith_row rows[] = {
      {"add.s 1 + 2^-24, nearest", op3(S, f_add, 0, 2, 4), 0, 0x3f800000, 0x33800000, 0x3f800000, I},
      {"add.s 1 + 2^-24, up", op3(S, f_add, 0, 2, 4), 2, 0x3f800000, 0x33800000, 0x3f800001, I},
      {"add.s 1 + 2^-70, up", op3(S, f_add, 0, 2, 4), 2, 0x3f800000, 0x1d000000, 0x3f800001, I},
      {"sub.s 1 - 2^-70, down", op3(S, f_sub, 0, 2, 4), 3, 0x3f800000, 0x1d000000, 0x3f7fffff, I},
      {"add.s overflow, toward zero", op3(S, f_add, 0, 2, 4), 1, 0x7f7fffff, 0x7f7fffff, 0x7f7fffff, O | I},
      {"add.s overflow, nearest", op3(S, f_add, 0, 2, 4), 0, 0x7f7fffff, 0x7f7fffff, 0x7f800000, O | I},
      {"sub.s 1 - 1, down gives -0", op3(S, f_sub, 0, 2, 4), 3, 0x3f800000, 0x3f800000, 0x80000000, 0},
      {"sub.s 1 - 1, nearest gives +0", op3(S, f_sub, 0, 2, 4), 0, 0x3f800000, 0x3f800000, 0, 0},
      {"add.d -0 + +0, down", op3(D, f_add, 0, 2, 4), 3, 0x8000000000000000, 0, 0x8000000000000000, 0},
      {"div.d 1 / 0", op3(D, f_div, 0, 2, 4), 0, 0x3ff0000000000000, 0, 0x7ff0000000000000, Z},
      {"div.s 1 / 3, toward zero", op3(S, f_div, 0, 2, 4), 1, 0x3f800000, 0x40400000, 0x3eaaaaaa, I},
      {"mul.d 3 * 7", op3(D, f_mul, 0, 2, 4), 0, 0x4008000000000000, 0x401c000000000000, 0x4035000000000000, 0},
      {"mul.s tiny, flushed", op3(S, f_mul, 0, 2, 4), FS, 0x0d800000, 0x30800000, 0x00000000, U | I},
      {"mul.s tiny, denormal", op3(S, f_mul, 0, 2, 4), 0, 0x0d800000, 0x30800000, 0x00080000, 0},
      {"mul.s tiny inexact", op3(S, f_mul, 0, 2, 4), 0, 0x0d800001, 0x30800000, 0x00080000, U | I},
      {"sqrt.s -4", op2(S, f_sqrt, 0, 2), 0, 0xc0800000, 0, 0x7fc00000, V},
      {"sqrt.d 2", op2(D, f_sqrt, 0, 2), 0, 0x4000000000000000, 0, 0x3ff6a09e667f3bcd, I},
      {"add.s signalling NaN", op3(S, f_add, 0, 2, 4), 0, 0x7f800001, 0x3f800000, 0x7fc00001, V},
      {"add.s inf - inf", op3(S, f_add, 0, 2, 4), 0, 0x7f800000, 0xff800000, 0x7fc00000, V},
      {"mul.s 0 * inf", op3(S, f_mul, 0, 2, 4), 0, 0, 0x7f800000, 0x7fc00000, V},
      {"abs.s -2", op2(S, f_abs, 0, 2), 0, 0xc0000000, 0, 0x40000000, 0},
      {"neg.d 2", op2(D, f_neg, 0, 2), 0, 0x4000000000000000, 0, 0xc000000000000000, 0},
      {"mov.d", op2(D, f_mov, 0, 2), 0, 0x0123456789abcdef, 0, 0x0123456789abcdef, 0},
      {"recip.s 4", op2(S, f_recip, 0, 2), 0, 0x40800000, 0, 0x3e800000, 0},
      {"rsqrt.s 4", op2(S, f_rsqrt, 0, 2), 0, 0x40800000, 0, 0x3f000000, 0},
      {"rsqrt.s +0", op2(S, f_rsqrt, 0, 2), 0, 0, 0, 0x7f800000, Z},
      {"rsqrt.d 2", op2(D, f_rsqrt, 0, 2), 0, 0x4000000000000000, 0, 0x3fe6a09e667f3bcc, I},
  };
  for (const arith_row &r : rows) {
    bool dbl = insn_fmt(r.insn) == 1;
    set_operands(r.insn, r.a, r.b);
    // Assigning the whole register also drops the sticky flags of the previous row, which run()
    // leaves in place and the flags check below would otherwise see.
    fcsr() = r.rm_fs;
    ASSERT_EQ(run({r.insn}), exited0) << r.what << sim_client::captured();
    // A single result occupies f0 alone, so f1 is left out of the comparison and the 32-bit word
    // is widened to match r.result.
    EXPECT_EQ(dbl ? pair(0) : cpu->fgr[0], r.result) << r.what;
    EXPECT_EQ(cause(), r.cause) << r.what;
    // The mask drops bit 5, the E cause, because the flag field has five bits and no place for it.
    EXPECT_EQ(flags(), r.cause & 0x1f) << r.what;
    EXPECT_EQ(cpu->fpr_state[0], dbl ? fmt_double : fmt_single) << r.what;
  }
}

TEST_F(Cp1Forms, CausesArePerOperationAndFlagsSticky) {
  set_single(2, 0x3f800000);
  set_single(4, 0x40400000);
  set_single(6, 0);
  // 1/3 (inexact), then 1/0 (divide by zero), then 1*3 (exact).
  ASSERT_EQ(run({op3(S, f_div, 0, 2, 4), op3(S, f_div, 8, 2, 6), op3(S, f_mul, 10, 2, 4)}), exited0);
  // Each operation replaces the cause field, so the exact product at the end erases the Z left by
  // the division before it.
  EXPECT_EQ(cause(), 0u);
  EXPECT_EQ(flags(), I | Z);
}

TEST_F(Cp1Forms, EnabledExceptionStopsBeforeTheResultIsStored) {
  set_double(2, 0x3ff0000000000000);
  set_double(4, 0);
  // A marker in f0: if the division stored its quotient, both this word and the single tag would
  // change.
  set_single(0, 0x12345678);
  fcsr() = enable(Z);
  EXPECT_EQ(run({op3(D, f_div, 0, 2, 4)}), fpe);
  EXPECT_EQ(cpu->fgr[0], 0x12345678u);
  EXPECT_EQ(cpu->fpr_state[0], fmt_single);
  EXPECT_EQ(cause(), Z);
  // The exception that stopped the run is recorded as a cause but is not added to the sticky
  // flags.
  EXPECT_EQ(flags(), 0u);
  // Overflow enabled; inexact alone is not.
  set_single(2, 0x7f7fffff);
  fcsr() = enable(O);
  EXPECT_EQ(run({op3(S, f_add, 0, 2, 2)}), fpe);
  EXPECT_EQ(cause(), O | I);
  // FCSR is deliberately not rewritten here. O is still enabled and its old cause still set, so
  // the add must replace the causes before the enables are tested, or this run would stop too.
  set_single(2, 0x3f800000);
  set_single(4, 0x33800000);
  EXPECT_EQ(run({op3(S, f_add, 0, 2, 4)}), exited0);
  EXPECT_EQ(cause(), I);
}

TEST_F(Cp1Forms, ControlRegisterWritesTestTheCauses) {
  enum { T0 = 8, T1 = 9 };
  // All ones into FCSR: every cause with its enable, so it stops at once.
  cpu->registers[T0] = 0xffffffff;
  EXPECT_EQ(run({ctc1(T0, 31)}), fpe);
  // The value is stored although the run stops. Bits 18 to 22 do not hold what is written:
  // 0xffffffff without 0x007c0000 is 0xff83ffff.
  EXPECT_EQ(fcsr(), 0xff83ffffu);
  // The unimplemented-operation cause stops even with nothing enabled.
  fcsr() = 0;
  // Bit 17 is the sixth cause bit, E. The enables in bits 7 to 11 have no partner for it, so no
  // setting can mask it.
  cpu->registers[T0] = 0x00020000;
  EXPECT_EQ(run({ctc1(T0, 31)}), fpe);
  // A cause without its enable does not; CFC1 reads it back, CTC1 to any
  // other control register and CFC1 from one are ignored.
  fcsr() = 0;
  // Bit 12 is the inexact cause and the low 3 is the rounding mode; the matching enable, bit 7,
  // stays clear.
  cpu->registers[T0] = 0x00001003;
  cpu->registers[T1] = 77;
  cpu->registers[FCR0IDX] = 0x00000300;
  // The order matters: both CTC1 writes take 0x1003 from T0 before the first CFC1 replaces it with
  // the 0x300 of control register 0.
  ASSERT_EQ(run({ctc1(T0, 31), ctc1(T0, 25), cfc1(T0, 0), cfc1(T1, 25)}), exited0);
  EXPECT_EQ(fcsr(), 0x00001003u);
  EXPECT_EQ(cpu->registers[T0], 0x300u);
  EXPECT_EQ(cpu->registers[T1], 77u);
  ASSERT_EQ(run({cfc1(T1, 31)}), exited0);
  EXPECT_EQ(cpu->registers[T1], 0x00001003u);
}

TEST_F(Cp1Forms, CompareSetsTheSelectedConditionCode) {
  // The condition is a set of bits: 1 unordered, 2 equal, 4 less, and 8 to raise V for a quiet NaN
  // as well. The result is true if any selected relation holds, so le is 8 | 4 | 2, and sf selects
  // no relation and comes out false.
  enum { eq = 2, olt = 4, un = 1, sf = 8, lt = 12, le = 14 };
  struct row {
    const char *what;
    uint32_t insn;
    uint64_t a, b;
    // These are whole register values, so a row also checks the bits that must survive. Code 0 is
    // bit 23, but bit 24 is FS, so codes 1 to 7 are bits 25 to 31. Comparing 1 with 2 turns
    // 0x01800000 into 0x01000000: the code is cleared and FS stays.
    uint32_t fcsr_before, fcsr_after;
  } rows[] = {
      {"c.eq.s 1, 1 cc0", c_cond(S, eq, 0, 2, 4), 0x3f800000, 0x3f800000, 0, 0x00800000},
      {"c.eq.s 1, 1 cc1", c_cond(S, eq, 1, 2, 4), 0x3f800000, 0x3f800000, 0, 0x02000000},
      {"c.eq.s 1, 2 cc0", c_cond(S, eq, 0, 2, 4), 0x3f800000, 0x40000000, 0x01800000, 0x01000000},
      {"c.olt.d 2, 1 cc3", c_cond(D, olt, 3, 2, 4), 0x4000000000000000, 0x3ff0000000000000,
       0x08000000, 0},
      {"c.un.s qnan, 1", c_cond(S, un, 0, 2, 4), 0x7fc00000, 0x3f800000, 0x1000, 0x00800000},
      {"c.sf.s qnan, 1", c_cond(S, sf, 0, 2, 4), 0x7fc00000, 0x3f800000, 0x00800000,
       (V << 12) | (V << 2)},
      {"c.eq.s snan", c_cond(S, eq, 0, 2, 4), 0x7f800001, 0x3f800000, 0, (V << 12) | (V << 2)},
      {"c.lt.s +0, -0", c_cond(S, lt, 0, 2, 4), 0, 0x80000000, 0x00800000, 0},
      {"c.le.s +0, -0", c_cond(S, le, 0, 2, 4), 0, 0x80000000, 0, 0x00800000},
  };
  for (const row &r : rows) {
    set_operands(r.insn, r.a, r.b);
    fcsr() = r.fcsr_before;
    ASSERT_EQ(run({r.insn}), exited0) << r.what;
    EXPECT_EQ(fcsr(), r.fcsr_after) << r.what;
  }
  // An enabled invalid compare stops before the code changes.
  set_single(2, 0x7fc00000);
  // Code 0 starts set because c.sf would write false to it; finding it still set shows that the
  // stop came first.
  fcsr() = enable(V) | 0x00800000;
  EXPECT_EQ(run({c_cond(S, sf, 0, 2, 4)}), fpe);
  EXPECT_EQ(fcsr() & 0x00800000, 0x00800000u);
}

TEST_F(Cp1Forms, Conversions) {
  struct row {
    const char *what;
    uint32_t insn;
    // The round, trunc, ceil and floor forms carry their own rounding and ignore this: round.w.s
    // of 3.5 gives 4 even with RM 3, which rounds down. The cvt forms follow it.
    uint32_t rm;
    uint64_t in;
    // Word and single results are zero-extended, so trunc.w.s of -2.7 is written as 0xfffffffe
    // rather than a 64-bit -2.
    uint64_t out;
    uint32_t cause;
  } rows[] = {
      {"round.w.s 2.5", op2(S, f_round_w, 0, 2), 3, 0x40200000, 2, I},
      {"round.w.s 3.5", op2(S, f_round_w, 0, 2), 3, 0x40600000, 4, I},
      {"round.w.s 2.7", op2(S, f_round_w, 0, 2), 1, 0x402ccccd, 3, I},
      {"trunc.w.s -2.7", op2(S, f_trunc_w, 0, 2), 0, 0xc02ccccd, 0xfffffffe, I},
      {"ceil.w.s 2.1", op2(S, f_ceil_w, 0, 2), 0, 0x40066666, 3, I},
      {"ceil.w.d 1.5", op2(D, f_ceil_w, 0, 2), 0, 0x3ff8000000000000, 2, I},
      {"floor.w.s -2.1", op2(S, f_floor_w, 0, 2), 0, 0xc0066666, 0xfffffffd, I},
      {"floor.w.d -1.5", op2(D, f_floor_w, 0, 2), 0, 0xbff8000000000000, 0xfffffffe, I},
      {"cvt.w.s 2.7 nearest", op2(S, f_cvt_w, 0, 2), 0, 0x402ccccd, 3, I},
      {"cvt.w.s 2.7 toward zero", op2(S, f_cvt_w, 0, 2), 1, 0x402ccccd, 2, I},
      {"cvt.w.s 2^31", op2(S, f_cvt_w, 0, 2), 0, 0x4f000000, 0x7fffffff, V},
      {"cvt.w.s NaN", op2(S, f_cvt_w, 0, 2), 0, 0x7fc00000, 0x7fffffff, V},
      {"cvt.w.d -2^31", op2(D, f_cvt_w, 0, 2), 0, 0xc1e0000000000000, 0x80000000, 0},
      {"cvt.s.d signalling NaN", op2(D, f_cvt_s, 0, 2), 0, 0x7ff0000000000001, 0x7fc00000, V},
      {"cvt.s.d quiet NaN", op2(D, f_cvt_s, 0, 2), 0, 0x7ff8000012345678, 0x7fc00000, 0},
      {"cvt.s.d 1e300 nearest", op2(D, f_cvt_s, 0, 2), 0, 0x7e37e43c8800759c, 0x7f800000, O | I},
      {"cvt.s.d 1e300 toward zero", op2(D, f_cvt_s, 0, 2), 1, 0x7e37e43c8800759c, 0x7f7fffff, O | I},
      {"cvt.s.w 16777217 nearest", op2(W, f_cvt_s, 0, 2), 0, 16777217, 0x4b800000, I},
      {"cvt.s.w 16777217 up", op2(W, f_cvt_s, 0, 2), 2, 16777217, 0x4b800001, I},
      {"cvt.d.w -2^31", op2(W, f_cvt_d, 0, 2), 0, 0x80000000, 0xc1e0000000000000, 0},
      {"cvt.d.s 0.1", op2(S, f_cvt_d, 0, 2), 0, 0x3dcccccd, 0x3fb99999a0000000, 0},
      {"cvt.d.l 2^53 + 1", op2(L, f_cvt_d, 0, 2), 0, (1ull << 53) + 1, 0x4340000000000000, I},
      {"cvt.s.l -3", op2(L, f_cvt_s, 0, 2), 0, uint64_t(-3), 0xc0400000, 0},
  };
  for (const row &r : rows) {
    // The source can be a word or a long, which set_operands would load as a single, so the
    // registers are filled and tagged by hand.
    FP_formats from = FP_formats(insn_fmt(r.insn));
    cpu->fgr[2] = uint32_t(r.in);
    // For a long this is the upper half: -3 puts 0xfffffffd in f2 and 0xffffffff in f3. For 32-bit
    // sources in the table it is zero.
    cpu->fgr[3] = uint32_t(r.in >> 32);
    cpu->fpr_state[2] = cpu->fpr_state[3] = from;
    fcsr() = r.rm;
    ASSERT_EQ(run({r.insn}), exited0) << r.what << sim_client::captured();
    uint32_t funct = r.insn & 63;
    // The format field names the source, so the width of the result has to come from the function
    // code: cvt.s.d has format D but leaves a 32-bit single.
    uint64_t got = funct == f_cvt_d ? pair(0) : cpu->fgr[0];
    EXPECT_EQ(got, r.out) << r.what;
    EXPECT_EQ(cause(), r.cause) << r.what;
  }
}

TEST_F(Cp1Forms, RefusedFormatsAndRegisters) {
  struct row {
    const char *what;
    uint32_t insn;
  } rows[] = {
      {"add.w", op3(W, f_add, 0, 2, 4)},       {"sqrt.l", op2(L, f_sqrt, 0, 2)},
      {"add.d odd fs", op3(D, f_add, 0, 3, 4)}, {"add.d odd fd", op3(D, f_add, 1, 2, 4)},
      {"cvt.s.s", op2(S, f_cvt_s, 0, 2)},       {"cvt.d.d", op2(D, f_cvt_d, 0, 2)},
      {"cvt.d.ps", op2(PS, f_cvt_d, 0, 2)},     {"cvt.w.w", op2(W, f_cvt_w, 0, 2)},
      {"cvt.w.l", op2(L, f_cvt_w, 0, 2)},       {"c.eq.w", c_cond(W, 2, 0, 2, 4)},
      {"round.w.w", op2(W, f_round_w, 0, 2)},   {"mov.ps", op2(PS, f_mov, 0, 2)},
      {"movt.ps", movcf(PS, 0, 2, 0, true)},    {"movf.ps", movcf(PS, 0, 2, 0, false)},
  };
  for (const row &r : rows) {
    // Reloaded for each row because a refused double write can spoil an operand: add.d to f1 also
    // marks f2 unknown, by the rule checked after the loop.
    set_double(2, 0x3ff0000000000000);
    set_double(4, 0x3ff0000000000000);
    EXPECT_EQ(run({r.insn}), ill) << r.what;
  }
  // A double written to an odd register marks it (and the one above) unknown.
  EXPECT_EQ(run({op3(D, f_add, 3, 2, 4)}), ill);
  EXPECT_EQ(cpu->fpr_state[3], fmt_unknown);
  // f4 was a valid double and an operand of this add, so its tag is lost through the refused write
  // alone.
  EXPECT_EQ(cpu->fpr_state[4], fmt_unknown);
}

TEST_F(Cp1Forms, FormatMismatchComputesWithTheUnknownPattern) {
  set_double(2, 0x3ff0000000000000);
  set_single(4, 0x3f800000);
  ASSERT_EQ(run({op3(S, f_add, 0, 2, 4)}), exited0);
  // The PC in the message is code_base, where run() puts the first word.
  EXPECT_NE(sim_client::captured().find("FPR 2 (format double) being accessed with format single - "
                                        "setting to unknown (PC = 0x80010000)\n"),
            std::string::npos)
      << sim_client::captured();
  EXPECT_EQ(cpu->fgr[0], 0x7fffffffu);  // the signalling pattern made quiet
  EXPECT_EQ(cause(), V);
}

TEST_F(Cp1Forms, MovesBetweenRegisterFiles) {
  enum { T0 = 8, T1 = 9, T2 = 10 };
  cpu->registers[T0] = 0x3f800000;
  set_double(4, 0x0123456789abcdef);
  // MTC1 leaves a raw word that ADD.S takes silently; MFC1 reads each half
  // of a double as stored.
  ASSERT_EQ(run({mtc1(T0, 2), op3(S, f_add, 0, 2, 2), mfc1(T1, 4), mfc1(T2, 5)}), exited0);
  // run() clears the captured text first, so empty output means that ADD.S reported no format
  // mismatch for the raw word.
  EXPECT_EQ(sim_client::captured(), "");
  EXPECT_EQ(cpu->fgr[0], 0x40000000u);
  // The even register holds the low half of a double, the odd one above it the high half.
  EXPECT_EQ(cpu->registers[T1], 0x89abcdefu);
  EXPECT_EQ(cpu->registers[T2], 0x01234567u);
  EXPECT_EQ(cpu->fpr_state[4], fmt_double);
}

TEST_F(Cp1Forms, ConditionalMoves) {
  enum { T0 = 8 };
  struct row {
    const char *what;
    uint32_t insn;
    // The inputs of the condition. Code 5 is bit 29; the "movf cc5 clear" row sets code 0 instead,
    // so testing the wrong code would fail.
    uint32_t t0, fcsr;
    // Either the 0x40000000 moved from f2 or the 0x11111111 that f0 held before.
    uint32_t result;
  } rows[] = {
      {"movz taken", op3(S, f_movz, 0, 2, T0), 0, 0, 0x40000000},
      {"movz not taken", op3(S, f_movz, 0, 2, T0), 1, 0, 0x11111111},
      {"movn taken", op3(S, f_movn, 0, 2, T0), 1, 0, 0x40000000},
      {"movt cc0 set", movcf(S, 0, 2, 0, true), 0, 0x00800000, 0x40000000},
      {"movt cc0 clear", movcf(S, 0, 2, 0, true), 0, 0, 0x11111111},
      {"movf cc5 clear", movcf(S, 0, 2, 5, false), 0, 0x00800000, 0x40000000},
      {"movf cc5 set", movcf(S, 0, 2, 5, false), 0, 0x20000000, 0x11111111},
  };
  for (const row &r : rows) {
    set_single(0, 0x11111111);
    set_single(2, 0x40000000);
    cpu->registers[T0] = r.t0;
    fcsr() = r.fcsr;
    ASSERT_EQ(run({r.insn}), exited0) << r.what;
    EXPECT_EQ(cpu->fgr[0], r.result) << r.what;
  }
  // A move that does not happen still reads fd in the instruction's format.
  set_double(0, 0x3ff0000000000000);
  cpu->registers[T0] = 1;
  ASSERT_EQ(run({op3(S, f_movz, 0, 2, T0)}), exited0);
  EXPECT_NE(sim_client::captured().find("FPR 0 (format double) being accessed with format single"),
            std::string::npos);
  // The unknown pattern stays signalling because a move does no arithmetic. ADD.S in the mismatch
  // test sets the quiet bit, 0x00400000, and so ends with 0x7fffffff.
  EXPECT_EQ(cpu->fgr[0], 0x7fbfffffu);
  EXPECT_EQ(cpu->fpr_state[0], fmt_single);
}

TEST_F(Cp1Forms, ConditionBranch) {
  enum { A0 = 4 };
  // bc1x +2 skips one addiu; the delay slot adds 1, the fall-through 10.
  auto program = [](uint32_t branch) {
    return std::vector<uint32_t>{branch, addiu(A0, A0, 1), addiu(A0, A0, 10), addiu(A0, A0, 100)};
  };
  struct row {
    const char *what;
    uint32_t branch, fcsr;
    int a0;
  } rows[] = {
      {"bc1t taken", bc1(0, false, true, 2), 0x00800000, 101},
      {"bc1t not taken", bc1(0, false, true, 2), 0, 111},
      {"bc1f taken", bc1(0, false, false, 2), 0, 101},
      {"bc1fl not taken skips the slot", bc1(0, true, false, 2), 0x00800000, 110},
      {"bc1tl taken", bc1(0, true, true, 2), 0x00800000, 101},
      {"bc1t cc7", bc1(7, false, true, 2), 0x80000000, 101},
      {"bc1t cc7 clear", bc1(7, false, true, 2), 0x00800000, 111},
  };
  for (const row &r : rows) {
    fcsr() = r.fcsr;
    std::vector<uint32_t> words = program(r.branch);
    words.push_back(halt);
    for (size_t i = 0; i < words.size(); i++)
      ASSERT_TRUE(sim_client::write_word(sd, code_base + 4 * uint32_t(i), words[i]));
    cpu->registers[PCIDX] = code_base;
    // The halt exits with A0 as the status, so the sum must start from zero for each row.
    cpu->registers[A0] = 0;
    sim_resume(sd, 0, 0);
    enum sim_stop reason;
    int status;
    sim_stop_reason(sd, &reason, &status);
    EXPECT_EQ(reason, sim_exited) << r.what;
    EXPECT_EQ(status, r.a0) << r.what;
  }
}

}  // namespace
