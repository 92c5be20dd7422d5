/* The strings of merged_ref.s, merged into this file's copies. */
const char *first(void) { return "first"; }
const char *second(void) { return "second"; }
void __start(void) {}
