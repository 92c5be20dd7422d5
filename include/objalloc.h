// Allocation pool: bump allocation inside large chunks, released all at
// once or back to a marked block.
#ifndef OBJALLOC_H
#define OBJALLOC_H

#include <cstddef>

struct objalloc {
  char *current_ptr;             // next free byte of the current small chunk
  unsigned int current_space;    // bytes left there
  void *chunks;                  // newest chunk; chunks are linked newest first
};

// Every request is rounded up to this, the alignment of the host's double.
inline constexpr size_t OBJALLOC_ALIGN = 8;
// Requests of this size or more get a chunk of their own.
inline constexpr size_t OBJALLOC_BIG_REQUEST = 512;

objalloc *objalloc_create();
void *_objalloc_alloc(objalloc *o, unsigned long len);
void objalloc_free(objalloc *o);
void objalloc_free_block(objalloc *o, void *block);

// The inline fast path: a rounding, a comparison and a pointer bump.
inline void *objalloc_alloc(objalloc *o, unsigned long len) {
  unsigned long n = len == 0 ? OBJALLOC_ALIGN : (len + OBJALLOC_ALIGN - 1) & ~(OBJALLOC_ALIGN - 1);
  if (n != 0 && n <= o->current_space) {
    o->current_ptr += n;
    o->current_space -= static_cast<unsigned int>(n);
    return o->current_ptr - n;
  }
  return _objalloc_alloc(o, len);
}

#endif
