/* Archive member with strings: "member" is also a suffix of a string in
   main.c, and the strong lib_scale overrides main's weak one. */
const char *lib_greeting(void) { return "hello from the archive member"; }
const char *lib_suffix(void) { return "member"; }
int lib_scale(int x) { return x * 6; }
