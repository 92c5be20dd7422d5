/* A program of the library: it calls into it and reads its data. */
extern int lib_add(int, int);
extern int lib_call(int);
extern int counter;
int ext_data = 7;
int ext_call(int a) { return a + 1; }
int ext_addr(int a) { return a - 1; }
int __start(void) { return lib_add(1, 2) + lib_call(counter); }
