// Software IEEE-754 arithmetic on unpacked values.
//
// Layout: format parameters and platform choices first, then the shared
// helpers (checks, shift with sticky bit, guard rounding, NaN propagation),
// then one section per group of operations. Each operation unpacks (the
// caller did), handles its special classes, computes exactly with a sticky
// bit, and leaves the single rounding to sim_fpu_round_32/64.
#include "sim-fpu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "source-location.h"

namespace {

// ---------------------------------------------------------------------------
// Format parameters.

struct fpu_format {
  // These parameters let one set of routines serve both formats. The unpacked fraction has its
  // implicit one at bit 60, so guard is 60 minus frac_bits: 37 for single and 8 for double, as the
  // assertions below check.
  int width;            // packed bits
  int frac_bits;        // packed fraction field
  int exp_bits;
  int bias;
  int min_exp;          // smallest normal exponent
  int max_exp;
  // Equals min_exp minus frac_bits: -126 - 23 = -149 for single and -1022 - 52 = -1074 for double.
  int min_denorm_exp;   // exponent of the smallest denormal
  int guard;            // unpacked fraction bits below the packed fraction
  unsigned64 max_fraction;  // fraction of the largest finite value

  constexpr unsigned64 exp_max() const { return (unsigned64(1) << exp_bits) - 1; }
  constexpr unsigned64 frac_mask() const { return (unsigned64(1) << frac_bits) - 1; }
  constexpr unsigned64 quiet_bit() const { return unsigned64(1) << (frac_bits - 1); }
  constexpr unsigned64 guard_mask() const { return (unsigned64(1) << guard) - 1; }
  constexpr unsigned64 guard_msb() const { return unsigned64(1) << (guard - 1); }
  constexpr unsigned64 frac_lsb() const { return unsigned64(1) << guard; }
};

// max_fraction is 2^61 - 2^guard: the implicit one and each packed fraction bit set, with the
// guard bits clear. It must change together with guard.
constexpr fpu_format fmt32 = {32, 23, 8, 127, -126, 127, -149, 37, 0x1fffffe000000000ull};
constexpr fpu_format fmt64 = {64, 52, 11, 1023, -1022, 1023, -1074, 8, 0x1fffffffffffff00ull};
static_assert(fmt32.guard == NR_FRAC_GUARD - fmt32.frac_bits);
static_assert(fmt64.guard == NR_FRAC_GUARD - fmt64.frac_bits);

// ---------------------------------------------------------------------------
// Platform choices, all in one place: the default NaN (sim_fpu_qnan,
// positive, quiet bit set, no payload, defined with the constants below),
// how NaN operands propagate, and what an invalid conversion to an integer
// gives.

// NaN operands of a binary operation: a signalling one first (made quiet),
// then a quiet one; l before r. Returns true when f was set.
bool propagate_nan(sim_fpu *f, const sim_fpu *l, const sim_fpu *r, int *status) {
  // The status is worked out before f is written, so f may be the same object as l or r. When no
  // operand is a NaN, neither f nor status is touched.
  const sim_fpu *src;
  if (l->class_ == sim_fpu_class_snan)
    src = l;
  else if (r->class_ == sim_fpu_class_snan)
    src = r;
  else if (l->class_ == sim_fpu_class_qnan)
    src = l;
  else if (r->class_ == sim_fpu_class_qnan)
    src = r;
  else
    return false;
  *status = src->class_ == sim_fpu_class_snan ? sim_fpu_status_invalid_snan : 0;
  *f = *src;
  // Quieting changes the class alone. The payload stays as it was, and pack sets the quiet bit
  // from the class when the value is stored.
  f->class_ = sim_fpu_class_qnan;
  return true;
}

// The integer an invalid conversion gives: the most negative one for a
// NaN, else the limit on the value's side.
signed64 invalid_integer(const sim_fpu *s, signed64 min, signed64 max) {
  // The sign of a NaN plays no part. For 32 bits a NaN and minus infinity both give -2147483648,
  // while plus infinity or 3e9 gives 2147483647.
  if (s->class_ == sim_fpu_class_snan || s->class_ == sim_fpu_class_qnan) return min;
  return s->sign ? min : max;
}

// ---------------------------------------------------------------------------
// Internal consistency checks.

[[noreturn]] void check_failed(const char *text, source_location loc) {
  const char *file = loc.file_name();
  // Keeps just the last path component, so the message does not depend on the directory the build
  // ran in.
  if (const char *slash = std::strrchr(file, '/')) file = slash + 1;
  // What the framework's sim_io_error does with a null descriptor, done here
  // so that the unit needs no other part of the simulator.
  std::fprintf(stderr, "%s:%d: assertion failed - %s\n", file, int(loc.line()), text);
  std::abort();
}

// The default argument is evaluated at the call, so a failure reports the caller's file and line
// and not this helper's. The test is an ordinary function call, so it does not vanish with NDEBUG.
inline void check(bool ok, const char *text,
                  source_location loc = source_location::current()) {
  if (!ok) [[unlikely]]
    check_failed(text, loc);
}

// Zero is a class of its own and is not a number here. Where this holds, the fraction and exponent
// are meaningful and the fraction should lie in [IMPLICIT_1, IMPLICIT_2).
inline bool is_num(const sim_fpu *f) {
  return f->class_ == sim_fpu_class_number || f->class_ == sim_fpu_class_denorm;
}

// Shifts right by n, folding every bit shifted out into bit 0.
inline unsigned64 shift_right_jam(unsigned64 x, int n) {
  if (n <= 0) return x;
  // Shifting a 64-bit value by 64 or more is undefined in C++, so that range is answered
  // separately: all that can be left is the sticky bit. For a normal shift, 1011 by 2 gives 10
  // with 11 lost, hence 11.
  if (n >= 64) return x != 0;
  return (x >> n) | ((x & ((unsigned64(1) << n) - 1)) != 0);
}

// True when shifting x right by n drops a set bit.
inline bool lost_bits(unsigned64 x, int n) {
  return n >= 64 ? x != 0 : (x & ((unsigned64(1) << n) - 1)) != 0;
}

// ---------------------------------------------------------------------------
// Unpack and pack.

unsigned64 pack(const fpu_format &P, const sim_fpu *src) {
  unsigned64 sign = unsigned64(src->sign ? 1 : 0) << (P.width - 1);
  unsigned64 exp = 0, frac = 0;
  switch (src->class_) {
    case sim_fpu_class_zero:
      break;
    case sim_fpu_class_snan:
      exp = P.exp_max();
      // The class decides whether the NaN is signalling, not the stored fraction, so the quiet bit
      // is forced off here and forced on in the next case.
      frac = (src->fraction >> P.guard) & P.frac_mask() & ~P.quiet_bit();
      break;
    case sim_fpu_class_qnan:
      exp = P.exp_max();
      // Forcing the quiet bit also keeps a NaN with an empty payload from looking like an
      // infinity: sim_fpu_qnan has fraction 0 and packs to 0x7fc00000 in single.
      frac = ((src->fraction >> P.guard) & P.frac_mask()) | P.quiet_bit();
      break;
    case sim_fpu_class_infinity:
      exp = P.exp_max();
      break;
    case sim_fpu_class_number:
    case sim_fpu_class_denorm: {
      unsigned64 fraction = src->fraction;
      check(fraction >= IMPLICIT_1, "src->fraction >= IMPLICIT_1");
      check(fraction < IMPLICIT_2, "src->fraction < IMPLICIT_2");
      if (src->normal_exp < P.min_exp) {
        int shift = P.min_exp - src->normal_exp;
        // The exponent field stays 0, which marks a denormal, and the implicit one becomes an
        // ordinary fraction bit. For single with normal_exp -149 the shift is 23, and 2^60 >> 37
        // >> 23 leaves 1, the smallest denormal. A larger shift leaves a zero.
        if (shift <= P.frac_bits) frac = (fraction >> P.guard) >> shift;  // truncated
      } else if (src->normal_exp > P.max_exp) {
        // The fraction field stays 0, so a value beyond the range packs as an infinity.
        exp = P.exp_max();
      } else {
        int e = src->normal_exp;
        // Rounds to nearest, ties to even. In double the guard is 8 bits: exactly 0x80 is a tie
        // and adds one unit if the last kept bit is odd; otherwise adding 0x7f carries from 0x81
        // up and not from 0x7f down. A value already rounded has zero guard bits and is unchanged.
        if ((fraction & P.guard_mask()) == P.guard_msb())
          fraction += fraction & P.frac_lsb();
        else
          fraction += P.guard_msb() - 1;
        // Rounding 1.11...1 up carries to 2.0, which must be halved to bring the implicit one back
        // to its place.
        if (fraction >= IMPLICIT_2) {
          fraction >>= 1;
          e += 1;
        }
        exp = unsigned64(e + P.bias);
        frac = (fraction & ~IMPLICIT_1) >> P.guard;
        // Between two bools, <= reads as "implies". The exponent field can reach its maximum here
        // only by the carry above, which leaves an empty fraction, so the result is a proper
        // infinity and not a NaN pattern.
        check((exp == P.exp_max()) <= (frac == 0),
              "(exp == EXPMAX) <= ((fraction & ~IMPLICIT_1) == 0)");
      }
      break;
    }
  }
  return sign | (exp << P.frac_bits) | frac;
}

// Fields that have no meaning for the class found are not written: a zero or an infinity leaves
// the old fraction, and an infinity or a NaN leaves the old normal_exp. Look at the class before
// reading them.
void unpack(const fpu_format &P, sim_fpu *f, unsigned64 bits) {
  unsigned64 exp = (bits >> P.frac_bits) & P.exp_max();
  unsigned64 frac = bits & P.frac_mask();
  f->sign = int((bits >> (P.width - 1)) & 1);
  if (exp == 0) {
    if (frac == 0) {
      f->class_ = sim_fpu_class_zero;
      f->normal_exp = 0;
    } else {
      f->class_ = sim_fpu_class_denorm;
      f->fraction = frac << P.guard;
      f->normal_exp = P.min_exp;
      // Denormals are normalised on entry so that the arithmetic can treat them like other
      // numbers. The single pattern 1 starts at 2^37, shifts 23 times to reach 2^60, and ends with
      // exponent -126 - 23 = -149.
      while (f->fraction < IMPLICIT_1) {
        f->fraction <<= 1;
        f->normal_exp -= 1;
      }
    }
  } else if (exp == P.exp_max()) {
    if (frac == 0) {
      f->class_ = sim_fpu_class_infinity;
    } else {
      f->class_ = (frac & P.quiet_bit()) ? sim_fpu_class_qnan : sim_fpu_class_snan;
      // The payload is kept without an implicit one, in the same position pack reads it from, so
      // the bits survive a round trip.
      f->fraction = frac << P.guard;
    }
  } else {
    f->class_ = sim_fpu_class_number;
    // For the single 1.5, 0x3fc00000, the field 0x400000 moves up to 2^59 and joins the implicit
    // 2^60, and the exponent field 127 becomes 0.
    f->fraction = (frac << P.guard) | IMPLICIT_1;
    f->normal_exp = int(exp) - P.bias;
  }
}

// ---------------------------------------------------------------------------
// Rounding.

// Rounds away the n low bits of the fraction (1 <= n <= 61).
int guard_round(sim_fpu *f, sim_fpu_round round, int n) {
  // With n = 61 the mask also covers the implicit one. Rounding down then leaves a fraction of 0,
  // which round_fmt handles, and rounding up gives 2^61, which the carry step turns back into
  // IMPLICIT_1 one exponent higher.
  unsigned64 mask = (unsigned64(1) << n) - 1;
  unsigned64 msb = unsigned64(1) << (n - 1);
  unsigned64 lsb = unsigned64(1) << n;
  if ((f->fraction & mask) == 0) return 0;
  bool up;
  switch (round) {
    case sim_fpu_round_near:
      // The top dropped bit says the remainder is at least half. It rounds up if a lower dropped
      // bit makes it more than half, or if the last kept bit is odd. With n = 8, low bits 0x80 go
      // down after an even bit and up after an odd one.
      up = (f->fraction & msb) && (f->fraction & (lsb | (msb - 1)));
      break;
    case sim_fpu_round_zero:
      up = false;
      break;
    case sim_fpu_round_up:
      // Up means towards plus infinity, so the magnitude grows for positive values alone; the down
      // mode is the mirror image.
      up = !f->sign;
      break;
    case sim_fpu_round_down:
      up = f->sign;
      break;
    default:
      // With any other mode, the default one included, the fraction keeps its guard bits and no
      // status is raised.
      return 0;
  }
  f->fraction &= ~mask;
  if (!up) return sim_fpu_status_inexact;
  f->fraction += lsb;
  // The carry can reach at most 2^61, where the bits below are zero, so this shift loses nothing.
  if (f->fraction >= IMPLICIT_2) {
    f->fraction >>= 1;
    f->normal_exp += 1;
  }
  return sim_fpu_status_inexact | sim_fpu_status_rounded;
}

// The result of a value too small for the format: a zero or the smallest
// denormal, by mode.
int underflow_result(const fpu_format &P, sim_fpu *f, sim_fpu_round round) {
  // A directed mode pointing away from zero must not lose the value: a tiny positive one rounds up
  // to the smallest denormal and a tiny negative one rounds down to its negative. In the other
  // cases the class becomes zero.
  switch (round) {
    case sim_fpu_round_default:
      return 0;
    case sim_fpu_round_near:
    case sim_fpu_round_zero:
      f->class_ = sim_fpu_class_zero;
      break;
    case sim_fpu_round_up:
      if (f->sign) f->class_ = sim_fpu_class_zero;
      break;
    case sim_fpu_round_down:
      if (!f->sign) f->class_ = sim_fpu_class_zero;
      break;
  }
  // Written even when the class has become zero, which does no harm because pack takes a zero from
  // its class and sign alone.
  f->normal_exp = P.min_denorm_exp;
  f->fraction = IMPLICIT_1;
  return sim_fpu_status_underflow | sim_fpu_status_inexact;
}

// The result of a value too large for the format: an infinity or the largest
// finite value, by mode.
int overflow_result(const fpu_format &P, sim_fpu *f, sim_fpu_round round) {
  // A directed mode pointing towards zero stops at the largest finite value, while one pointing
  // away gives an infinity. Round up turns a large positive value into plus infinity but a large
  // negative one into the most negative finite value.
  switch (round) {
    case sim_fpu_round_default:
      return 0;
    case sim_fpu_round_near:
      f->class_ = sim_fpu_class_infinity;
      break;
    case sim_fpu_round_zero:
      break;
    case sim_fpu_round_up:
      if (!f->sign) f->class_ = sim_fpu_class_infinity;
      break;
    case sim_fpu_round_down:
      if (f->sign) f->class_ = sim_fpu_class_infinity;
      break;
  }
  // These fields matter when the class is still a number; they then make up the largest finite
  // value. For an infinity pack ignores them.
  f->normal_exp = P.max_exp;
  f->fraction = P.max_fraction;
  return sim_fpu_status_overflow | sim_fpu_status_inexact;
}

// Special classes leave early, and the rest go by exponent: below the normal range more bits are
// rounded away, above it the result overflows at once, and in between just the guard bits go.
// Operations call for this once, after leaving a sticky bit, so that the value is not rounded
// twice.
int round_fmt(const fpu_format &P, sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm) {
  switch (f->class_) {
    case sim_fpu_class_snan:
      f->class_ = sim_fpu_class_qnan;
      return sim_fpu_status_invalid_snan;
    case sim_fpu_class_qnan:
    case sim_fpu_class_zero:
    case sim_fpu_class_infinity:
      return 0;
    default:
      break;
  }
  check(f->fraction < IMPLICIT_2, "f->fraction < IMPLICIT_2");
  check(f->fraction >= IMPLICIT_1, "f->fraction >= IMPLICIT_1");
  int status;
  if (f->normal_exp < P.min_exp) {
    int shift = P.min_exp - f->normal_exp;
    // A shift of more than 61 - guard means the value is under half the smallest denormal, so no
    // bit of it can decide the rounding. With sim_fpu_denorm_zero set, anything below the normal
    // range goes the same way.
    if (shift + P.guard > 61 || (denorm & sim_fpu_denorm_zero)) return underflow_result(P, f, round);
    // Tininess is judged after rounding, as if the exponent were unbounded:
    // a value just below the normal range that rounds up into it at the
    // format's full precision is not tiny.
    bool tiny = true;
    // Just one exponent below the range can a value round up into it. In single, 2^-126 - 2^-151
    // rounds to 2^-126 at full precision and is not tiny; 2^-126 - 2^-150 is exact at full
    // precision, so it stays tiny although denormal rounding carries it to 2^-126. The copy keeps
    // this trial from changing f.
    if (shift == 1) {
      sim_fpu full = *f;
      guard_round(&full, round, P.guard);
      tiny = full.normal_exp < P.min_exp;
    }
    // Each exponent step below min_exp costs one more fraction bit, because a denormal has no room
    // for it in the packed form.
    int s = guard_round(f, round, shift + P.guard);
    // Reached when all 61 bits were rounded away, that is, for a value between half the smallest
    // denormal and that denormal that did not round up.
    if (f->fraction == 0) {
      status = s | underflow_result(P, f, round) | sim_fpu_status_underflow | sim_fpu_status_inexact;
    } else if (f->normal_exp < P.min_exp) {
      f->class_ = sim_fpu_class_denorm;
      status = s | sim_fpu_status_denorm;
      // A denormal that is exact raises the denormal status but not underflow.
      if (s & sim_fpu_status_inexact) status |= sim_fpu_status_underflow;
    } else {
      status = s;
      if ((s & sim_fpu_status_inexact) && (tiny || (denorm & sim_fpu_denorm_underflow_inexact)))
        status |= sim_fpu_status_underflow;
    }
  } else if (f->normal_exp > P.max_exp) {
    return overflow_result(P, f, round);
  } else {
    status = guard_round(f, round, P.guard);
    // The range test has to be repeated, since rounding can carry out of the largest exponent: in
    // single, a fraction just under 2.0 at exponent 127 becomes 1.0 at exponent 128.
    if (f->normal_exp > P.max_exp)
      status |= overflow_result(P, f, round) | sim_fpu_status_overflow | sim_fpu_status_inexact;
  }
  // Again an implication: if the result is still a number, its fraction must be normalised,
  // because the operations and pack rely on that range.
  check(is_num(f) <= (f->fraction < IMPLICIT_2 && f->fraction >= IMPLICIT_1),
        "(f->class == sim_fpu_class_number || f->class == sim_fpu_class_denorm) <= "
        "(f->fraction < IMPLICIT_2 && f->fraction >= IMPLICIT_1)");
  return status;
}

// ---------------------------------------------------------------------------
// Shared pieces of the arithmetic.

void set_default_nan(sim_fpu *f) { *f = sim_fpu_qnan; }

// The sign is taken by value, so a caller may pass a field of f itself.
void set_zero(sim_fpu *f, int sign) {
  *f = sim_fpu_zero;
  f->sign = sign;
}

void set_infinity(sim_fpu *f, int sign) {
  f->class_ = sim_fpu_class_infinity;
  f->sign = sign;
  f->fraction = 0;
  f->normal_exp = 0;
}

// l + r where r's sign is rsign (subtraction passes r's sign inverted).
int add_signed(sim_fpu *f, const sim_fpu *lp, const sim_fpu *rp, int rsign) {
  int status;
  if (propagate_nan(f, lp, rp, &status)) return status;
  // Working on copies lets f be the same object as an operand, and lets r take its effective sign
  // without changing the caller's value. NaNs have already gone, so a subtraction does not flip
  // the sign of one.
  sim_fpu l = *lp, r = *rp;
  r.sign = rsign;
  if (l.class_ == sim_fpu_class_infinity) {
    if (r.class_ == sim_fpu_class_infinity && r.sign != l.sign) {
      set_default_nan(f);
      return sim_fpu_status_invalid_isi;
    }
    *f = l;
    return 0;
  }
  if (r.class_ == sim_fpu_class_infinity) {
    *f = r;
    return 0;
  }
  if (l.class_ == sim_fpu_class_zero) {
    // Two zeros give a negative zero only when both effective signs are negative; a zero added to
    // something else gives the other operand unchanged, and exactly.
    if (r.class_ == sim_fpu_class_zero)
      set_zero(f, l.sign & r.sign);
    else
      *f = r;
    return 0;
  }
  if (r.class_ == sim_fpu_class_zero) {
    *f = l;
    return 0;
  }
  // Align on the larger exponent; the smaller operand keeps what it loses as
  // a sticky bit, so rounding sees it in every mode however far apart the
  // operands are.
  status = 0;
  int exp = l.normal_exp;
  unsigned64 lf = l.fraction, rf = r.fraction;
  int d = l.normal_exp - r.normal_exp;
  // For 1 + 2^-70 the distance is 70, so the small operand becomes just the sticky 1 and the sum
  // is 2^60 + 1. The inexact status has to be taken before the shift, as afterwards the lost bits
  // are merged into bit 0.
  if (d > 0) {
    if (lost_bits(rf, d)) status = sim_fpu_status_inexact;
    rf = shift_right_jam(rf, d);
  } else if (d < 0) {
    if (lost_bits(lf, -d)) status = sim_fpu_status_inexact;
    lf = shift_right_jam(lf, -d);
    exp = r.normal_exp;
  }
  // Both magnitudes are below 2^61, so the sum stays below 2^62 and cannot overflow a signed
  // 64-bit value.
  signed64 sum = (l.sign ? -signed64(lf) : signed64(lf)) + (r.sign ? -signed64(rf) : signed64(rf));
  // Full cancellation needs equal exponents, as a shifted operand is smaller than the other one.
  // The result is then a positive zero.
  if (sum == 0) {
    *f = sim_fpu_zero;
    return status;
  }
  f->class_ = sim_fpu_class_number;
  f->sign = sum < 0;
  unsigned64 mag = sum < 0 ? unsigned64(-sum) : unsigned64(sum);
  // The sum is below 2^62, so one shift is enough. The bit shifted out is folded back into bit 0
  // to stay visible to the rounding.
  if (mag >= IMPLICIT_2) {
    mag = (mag >> 1) | (mag & 1);
    exp += 1;
  } else {
    while (mag < IMPLICIT_1) {
      mag <<= 1;
      exp -= 1;
    }
  }
  f->fraction = mag;
  f->normal_exp = exp;
  check(f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2,
        "f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2");
  return status;
}

// Magnitude order of two finite values of one sign (zeros smallest).
int compare_magnitude(const sim_fpu *l, const sim_fpu *r) {
  bool lz = l->class_ == sim_fpu_class_zero, rz = r->class_ == sim_fpu_class_zero;
  // Zeros are settled first because their exponent and fraction carry no magnitude. The caller
  // must have dealt with NaNs and infinities already.
  if (lz || rz) return lz && rz ? 0 : (lz ? -1 : 1);
  // Fractions are normalised, denormals included, so a larger exponent means a larger value and
  // the fractions count only when the exponents match.
  if (l->normal_exp != r->normal_exp) return l->normal_exp < r->normal_exp ? -1 : 1;
  if (l->fraction != r->fraction) return l->fraction < r->fraction ? -1 : 1;
  return 0;
}

// Integer magnitude to a number: the magnitude is fraction / 2^60 * 2^60.
void from_magnitude(sim_fpu *f, int sign, unsigned64 mag) {
  // mag must not be zero, or the second loop would never end; callers handle zero themselves. For
  // 5, 58 left shifts bring the top bit from 2 to 60, which gives exponent 2 and fraction 1.25.
  f->class_ = sim_fpu_class_number;
  f->sign = sign;
  f->normal_exp = NR_FRAC_GUARD;
  // Magnitudes from 2^61 up have more bits than the fraction holds. At most three are shifted out,
  // and they are folded into bit 0 for a later rounding.
  while (mag >= IMPLICIT_2) {
    mag = (mag >> 1) | (mag & 1);
    f->normal_exp += 1;
  }
  while (mag < IMPLICIT_1) {
    mag <<= 1;
    f->normal_exp -= 1;
  }
  f->fraction = mag;
}

// Finite value to a signed integer of n bits, rounded by mode, saturating.
int to_signed(signed64 *result, const sim_fpu *s, sim_fpu_round round, int n) {
  // Computed unsigned first so that n = 64 does not overflow; min follows from max for the same
  // reason.
  const signed64 max = signed64((unsigned64(1) << (n - 1)) - 1);
  const signed64 min = -max - 1;
  switch (s->class_) {
    case sim_fpu_class_zero:
      *result = 0;
      return 0;
    case sim_fpu_class_snan:
    case sim_fpu_class_qnan:
    case sim_fpu_class_infinity:
      *result = invalid_integer(s, min, max);
      return sim_fpu_status_invalid_cvi;
    default:
      break;
  }
  if (s->sign && s->normal_exp == n - 1)  // the most negative integer
    check(s->fraction >= IMPLICIT_1, "s->fraction >= IMPLICIT_1");
  // Keeps the left shift further down small enough to fit 64 bits. Values that pass here but are
  // too large for n bits are caught by the range test after rounding.
  if (s->normal_exp >= 64) {
    *result = invalid_integer(s, min, max);
    return sim_fpu_status_invalid_cvi;
  }
  // Integer part, whether a remainder is left, and the remainder against one
  // half (-1 below, 0 equal, 1 above).
  unsigned64 ipart;
  bool rem;
  int half;
  // 2.5 has exponent 1 and fraction 1.25 * 2^60. The shift of 59 leaves ipart 2 and a remainder of
  // 2^58, exactly half, so nearest gives 2 because 2 is even; 3.5 gives 4.
  int e = s->normal_exp;
  if (e < 0) {
    ipart = 0;
    rem = true;
    // Below one half the exponent is -2 or less; at exponent -1 the value is exactly one half when
    // no bit follows the implicit one.
    half = e < -1 ? -1 : (s->fraction == IMPLICIT_1 ? 0 : 1);
  } else if (e < NR_FRAC_GUARD) {
    int shift = NR_FRAC_GUARD - e;
    unsigned64 low = s->fraction & ((unsigned64(1) << shift) - 1);
    unsigned64 h = unsigned64(1) << (shift - 1);
    ipart = s->fraction >> shift;
    rem = low != 0;
    half = low < h ? -1 : (low == h ? 0 : 1);
  } else {
    // From 2^60 up the value is a whole number. The exponent is at most 63 here, so the shift is
    // at most 3 and the result fits in 64 bits.
    ipart = s->fraction << (e - NR_FRAC_GUARD);
    rem = false;
    half = -1;
  }
  int status = 0;
  unsigned64 mag = ipart;
  if (rem) {
    status = sim_fpu_status_inexact;
    bool up;
    switch (round) {
      case sim_fpu_round_near:
        up = half > 0 || (half == 0 && (ipart & 1));
        break;
      case sim_fpu_round_up:
        up = !s->sign;
        break;
      case sim_fpu_round_down:
        up = s->sign;
        break;
      // Truncation serves both the towards-zero mode and the default mode.
      default:
        up = false;
        break;
    }
    if (up) mag += 1;
  }
  // Tested after rounding, since that can leave the range: for 32 bits, 2147483647.5 rounds to
  // 2^31 in nearest mode and is invalid. The negative side allows one more, so -2^31 is valid.
  if ((!s->sign && mag > unsigned64(max)) || (s->sign && mag > unsigned64(max) + 1)) {
    *result = invalid_integer(s, min, max);
    return sim_fpu_status_invalid_cvi;
  }
  *result = s->sign ? signed64(0 - mag) : signed64(mag);
  return status;
}

// Finite value to an unsigned integer of n bits, truncated.
unsigned64 to_unsigned(const sim_fpu *s, int n) {
  // 64 needs its own case because shifting a 64-bit one by 64 is undefined.
  const unsigned64 all = n == 64 ? ~unsigned64(0) : (unsigned64(1) << n) - 1;
  switch (s->class_) {
    case sim_fpu_class_zero:
    // A NaN gives 0 here, unlike the signed conversion, which gives the most negative integer.
    case sim_fpu_class_snan:
    case sim_fpu_class_qnan:
      return 0;
    case sim_fpu_class_infinity:
      return s->sign ? 0 : all;
    default:
      break;
  }
  // Negative values clamp to 0 and values of 2^n or more clamp to all ones; neither is reported,
  // since there is no status to return.
  if (s->sign || s->normal_exp < 0) return 0;
  if (s->normal_exp >= n) return all;
  if (s->normal_exp <= NR_FRAC_GUARD) return s->fraction >> (NR_FRAC_GUARD - s->normal_exp);
  return s->fraction << (s->normal_exp - NR_FRAC_GUARD);
}

// Relies on the host double being the 64-bit IEEE format that shares storage with the integer in
// the map. A value with extra fraction bits is rounded by pack on the way.
double to_host(const sim_fpu *s) {
  sim_fpu_map m;
  m.i = pack(fmt64, s);
  return m.d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Constants.

const sim_fpu sim_fpu_zero = {sim_fpu_class_zero, 0, 0, 0};
// The fraction is left empty because pack adds the quiet bit, so the same constant serves both
// formats.
const sim_fpu sim_fpu_qnan = {sim_fpu_class_qnan, 0, 0, 0};
const sim_fpu sim_fpu_one = {sim_fpu_class_number, 0, IMPLICIT_1, 0};
const sim_fpu sim_fpu_two = {sim_fpu_class_number, 0, IMPLICIT_1, 1};
// The value is (2 - 2^-23) * 2^127; the next one is the same with 2^-52 and 2^1023.
const sim_fpu sim_fpu_max32 = {sim_fpu_class_number, 0, fmt32.max_fraction, 127};
const sim_fpu sim_fpu_max64 = {sim_fpu_class_number, 0, fmt64.max_fraction, 1023};

// ---------------------------------------------------------------------------
// Unpacking and packing.

void sim_fpu_32to(sim_fpu *f, unsigned32 s) {
  unpack(fmt32, f, s);
  (void)pack(fmt64, f);  // runs the pack checks
  // Packing at once must give back the exact input bits, NaN payloads and denormals included, or
  // the unit aborts. Unpacking thus never rounds.
  unsigned64 val = pack(fmt32, f);
  unsigned64 org = s;
  check(val == org, "val == org");
}

void sim_fpu_64to(sim_fpu *f, unsigned64 s) {
  unpack(fmt64, f, s);
  sim_fpu_map val;
  val.i = pack(fmt64, f);
  check(val.i == s, "val.i == packed");
}

// h holds the sign, the exponent and the top fraction bits whatever the host byte order, as the
// halves are joined by shifting.
void sim_fpu_232to(sim_fpu *f, unsigned32 h, unsigned32 l) {
  unsigned64 packed = (unsigned64(h) << 32) | l;
  unpack(fmt64, f, packed);
  sim_fpu_map val;
  val.i = pack(fmt64, f);
  check(val.i == packed, "val.i == packed");
}

// pack can only round to nearest and truncates denormals, so a result needing another mode or a
// status must go through sim_fpu_round_32 first.
void sim_fpu_to32(unsigned32 *s, const sim_fpu *f) { *s = unsigned32(pack(fmt32, f)); }

void sim_fpu_to64(unsigned64 *u, const sim_fpu *f) { *u = pack(fmt64, f); }

void sim_fpu_to232(unsigned32 *h, unsigned32 *l, const sim_fpu *f) {
  unsigned64 u = pack(fmt64, f);
  *h = unsigned32(u >> 32);
  *l = unsigned32(u);
}

// precision is the number of fraction bits below the point in `fraction`. With precision 23,
// fraction 0x400000 shifts up by 37 to 2^59, and with the implicit one this makes 1.5 times
// 2^normal_exp. The implicit one is added by OR, so it may be present already.
void sim_fpu_fractionto(sim_fpu *f, int sign, int normal_exp, unsigned64 fraction, int precision) {
  int shift = NR_FRAC_GUARD - precision;
  f->class_ = sim_fpu_class_number;
  f->sign = sign;
  f->normal_exp = normal_exp;
  f->fraction = shift >= 0 ? fraction << shift : fraction >> -shift;
  f->fraction |= IMPLICIT_1;
}

// The reverse of sim_fpu_fractionto: the implicit one is removed, and bits beyond the precision
// asked for are cut off without rounding.
unsigned64 sim_fpu_tofraction(const sim_fpu *d, int precision) {
  int shift = NR_FRAC_GUARD - precision;
  unsigned64 fraction = d->fraction & ~IMPLICIT_1;
  return shift >= 0 ? fraction >> shift : fraction << -shift;
}

// ---------------------------------------------------------------------------
// Rounding.

int sim_fpu_round_32(sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm) {
  return round_fmt(fmt32, f, round, denorm);
}

int sim_fpu_round_64(sim_fpu *f, sim_fpu_round round, sim_fpu_denorm denorm) {
  return round_fmt(fmt64, f, round, denorm);
}

// ---------------------------------------------------------------------------
// Arithmetic.

int sim_fpu_add(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) { return add_signed(f, l, r, r->sign); }

// The inverted sign goes in separately instead of in a changed copy of r, so a NaN in r comes back
// with its own sign.
int sim_fpu_sub(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) {
  return add_signed(f, l, r, !r->sign);
}

int sim_fpu_mul(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) {
  int status;
  if (propagate_nan(f, l, r, &status)) return status;
  int sign = l->sign ^ r->sign;
  bool inf = l->class_ == sim_fpu_class_infinity || r->class_ == sim_fpu_class_infinity;
  bool zero = l->class_ == sim_fpu_class_zero || r->class_ == sim_fpu_class_zero;
  if (inf && zero) {
    set_default_nan(f);
    return sim_fpu_status_invalid_imz;
  }
  if (inf) {
    set_infinity(f, sign);
    return 0;
  }
  if (zero) {
    set_zero(f, sign);
    return 0;
  }
  unsigned __int128 product = (unsigned __int128)l->fraction * r->fraction;
  // Both fractions are scaled by 2^60, so a product of 1.0 is 2^120, or 2^56 in the high word,
  // four places short of the implicit one. The 4 makes up for that: 1 * 1 shifts four times and
  // ends at exponent 0, while 1.5 * 1.5 shifts three times and ends at 1.
  int exp = l->normal_exp + r->normal_exp + 4;
  unsigned64 high = unsigned64(product >> 64);
  check(high < LSBIT64(((NR_FRAC_GUARD + 1) * 2) - 64),
        "high < LSBIT64 (((NR_FRAC_GUARD + 1) * 2) - 64)");
  check(high >= LSBIT64((NR_FRAC_GUARD * 2) - 64), "high >= LSBIT64 ((NR_FRAC_GUARD * 2) - 64)");
  while (unsigned64(product >> 64) < IMPLICIT_1) {
    product <<= 1;
    exp -= 1;
  }
  high = unsigned64(product >> 64);
  unsigned64 low = unsigned64(product);
  check(high >= IMPLICIT_1 && high < IMPLICIT_2, "high >= IMPLICIT_1 && high < IMPLICIT_2");
  f->class_ = sim_fpu_class_number;
  f->sign = sign;
  f->normal_exp = exp;
  f->fraction = high;
  // The low word holds the part of the product that does not fit. It is reduced to the sticky bit
  // so the later rounding can tell an exact half from slightly more.
  if (low) {
    f->fraction |= 1;
    return sim_fpu_status_inexact;
  }
  return 0;
}

int sim_fpu_div(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) {
  int status;
  if (propagate_nan(f, l, r, &status)) return status;
  int sign = l->sign ^ r->sign;
  if (l->class_ == sim_fpu_class_infinity) {
    if (r->class_ == sim_fpu_class_infinity) {
      set_default_nan(f);
      return sim_fpu_status_invalid_idi;
    }
    set_infinity(f, sign);
    return 0;
  }
  if (l->class_ == sim_fpu_class_zero) {
    if (r->class_ == sim_fpu_class_zero) {
      set_default_nan(f);
      return sim_fpu_status_invalid_zdz;
    }
    set_zero(f, sign);
    return 0;
  }
  if (r->class_ == sim_fpu_class_infinity) {
    set_zero(f, sign);
    return 0;
  }
  if (r->class_ == sim_fpu_class_zero) {
    // This is a finite non-zero value divided by zero. An infinity divided by zero has left
    // earlier with no status.
    set_infinity(f, sign);
    return sim_fpu_status_invalid_div0;
  }
  int exp = l->normal_exp - r->normal_exp;
  unsigned64 numerator = l->fraction, denominator = r->fraction;
  // Brings the ratio of the fractions into [1, 2), so the quotient comes out normalised. For 1/3
  // the fractions are 1.0 and 1.5: doubling gives 1.333 and the exponent drops from -1 to -2.
  if (numerator < denominator) {
    numerator <<= 1;
    exp -= 1;
  }
  check(numerator >= denominator, "numerator >= denominator");
  // 63 quotient bits of numerator / denominator with weights 2^62 .. 2^0.
  unsigned __int128 n = (unsigned __int128)numerator << 62;
  unsigned64 quotient = unsigned64(n / denominator);
  unsigned64 remainder = unsigned64(n % denominator);
  f->class_ = sim_fpu_class_number;
  f->sign = sign;
  f->normal_exp = exp;
  // The quotient lies in [2^62, 2^63), so dropping two bits puts the implicit one at bit 60. Those
  // two bits, and then the remainder, are folded into bit 0.
  f->fraction = (quotient >> 2) | ((quotient & 3) != 0);
  check(f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2,
        "f->fraction >= IMPLICIT_1 && f->fraction < IMPLICIT_2");
  if (remainder) {
    f->fraction |= 1;
    return sim_fpu_status_inexact;
  }
  return 0;
}

namespace {

// The larger (want_min false) or the smaller of two values. A value on the
// wanted side of zero (positive for the larger, negative for the smaller)
// beats one on the other side; between values of one sign, the larger
// magnitude wins on the wanted side and the smaller on the other.
int select_extreme(sim_fpu *f, const sim_fpu *l, const sim_fpu *r, bool want_min) {
  int status;
  if (propagate_nan(f, l, r, &status)) return status;
  auto wanted_side = [want_min](const sim_fpu *x) { return (x->sign != 0) == want_min; };
  if (l->class_ == sim_fpu_class_infinity) {
    if (r->class_ == sim_fpu_class_infinity && l->sign == r->sign) {
      set_default_nan(f);
      return sim_fpu_status_invalid_isi;
    }
    *f = wanted_side(l) ? *l : *r;
    return 0;
  }
  if (r->class_ == sim_fpu_class_infinity) {
    *f = wanted_side(r) ? *r : *l;
    return 0;
  }
  // Zeros come through here too, so the larger of +0 and -0 is +0 and the smaller is -0.
  if (l->sign != r->sign) {
    *f = wanted_side(l) ? *l : *r;
    return 0;
  }
  check(l->sign == r->sign, "l->sign == r->sign");
  // With equal signs the magnitudes decide. For the smaller of -3 and -5 the negative side is
  // wanted, so the larger magnitude, -5, wins; for the larger of the two, -3 does.
  int cmp = compare_magnitude(l, r);
  if (wanted_side(l))
    *f = cmp > 0 ? *l : *r;
  else
    *f = cmp > 0 ? *r : *l;
  return 0;
}

}  // namespace

int sim_fpu_max(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) { return select_extreme(f, l, r, false); }

int sim_fpu_min(sim_fpu *f, const sim_fpu *l, const sim_fpu *r) { return select_extreme(f, l, r, true); }

namespace {

// r with the sign `sign`; a NaN keeps its own (a signalling one is quietened,
// which is invalid).
int with_sign(sim_fpu *f, const sim_fpu *r, int sign) {
  *f = *r;
  if (r->class_ == sim_fpu_class_snan) {
    f->class_ = sim_fpu_class_qnan;
    return sim_fpu_status_invalid_snan;
  }
  if (r->class_ != sim_fpu_class_qnan) f->sign = sign;
  return 0;
}

}  // namespace

int sim_fpu_neg(sim_fpu *f, const sim_fpu *r) { return with_sign(f, r, !r->sign); }

int sim_fpu_abs(sim_fpu *f, const sim_fpu *r) { return with_sign(f, r, 0); }

// Takes its special cases from the division: a zero gives an infinity with the divide-by-zero
// status, and an infinity gives a zero of the same sign.
int sim_fpu_inv(sim_fpu *f, const sim_fpu *r) { return sim_fpu_div(f, &sim_fpu_one, r); }

int sim_fpu_sqrt(sim_fpu *f, const sim_fpu *r) {
  switch (r->class_) {
    case sim_fpu_class_snan:
      // Unlike the two-operand operations, the square root drops the NaN's payload and sign and
      // returns the default NaN.
      set_default_nan(f);
      return sim_fpu_status_invalid_snan;
    case sim_fpu_class_qnan:
      set_default_nan(f);
      return 0;
    case sim_fpu_class_zero:
      // The root of a negative zero is a negative zero, so this case must come before the test for
      // negative operands.
      set_zero(f, r->sign);
      return 0;
    case sim_fpu_class_infinity:
      if (r->sign) {
        set_default_nan(f);
        return sim_fpu_status_invalid_sqrt;
      }
      set_infinity(f, 0);
      return 0;
    default:
      break;
  }
  if (r->sign) {
    set_default_nan(f);
    return sim_fpu_status_invalid_sqrt;
  }
  unsigned64 y = r->fraction;
  check(y >= IMPLICIT_1 && y < IMPLICIT_4, "y >= IMPLICIT_1 && y < IMPLICIT_4");
  // An odd exponent is made even by moving a factor of two into the fraction. 8 is 1.0 * 2^3, so y
  // becomes 2.0 and the exponent 1, giving 1.414 * 2. The shift rounds down, so -3 gives -2 and
  // the same factor is still correct.
  int exp = r->normal_exp >> 1;
  if (r->normal_exp & 1) {
    y <<= 1;
    check(y >= IMPLICIT_1 && y < (IMPLICIT_2 << 1), "y >= IMPLICIT_1 && y < (IMPLICIT_2 << 1)");
  }
  // One root bit per step, from the implicit one down.
  unsigned64 q = 0, s = 0, b = IMPLICIT_1;
  // Digit-by-digit root: q is the root so far, s is twice q, and y is what remains, doubled each
  // step instead of halving the others' weight. Setting bit b adds b * (2q + b) to the square, so
  // the bit is kept when y is at least s + b.
  while (b) {
    unsigned64 t = s + b;
    if (y >= t) {
      s = t + b;
      y -= t;
      q |= b;
    }
    y <<= 1;
    b >>= 1;
  }
  check(q >= IMPLICIT_1 && q < IMPLICIT_2, "q >= IMPLICIT_1 && q < IMPLICIT_2");
  f->class_ = sim_fpu_class_number;
  f->sign = 0;
  f->normal_exp = exp;
  f->fraction = q;
  // A remainder means the root is not exact; the sticky bit records that it lies slightly above q.
  if (y) {
    f->fraction |= 1;
    return sim_fpu_status_inexact;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Integer conversions.

int sim_fpu_i32to(sim_fpu *f, signed32 i, sim_fpu_round round) {
  if (i == 0) {
    *f = sim_fpu_zero;
  } else if (i == INT32_MIN) {
    *f = {sim_fpu_class_number, 1, IMPLICIT_1, 31};
  } else {
    // Widening before the negation keeps it in range. The most negative integer has its own branch
    // above as -1.0 * 2^31.
    from_magnitude(f, i < 0, i < 0 ? unsigned64(-signed64(i)) : unsigned64(i));
  }
  signed32 val;
  // A 32-bit integer fits the fraction without loss, so converting back must give the same value
  // in whichever mode is passed.
  sim_fpu_to32i(&val, f, round);
  check(val == i, "val == i");
  return 0;
}

int sim_fpu_u32to(sim_fpu *f, unsigned32 u, sim_fpu_round) {
  if (u == 0)
    *f = sim_fpu_zero;
  else
    from_magnitude(f, 0, u);
  return 0;
}

int sim_fpu_i64to(sim_fpu *f, signed64 i, sim_fpu_round round) {
  if (i == 0) {
    *f = sim_fpu_zero;
  } else if (i == INT64_MIN) {
    *f = {sim_fpu_class_number, 1, IMPLICIT_1, 63};
  } else {
    // Negating is defined here because INT64_MIN has been handled in the branch above.
    from_magnitude(f, i < 0, i < 0 ? unsigned64(-i) : unsigned64(i));
  }
  // The round trip is checked for the 32-bit range alone. Magnitudes from 2^61 up can have low
  // bits folded into the sticky bit and need not come back unchanged.
  if (i >= INT32_MIN && i <= INT32_MAX) {
    signed64 val;
    sim_fpu_to64i(&val, f, round);
    check(val == i, "val == i");
  }
  return 0;
}

// The return value is 0 even if low bits were folded together; the loss shows up as a status when
// the value is later rounded to a format.
int sim_fpu_u64to(sim_fpu *f, unsigned64 u, sim_fpu_round) {
  if (u == 0)
    *f = sim_fpu_zero;
  else
    from_magnitude(f, 0, u);
  return 0;
}

int sim_fpu_to32i(signed32 *i, const sim_fpu *f, sim_fpu_round round) {
  signed64 v;
  // The result is already limited to the 32-bit range, even for invalid input, so the narrowing
  // below loses nothing.
  int status = to_signed(&v, f, round, 32);
  *i = signed32(v);
  return status;
}

int sim_fpu_to64i(signed64 *i, const sim_fpu *f, sim_fpu_round round) {
  return to_signed(i, f, round, 64);
}

// The rounding mode is ignored: the conversion truncates and clamps, and the 0 returned says
// nothing about whether it was exact or in range.
int sim_fpu_to32u(unsigned32 *u, const sim_fpu *f, sim_fpu_round) {
  *u = unsigned32(to_unsigned(f, 32));
  return 0;
}

int sim_fpu_to64u(unsigned64 *u, const sim_fpu *f, sim_fpu_round) {
  *u = to_unsigned(f, 64);
  return 0;
}

// ---------------------------------------------------------------------------
// Host doubles.

double sim_fpu_2d(const sim_fpu *s) {
  if (s->class_ == sim_fpu_class_snan) {
    // Quietened on a copy so that the host never loads a signalling pattern as a double; the
    // caller's value keeps its class.
    sim_fpu quiet = *s;
    quiet.class_ = sim_fpu_class_qnan;
    return to_host(&quiet);
  }
  return to_host(s);
}

void sim_fpu_d2(sim_fpu *f, double d) {
  sim_fpu_map m;
  m.d = d;
  sim_fpu_64to(f, m.i);
}

// ---------------------------------------------------------------------------
// Classification.

int sim_fpu_is_nan(const sim_fpu *d) {
  return d->class_ == sim_fpu_class_snan || d->class_ == sim_fpu_class_qnan;
}
int sim_fpu_is_qnan(const sim_fpu *d) { return d->class_ == sim_fpu_class_qnan; }
int sim_fpu_is_snan(const sim_fpu *d) { return d->class_ == sim_fpu_class_snan; }
int sim_fpu_is_zero(const sim_fpu *d) { return d->class_ == sim_fpu_class_zero; }
int sim_fpu_is_infinity(const sim_fpu *d) { return d->class_ == sim_fpu_class_infinity; }
// True for denormals but false for zero, which has its own test.
int sim_fpu_is_number(const sim_fpu *d) { return is_num(d); }
int sim_fpu_is_denorm(const sim_fpu *d) { return d->class_ == sim_fpu_class_denorm; }
int sim_fpu_sign(const sim_fpu *d) { return d->sign; }
int sim_fpu_exp(const sim_fpu *d) { return d->normal_exp; }
unsigned64 sim_fpu_fraction(const sim_fpu *d) { return d->fraction; }

unsigned64 sim_fpu_guard(const sim_fpu *d, int is_double) {
  if (is_double) return d->fraction & fmt64.guard_mask();
  // The single guard has 37 bits; the shift keeps the top 7 of them. For double all 8 are
  // returned.
  return (d->fraction & fmt32.guard_mask()) >> 30;
}

// In each pair of codes the odd one is negative and the even one positive. sim_fpu_cmp returns
// these codes, so their values are part of its interface.
int sim_fpu_is(const sim_fpu *d) {
  switch (d->class_) {
    case sim_fpu_class_snan:
      return 1;
    case sim_fpu_class_qnan:
      return 2;
    case sim_fpu_class_infinity:
      return d->sign ? 3 : 4;
    case sim_fpu_class_number:
      return d->sign ? 5 : 6;
    case sim_fpu_class_denorm:
      return d->sign ? 7 : 8;
    case sim_fpu_class_zero:
      return d->sign ? 9 : 10;
  }
  return -1;
}

// The answer is the class code of l - r, not -1, 0 or 1. Comparing 1 with 2 gives 5, a negative
// number; 2 with 1 gives 6; two equal non-zero finite values give 10, a positive zero.
int sim_fpu_cmp(const sim_fpu *l, const sim_fpu *r) {
  sim_fpu diff;
  sim_fpu_sub(&diff, l, r);
  return sim_fpu_is(&diff);
}

// ---------------------------------------------------------------------------
// Comparisons.

namespace {

enum class relation { lt, le, eq, ne };

int compare(int *is, const sim_fpu *l, const sim_fpu *r, relation rel) {
  // A NaN is unordered: "not equal" is true and the other relations are false. A quiet NaN also
  // raises a status, for equality as well.
  if (sim_fpu_is_nan(l) || sim_fpu_is_nan(r)) {
    *is = rel == relation::ne;
    return (sim_fpu_is_snan(l) || sim_fpu_is_snan(r)) ? sim_fpu_status_invalid_snan
                                                       : sim_fpu_status_invalid_qnan;
  }
  // Going through host doubles makes -0 equal +0, but values with unrounded bits are rounded
  // first, so two that differ only below double precision compare as equal.
  double a = to_host(l), b = to_host(r);
  switch (rel) {
    case relation::lt: *is = a < b; break;
    case relation::le: *is = a <= b; break;
    case relation::eq: *is = a == b; break;
    case relation::ne: *is = a != b; break;
  }
  return 0;
}

}  // namespace

int sim_fpu_lt(int *is, const sim_fpu *l, const sim_fpu *r) { return compare(is, l, r, relation::lt); }
int sim_fpu_le(int *is, const sim_fpu *l, const sim_fpu *r) { return compare(is, l, r, relation::le); }
int sim_fpu_eq(int *is, const sim_fpu *l, const sim_fpu *r) { return compare(is, l, r, relation::eq); }
int sim_fpu_ne(int *is, const sim_fpu *l, const sim_fpu *r) { return compare(is, l, r, relation::ne); }
// Swapping the operands, and not negating "less than", keeps the result false when one of them is
// a NaN.
int sim_fpu_ge(int *is, const sim_fpu *l, const sim_fpu *r) { return sim_fpu_le(is, r, l); }
int sim_fpu_gt(int *is, const sim_fpu *l, const sim_fpu *r) { return sim_fpu_lt(is, r, l); }

// These forms return the relation and drop the status, so a caller that must report invalid
// operands needs the versions above.
int sim_fpu_is_lt(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_lt(&is, l, r); return is; }
int sim_fpu_is_le(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_le(&is, l, r); return is; }
int sim_fpu_is_eq(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_eq(&is, l, r); return is; }
int sim_fpu_is_ne(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_ne(&is, l, r); return is; }
int sim_fpu_is_ge(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_ge(&is, l, r); return is; }
int sim_fpu_is_gt(const sim_fpu *l, const sim_fpu *r) { int is; sim_fpu_gt(&is, l, r); return is; }

// ---------------------------------------------------------------------------
// Printing.

namespace {

void print_bits(unsigned64 x, int msbit, int digits, sim_fpu_print_func *print, void *arg) {
  int count = 0;
  // A negative digit count never reaches zero, so printing goes on down to bit 0. With 6 digits
  // the fraction of 1.5 prints as 1000,00.
  for (unsigned64 bit = LSBIT64(msbit); bit && digits; bit >>= 1, count++) {
    if (count > 0 && count % 4 == 0) print(arg, ",");
    print(arg, (x & bit) ? "1" : "0");
    if (digits > 0) digits--;
  }
}

}  // namespace

void sim_fpu_print_fpu(const sim_fpu *f, sim_fpu_print_func *print, void *arg) {
  sim_fpu_printn_fpu(f, print, -1, arg);
}

void sim_fpu_printn_fpu(const sim_fpu *f, sim_fpu_print_func *print, int digits, void *arg) {
  print(arg, "%s", f->sign ? "-" : "+");
  switch (f->class_) {
    case sim_fpu_class_zero:
      print(arg, "0.0");
      break;
    case sim_fpu_class_snan:
      print(arg, "0.");
      print_bits(f->fraction, NR_FRAC_GUARD - 1, digits, print, arg);
      print(arg, "*SignalNaN");
      break;
    case sim_fpu_class_qnan:
      print(arg, "0.");
      print_bits(f->fraction, NR_FRAC_GUARD - 1, digits, print, arg);
      print(arg, "*QuietNaN");
      break;
    case sim_fpu_class_infinity:
      print(arg, "INF");
      break;
    case sim_fpu_class_number:
    case sim_fpu_class_denorm:
      print(arg, "1.");
      // Starts at bit 59 because the implicit one has been printed as the leading "1."; 1.5 comes
      // out as +1.1000,0000 and so on, ending in *2^+0.
      print_bits(f->fraction, NR_FRAC_GUARD - 1, digits, print, arg);
      print(arg, "*2^%+d", f->normal_exp);
      check(f->fraction >= IMPLICIT_1, "f->fraction >= IMPLICIT_1");
      check(f->fraction < IMPLICIT_2, "f->fraction < IMPLICIT_2");
      break;
  }
}

void sim_fpu_print_status(int status, sim_fpu_print_func *print, void *arg) {
  // The position in the table is the bit number in the status, so the order must follow the status
  // bits. Each format takes the separator as its argument.
  static constexpr const char *formats[] = {
      "%sSNaN", "%sQNaN", "%sISI", "%sIDI", "%sZDZ", "%sIMZ", "%sCVI", "%s/",
      "%sCMP",  "%sSQRT", "%sR",   "%sX",   "%sO",   "%sU",   "%sD",
  };
  static_assert(sizeof formats / sizeof formats[0] == 15);
  const char *prefix = "";
  int n = 0;
  // Stops once the bit exceeds the status, so a status of 0 prints nothing. With bits 10 and 11
  // set the output is R,X.
  for (long bit = 1; bit <= status && n < 15; bit <<= 1, n++) {
    if (status & bit) {
      print(arg, formats[n], prefix);
      prefix = ",";
    }
  }
}
