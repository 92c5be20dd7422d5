# Writes a program with more GOT entries than one GOT can reach: N files
# of M initialised globals each, which a function of the file reads and
# writes through the GOT; every file also reads a global of the next file
# and calls a function seven files on, so that GOTs share symbols and
# calls cross from one GOT's code to another's; each file also reads a
# static table (through a GOT16 page slot). gmain.c calls every file and
# prints what it got.
# Usage: awk -v N=36 -v M=1000 -v DIR=dir -f multigot.awk
BEGIN {
  for (k = 0; k < N; k++) {
    f = sprintf("%s/g%d.c", DIR, k)
    nk = (k + 1) % N; ck = (k + 7) % N
    printf "extern unsigned v%d_0;\nunsigned h%d(unsigned);\n", nk, ck > f
    for (i = 0; i < M; i++) printf "unsigned v%d_%d = %d;\n", k, i, (k * 7919 + i * 31) % 100003 > f
    printf "static unsigned s%d[3] = {%d, %d, %d};\n", k, k, 2 * k, 3 * k > f
    printf "unsigned h%d(unsigned x) { return (x << 3) + x + s%d[x %% 3]; }\n", k, k > f
    printf "unsigned f%d(unsigned x) {\n  unsigned t = x + v%d_0 + h%d(x);\n", k, nk, ck > f
    for (i = 0; i < M; i++) printf "  t += v%d_%d;\n", k, i > f
    printf "  v%d_%d += t;\n  return t;\n}\n", k, M - 1 > f
    close(f)
  }
  f = DIR "/gmain.c"
  printf "#include \"runtime.h\"\n" > f
  for (k = 0; k < N; k++) printf "unsigned f%d(unsigned);\nextern unsigned v%d_%d;\n", k, k, M - 1 > f
  printf "int main(void) {\n  unsigned all = 0;\n" > f
  for (k = 0; k < N; k++)
    printf "  { unsigned r = f%d(%d); all += r; printf(\"f%d %%u %%u\\n\", r, v%d_%d); }\n", k, k, k, k, M - 1 > f
  printf "  printf(\"all %%u\\n\", all);\n  return all %% 7;\n}\n" > f
  close(f)
}
