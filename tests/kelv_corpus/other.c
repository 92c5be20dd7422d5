/* The second unit of the linked programs and the shared object. */
int elsewhere(int v) { return v * 5; }
int cpp_entry(int);
int use_all(int);
void _start(void) {
  volatile int r = use_all(3) + cpp_entry(2);
  (void)r;
  for (;;) {}
}
