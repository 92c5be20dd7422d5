// Utility library: argument vectors, allocation that ends the process on
// exhaustion, the exit hook, string duplication, error texts, base names and
// the hexadecimal digit table.
#ifndef LIBTORVA_H
#define LIBTORVA_H

#include <array>
#include <cstddef>

// Argument vectors: NULL-terminated heap arrays of heap strings.
char **buildargv(const char *input);
char **dupargv(char **argv);
void freeargv(char **vector);

// Checked allocation: never returns NULL; prints the out-of-memory message
// and exits with status 1 instead.
void *xmalloc(size_t size);
void *xcalloc(size_t nelem, size_t elsize);
void *xrealloc(void *oldmem, size_t size);
char *xstrdup(const char *s);
void xmalloc_set_program_name(const char *s);
[[noreturn]] void xmalloc_failed(size_t size);

// Exit hook run by xexit before the process ends.
extern void (*_xexit_cleanup)(void);
[[noreturn]] void xexit(int code);

const char *xstrerror(int errnum);
const char *lbasename(const char *name);

// Hexadecimal digit values: 0-15 for digits, 99 (HEX_BAD_VALUE) otherwise.
inline constexpr unsigned int _hex_bad = 99;
extern const std::array<unsigned char, 256> _hex_value;
void hex_init();
inline bool hex_p(int c) { return _hex_value[(unsigned char)c] != _hex_bad; }
inline unsigned int hex_value(int c) { return _hex_value[(unsigned char)c]; }

// Resets the process-wide state of the checked allocator; used only by tests.
void xmalloc_reset_for_tests();

#endif
