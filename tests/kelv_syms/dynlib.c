/* A shared object with version definitions (see dynlib.map). */
int counter = 3;
extern int ext_value;
int get(void) { return counter + ext_value; }
int *where(void) { return &counter; }
