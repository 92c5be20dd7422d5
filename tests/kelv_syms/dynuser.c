/* A shared object that needs versions of dynlib and has a dynamic relocation. */
extern int counter;
int get(void);
int *p = &counter;
int use(void) { return get() + *p; }
