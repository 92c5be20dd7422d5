/* Archive member no input asks for: linking it would fail on the
   undefined symbol. */
extern int missing_symbol(void);
int unused_entry(void) { return missing_symbol(); }
