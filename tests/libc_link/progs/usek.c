/* A program of libk: its functions, and its data written from here. */
#include <stdio.h>

int k_add(int, int);
int k_calls(void);
const char *k_name(void);
extern int k_counter;

int main(void) {
  k_counter = 1;
  int r = k_add(2, 3);
  printf("%s %d %d\n", k_name(), r, k_calls());
  printf("end\n");
  return r;
}
