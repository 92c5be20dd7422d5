/* A shared library: functions and data it exports, a function it only
   calls (a lazy-binding stub), one whose address it takes (no stub), and
   a table of pointers that the loader relocates. */
extern int ext_call(int);
extern int ext_addr(int);
extern int ext_data;

int counter = 3;
int other = 4;
static int local_value = 5;

int (*const fn_table[])(int) = {ext_addr};
int *data_table[] = {&ext_data, &other, &local_value, &counter};

int lib_add(int a, int b) { return a + b + counter; }
int lib_call(int a) { return ext_call(a) + *data_table[1]; }
const char *lib_name(void) { return "shlib"; }
