/* Random straight-line programs with forward branches, written as machine
   words into a buffer and run one after another; after each, a hash of the
   registers, HI, LO and the data area is printed. The same program built for
   Linux runs under qemu, so the two outputs must match line for line.

   The words cover the integer forms, the unaligned loads and stores, the
   multiply and divide forms with the HI/LO moves (spaced as the processor's
   access-distance rule wants), conditional traps whose conditions are false
   by construction, the branches and their likely forms (their slots and the
   words they skip), and the coprocessor-1 condition branches. Nothing traps
   or overflows: ADD, SUB and ADDI are left out, divisors are made positive
   and odd. */
#include "runtime.h"

#define BLOCKS 400
#define MAX_WORDS 400
#define DATA_BYTES 1024

/* The state a block runs on: registers loaded at its start and stored at its
   end, HI and LO, the caller's saved registers, then the data area that $a0
   points into. */
struct state {
  unsigned regs[32];
  unsigned hi, lo;
  unsigned saved[12];
  unsigned char data[DATA_BYTES];
};

static struct state st __attribute__((aligned(8)));
static unsigned code[MAX_WORDS + 64] __attribute__((aligned(4096)));
static unsigned n_words;

#ifdef __linux__
/* qemu runs only what is mapped executable. */
static void make_executable(void *p, unsigned n)
{
  register long v0 __asm__("$2") = 4125; /* mprotect */
  register long a0 __asm__("$4") = (long)p;
  register long a1 __asm__("$5") = (long)n;
  register long a2 __asm__("$6") = 7;
  register long a3 __asm__("$7");
  __asm__ volatile("syscall"
                   : "+r"(v0), "=r"(a3)
                   : "r"(a0), "r"(a1), "r"(a2)
                   : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15",
                     "$24", "$25", "hi", "lo", "memory");
}
#endif

static unsigned rng = 0x9e3779b9u;
static unsigned next(void)
{
  rng ^= rng << 13;
  rng ^= rng >> 17;
  rng ^= rng << 5;
  return rng;
}
static unsigned below(unsigned n) { return next() % n; }

/* Registers the random words may write: not $zero, $a0 (the state), $k0,
   $k1, $gp, $sp, $fp or $ra. */
static const unsigned char dests[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                      14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
static unsigned dest(void) { return dests[below(sizeof dests)]; }
static unsigned src(void) { return below(4) ? dest() : 0; }

static void emit(unsigned w) { code[n_words++] = w; }
static unsigned r_form(unsigned rs, unsigned rt, unsigned rd, unsigned sa, unsigned fn)
{
  return rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
}
static unsigned i_form(unsigned op, unsigned rs, unsigned rt, unsigned imm)
{
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xffff);
}

enum { SPECIAL = 0, REGIMM = 1, COP1 = 0x11 };

/* One integer word with no effect on HI, LO or control. */
static void alu(void)
{
  static const unsigned char reg3[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2a, 0x2b,
                                       0x04, 0x06, 0x07, 0x0a, 0x0b};
  static const unsigned char shifts[] = {0x00, 0x02, 0x03};
  static const unsigned char imms[] = {0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  switch (below(3)) {
  case 0: emit(r_form(src(), src(), dest(), 0, reg3[below(sizeof reg3)])); break;
  case 1: emit(r_form(0, src(), dest(), below(32), shifts[below(sizeof shifts)])); break;
  default: {
    unsigned op = imms[below(sizeof imms)];
    emit(i_form(op, op == 0x0f ? 0 : src(), dest(), next()));
  }
  }
}

/* A load or store on the data area: aligned units, or the unaligned forms at
   any byte. */
static void memory(void)
{
  static const unsigned char aligned_ops[] = {0x20, 0x24, 0x21, 0x25, 0x23, 0x28, 0x29, 0x2b};
  static const unsigned char units[] = {1, 1, 2, 2, 4, 1, 2, 4};
  static const unsigned char partial_ops[] = {0x22, 0x26, 0x2a, 0x2e};
  unsigned base = (unsigned)&((struct state *)0)->data;
  if (below(2)) {
    unsigned k = below(sizeof aligned_ops);
    unsigned off = below(DATA_BYTES) & ~(units[k] - 1u);
    emit(i_form(aligned_ops[k], 4, aligned_ops[k] >= 0x28 ? src() : dest(), base + off));
  } else {
    unsigned op = partial_ops[below(sizeof partial_ops)];
    emit(i_form(op, 4, op >= 0x2a ? src() : dest(), base + below(DATA_BYTES - 4)));
  }
}

/* A multiply or divide (the divisor made positive and odd first), or both
   moves to HI and LO; then a read of HI or LO or both, and two other words
   before any further HI/LO form. */
static void hilo(void)
{
  if (below(4)) {
    static const unsigned char ops[] = {0x18, 0x19, 0x1a, 0x1b};
    unsigned fn = ops[below(4)], rt = src();
    if (fn >= 0x1a) {
      unsigned t = dest();
      emit(r_form(0, rt, t, 1, 0x02)); /* srl t, rt, 1 */
      emit(i_form(0x0d, t, t, 1));     /* ori t, t, 1 */
      rt = t;
    }
    emit(r_form(src(), rt, 0, 0, fn));
  } else {
    emit(r_form(src(), 0, 0, 0, 0x11)); /* mthi */
    emit(r_form(src(), 0, 0, 0, 0x13)); /* mtlo */
  }
  for (unsigned k = below(3); k > 0; k--)
    alu();
  unsigned which = below(3);
  if (which != 1) emit(r_form(0, 0, dest(), 0, 0x10)); /* mfhi */
  if (which != 0) emit(r_form(0, 0, dest(), 0, 0x12)); /* mflo */
  alu();
  alu();
}

/* A conditional trap whose condition is false: compared with a register
   made different, or against itself where that never holds. */
static void trap(void)
{
  unsigned rs = src(), t = dest(), imm = next() & 0xffff;
  while (t == rs)
    t = dest();
  switch (below(8)) {
  case 0: /* teq rs, t with t = rs ^ c, c != 0 */
    emit(i_form(0x0e, rs, t, imm | 1));
    emit(r_form(rs, t, 0, below(1024) >> 4, 0x34));
    break;
  case 1: emit(r_form(rs, rs, 0, 0, 0x36)); break;              /* tne */
  case 2: emit(r_form(rs, rs, 0, 0, below(2) ? 0x32 : 0x33)); break; /* tlt, tltu */
  case 3: /* tge, tgeu t, rs with t = rs - 1 >= 0 ... made t < rs: t = 0, rs = 1 */
    emit(i_form(0x09, 0, t, 1));                   /* addiu t, $zero, 1 */
    emit(r_form(0, t, 0, 0, below(2) ? 0x30 : 0x31)); /* tge(u) $zero, t */
    break;
  case 4: /* tnei t, imm with t = imm */
    emit(i_form(0x09, 0, t, imm));
    emit(i_form(REGIMM, t, 0x0e, imm));
    break;
  case 5: /* teqi t, imm with t = imm + 1 */
    emit(i_form(0x09, 0, t, imm));
    emit(i_form(REGIMM, t, 0x0c, (imm + 1) & 0xffff));
    break;
  case 6: /* tlti, tltiu t, imm with t = imm */
    emit(i_form(0x09, 0, t, imm));
    emit(i_form(REGIMM, t, below(2) ? 0x0a : 0x0b, imm));
    break;
  default: /* tgei, tgeiu t, imm + 1 with t = imm, imm < 0x7fff */
    imm &= 0x3fff;
    emit(i_form(0x09, 0, t, imm));
    emit(i_form(REGIMM, t, below(2) ? 0x08 : 0x09, imm + 1));
    break;
  }
}

/* A forward branch over k integer words after its slot; the likely forms
   too, the linking REGIMM forms, and the coprocessor-1 condition branches on
   a comparison of two small integers. */
static void branch(void)
{
  unsigned skip = below(4);
  unsigned w;
  switch (below(4)) {
  case 0: { /* beq, bne, blez, bgtz and their likely forms */
    static const unsigned char ops[] = {0x04, 0x05, 0x06, 0x07, 0x14, 0x15, 0x16, 0x17};
    unsigned op = ops[below(8)];
    unsigned rt = (op & 3) >= 2 ? 0 : src();
    w = i_form(op, src(), rt, skip + 1);
    break;
  }
  case 1: case 2: { /* the REGIMM branches, likely and linking */
    static const unsigned char rts[] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13};
    w = i_form(REGIMM, src(), rts[below(8)], skip + 1);
    break;
  }
  default: { /* c.eq.s of two small integers, then bc1f, bc1t, bc1fl, bc1tl */
    unsigned a = dest(), b = dest();
    emit(i_form(0x0c, src(), a, 3));              /* andi a, rs, 3 */
    emit(i_form(0x0c, src(), b, 3));              /* andi b, rt, 3 */
    emit(COP1 << 26 | 4 << 21 | a << 16 | 0 << 11); /* mtc1 a, $f0 */
    emit(COP1 << 26 | 4 << 21 | b << 16 | 2 << 11); /* mtc1 b, $f2 */
    emit(0);                                        /* nop */
    emit(COP1 << 26 | 0x14 << 21 | 0 << 11 | 0 << 6 | 0x20); /* cvt.s.w $f0, $f0 */
    emit(COP1 << 26 | 0x14 << 21 | 2 << 11 | 2 << 6 | 0x20); /* cvt.s.w $f2, $f2 */
    emit(COP1 << 26 | 0x10 << 21 | 2 << 16 | 0 << 11 | 0x32); /* c.eq.s $f0, $f2 */
    emit(0);                                                  /* nop */
    w = COP1 << 26 | 8 << 21 | below(4) << 16 | (skip + 1);
    break;
  }
  }
  emit(w);
  alu(); /* the slot */
  for (unsigned k = 0; k < skip; k++)
    alu();
}

/* A block: save the caller's registers, load the state's, run the random
   words, store the registers back and return. */
static void make_block(void)
{
  static const unsigned char kept[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 30, 31};
  unsigned saved = (unsigned)&((struct state *)0)->saved;
  n_words = 0;
  for (unsigned k = 0; k < sizeof kept; k++)
    emit(i_form(0x2b, 4, kept[k], saved + 4 * k));
  for (unsigned k = 0; k < sizeof dests; k++)
    emit(i_form(0x23, 4, dests[k], 4 * dests[k]));
  emit(i_form(0x23, 4, 1, 4 * 32));
  emit(r_form(1, 0, 0, 0, 0x11)); /* mthi */
  emit(i_form(0x23, 4, 1, 4 * 33));
  emit(r_form(1, 0, 0, 0, 0x13)); /* mtlo */
  emit(i_form(0x23, 4, 1, 4 * 1));
  while (n_words < MAX_WORDS - 40) {
    unsigned k = below(16);
    if (k < 6) alu();
    else if (k < 10) memory();
    else if (k < 12) hilo();
    else if (k < 13) trap();
    else branch();
  }
  for (unsigned k = 0; k < sizeof dests; k++)
    emit(i_form(0x2b, 4, dests[k], 4 * dests[k]));
  emit(r_form(0, 0, 1, 0, 0x10)); /* mfhi */
  emit(i_form(0x2b, 4, 1, 4 * 32));
  emit(r_form(0, 0, 1, 0, 0x12)); /* mflo */
  emit(i_form(0x2b, 4, 1, 4 * 33));
  for (unsigned k = 0; k < sizeof kept; k++)
    emit(i_form(0x23, 4, kept[k], saved + 4 * k));
  emit(r_form(31, 0, 0, 0, 0x08)); /* jr $ra */
  emit(0);
}

static unsigned hash_state(void)
{
  unsigned h = 2166136261u;
  const unsigned char *p = (const unsigned char *)&st;
  for (unsigned i = 0; i < sizeof st; i++) {
    if (i < 4 * 34 || i >= 4 * 46) /* not the caller's registers */
      h = (h ^ p[i]) * 16777619u;
  }
  return h;
}

int main(void)
{
#ifdef __linux__
  make_executable(code, sizeof code);
#endif
  for (unsigned i = 0; i < 32; i++)
    st.regs[i] = next();
  for (unsigned i = 0; i < DATA_BYTES; i++)
    st.data[i] = (unsigned char)next();
  for (unsigned b = 0; b < BLOCKS; b++) {
    make_block();
    ((void (*)(struct state *))code)(&st);
    printf("%u %x\n", b, hash_state());
  }
  return 0;
}
