/* Data on both sides of a 64 KB page boundary: the padding puts far_table
   where the low half of its address has bit 15 set. */
char padding[0x9000] = {1};
int far_table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int counter = 5;
short small_flag = 1;
static int calls;

int twice(int v) {
  ++calls;
  return v * 2;
}

int add_up(int n) {
  int s = 0;
  for (int i = 0; i < n && i < 8; ++i) s += far_table[i] + calls;
  return s;
}
