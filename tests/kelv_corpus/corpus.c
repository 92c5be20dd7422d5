/* A small C unit for reading tests: functions and data in separate
   sections, small and large data, a common symbol, weak and static
   symbols, a string constant. */
int counter = 3;
int zeroed;
int common_thing[4] __attribute__((common));
static int hidden_state = 7;
const char greeting[] = "hello, reader";
__attribute__((weak)) int weak_value = 1;
extern int elsewhere(int);
/* Data words holding addresses: data relocations, and dynamic ones in the
   shared objects. */
int *counter_at = &counter;
int (*elsewhere_at)(int) = elsewhere;

static int helper(int x) { return x * hidden_state + counter; }

__attribute__((noinline)) int compute(int a, int b) {
  int r = 0;
  for (int i = 0; i < a; i++)
    r += helper(i) ^ b;
  return r;
}

__attribute__((weak)) int hook(int v) { return v + 1; }

int use_all(int n) {
  zeroed += compute(n, greeting[n & 7]);
  common_thing[n & 3] = hook(zeroed);
  return elsewhere(weak_value) + zeroed;
}
