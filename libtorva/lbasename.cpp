/*
 * Finds the part of a path after its last slash, returned as a pointer into the argument.
 */
#include "libtorva.h"

const char *lbasename(const char *name) {
  const char *base = name;
  for (; *name != '\0'; ++name)
    if (*name == '/') base = name + 1;
  return base;
}
