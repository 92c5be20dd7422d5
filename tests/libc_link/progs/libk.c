/* A shared library of our own: functions and data under two versions, a
   function the version script keeps local, and a constructor. */
static int calls;
int k_counter = 10;

static void __attribute__((constructor)) k_start(void) { calls = 100; }

int k_add(int a, int b) {
  calls++;
  return a + b + k_counter;
}
int k_calls(void) { return calls; }
int k_hidden(void) { return 5; }
const char *k_name(void) { return "libk"; }
