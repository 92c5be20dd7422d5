// Allocation that ends the process with a message when memory runs out.
#include "libtorva.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern char **environ;

namespace {
const char *name = "";
char *first_break = nullptr;
}

// Keeps the pointer, not a copy, so the string must stay valid for as long as an allocation can
// fail. The first call also records the program break; later calls leave that alone.
void xmalloc_set_program_name(const char *s) {
  name = s;
  if (first_break == nullptr) first_break = static_cast<char *>(sbrk(0));
}

void xmalloc_reset_for_tests() {
  name = "";
  first_break = nullptr;
}

void xmalloc_failed(size_t size) {
  // The total is the distance the program break has moved, so blocks that malloc maps separately
  // are not in it.
  char *brk_now = static_cast<char *>(sbrk(0));
  char *base = first_break != nullptr ? first_break : reinterpret_cast<char *>(&environ);
  size_t allocated = static_cast<size_t>(brk_now - base);
  fprintf(stderr, "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n", name,
          *name ? ": " : "", static_cast<unsigned long>(size),
          static_cast<unsigned long>(allocated));
  xexit(1);
}

void *xmalloc(size_t size) {
  // malloc(0) may return null, which the test below would take for exhausted memory.
  if (size == 0) size = 1;
  void *p = malloc(size);
  if (p == nullptr) xmalloc_failed(size);
  return p;
}

void *xcalloc(size_t nelem, size_t elsize) {
  if (nelem == 0 || elsize == 0) nelem = elsize = 1;
  void *p = calloc(nelem, elsize);
  if (p == nullptr) xmalloc_failed(nelem * elsize);
  return p;
}

void *xrealloc(void *oldmem, size_t size) {
  // realloc with size 0 may free the block and return null.
  if (size == 0) size = 1;
  void *p = oldmem == nullptr ? malloc(size) : realloc(oldmem, size);
  if (p == nullptr) xmalloc_failed(size);
  return p;
}
