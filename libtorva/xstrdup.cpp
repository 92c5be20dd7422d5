/*
 * Copies a string with its NUL into xmalloc storage that the caller owns.
 */
#include "libtorva.h"

#include <cstring>

char *xstrdup(const char *s) {
  size_t len = strlen(s) + 1;
  return static_cast<char *>(memcpy(xmalloc(len), s, len));
}
