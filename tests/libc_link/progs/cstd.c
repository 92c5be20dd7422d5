/* The C library's common calls: formatted output with doubles, strtod,
   qsort, malloc, snprintf, setjmp/longjmp, atexit, and a constructor and a
   destructor (in .init_array or, built with -fno-use-init-array, .ctors). */
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

static void __attribute__((constructor)) early(void) { printf("constructor\n"); }
static void __attribute__((destructor)) late(void) { printf("destructor\n"); }
static void bye(void) { printf("atexit\n"); }

static int by_value(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static jmp_buf env;
static void __attribute__((noinline)) jump(int v) { longjmp(env, v); }

int main(int argc, char **argv) {
  (void)argv;
  atexit(bye);
  static const char *const texts[] = {"3.25", "-1e3", "2.5e-3", "42", "0.1"};
  double *v = malloc(5 * sizeof *v);
  if (v == NULL) return 100;
  for (int i = 0; i < 5; i++) v[i] = strtod(texts[i], NULL);
  qsort(v, 5, sizeof *v, by_value);
  char buf[128];
  int len = 0;
  for (int i = 0; i < 5; i++) len += snprintf(buf + len, sizeof buf - len, "%g ", v[i]);
  printf("sorted: %s(%d chars)\n", buf, len);
  printf("%.3f %e %08.2f\n", v[0] * v[4], v[2] / 3, v[1]);
  free(v);
  int r = setjmp(env);
  if (r == 0) jump(7);
  printf("longjmp %d\n", r);
  printf("end\n");
  return r + argc;
}
