/* Calls across files, a table of function pointers, data reached by
   absolute address and small data reached from gp. */
extern int counter;           /* small data of data.c */
extern short small_flag;      /* small data of data.c */
extern int far_table[8];      /* placed where its low address half is 0x8000 or more */
extern int add_up(int n);
extern int twice(int v);
static int local_small = 3;
int main_small = 9;

typedef int (*op_t)(int);
op_t ops[] = {twice, add_up, 0};

int run(void) {
  int sum = 0;
  for (op_t *p = ops; *p; ++p) sum += (*p)(far_table[sum & 7]);
  counter += sum + local_small + main_small;
  small_flag = (short)sum;
  return add_up(counter) + twice(far_table[3]);
}
