// Allocation pool: small requests are carved from chunks of fixed size,
// large ones get a chunk of their own; everything is freed at once or back
// to a given block.
#include "objalloc.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Header at the start of every chunk. current_ptr is NULL for a chunk of
// small objects; for a chunk holding one large block it is the pool's
// current_ptr when the block was made, which is where allocation resumes
// when the pool is freed back to that block.
struct objalloc_chunk {
  objalloc_chunk *next;
  char *current_ptr;
};

constexpr size_t CHUNK_HEADER_SIZE =
    (sizeof(objalloc_chunk) + OBJALLOC_ALIGN - 1) & ~(OBJALLOC_ALIGN - 1);
// Usable bytes of a small chunk.
constexpr size_t CHUNK_USABLE = 4056;
constexpr size_t CHUNK_SIZE = CHUNK_HEADER_SIZE + CHUNK_USABLE;

char *chunk_data(objalloc_chunk *c) { return reinterpret_cast<char *>(c) + CHUNK_HEADER_SIZE; }
char *chunk_end(objalloc_chunk *c) { return reinterpret_cast<char *>(c) + CHUNK_SIZE; }

}  // namespace

objalloc *objalloc_create() {
  auto *ret = static_cast<objalloc *>(malloc(sizeof(objalloc)));
  if (ret == nullptr) return nullptr;
  auto *chunk = static_cast<objalloc_chunk *>(malloc(CHUNK_SIZE));
  if (chunk == nullptr) {
    free(ret);
    return nullptr;
  }
  chunk->next = nullptr;
  chunk->current_ptr = nullptr;
  ret->chunks = chunk;
  ret->current_ptr = chunk_data(chunk);
  ret->current_space = CHUNK_USABLE;
  return ret;
}

void *_objalloc_alloc(objalloc *o, unsigned long original_len) {
  unsigned long len = original_len == 0 ? 1 : original_len;
  len = (len + OBJALLOC_ALIGN - 1) & ~(OBJALLOC_ALIGN - 1);
  if (len < original_len) return nullptr;  // wrapped around

  if (len <= o->current_space) {
    o->current_ptr += len;
    o->current_space -= static_cast<unsigned int>(len);
    return o->current_ptr - len;
  }

  if (len >= OBJALLOC_BIG_REQUEST) {
    if (len > SIZE_MAX - CHUNK_HEADER_SIZE) return nullptr;
    auto *chunk = static_cast<objalloc_chunk *>(malloc(CHUNK_HEADER_SIZE + len));
    if (chunk == nullptr) return nullptr;
    chunk->next = static_cast<objalloc_chunk *>(o->chunks);
    chunk->current_ptr = o->current_ptr;
    o->chunks = chunk;
    return chunk_data(chunk);
  }

  auto *chunk = static_cast<objalloc_chunk *>(malloc(CHUNK_SIZE));
  if (chunk == nullptr) return nullptr;
  chunk->next = static_cast<objalloc_chunk *>(o->chunks);
  chunk->current_ptr = nullptr;
  o->chunks = chunk;
  o->current_ptr = chunk_data(chunk);
  o->current_space = CHUNK_USABLE;
  o->current_ptr += len;
  o->current_space -= static_cast<unsigned int>(len);
  return o->current_ptr - len;
}

void objalloc_free(objalloc *o) {
  auto *l = static_cast<objalloc_chunk *>(o->chunks);
  while (l != nullptr) {
    objalloc_chunk *next = l->next;
    free(l);
    l = next;
  }
  free(o);
}

void objalloc_free_block(objalloc *o, void *block) {
  char *b = static_cast<char *>(block);

  // Find the chunk holding the block; remember the oldest small chunk newer
  // than it (everything down to there was allocated after the block).
  objalloc_chunk *small = nullptr;
  objalloc_chunk *p = static_cast<objalloc_chunk *>(o->chunks);
  for (; p != nullptr; p = p->next) {
    if (p->current_ptr == nullptr) {
      if (b > reinterpret_cast<char *>(p) && b < chunk_end(p)) break;
      small = p;
    } else if (b == chunk_data(p)) {
      break;
    }
  }
  if (p == nullptr) abort();  // not a block of this pool

  if (p->current_ptr != nullptr) {
    // A large block: free it and everything newer; allocation resumes where
    // the small chunk stood when it was made.
    char *current_ptr = p->current_ptr;
    objalloc_chunk *q = static_cast<objalloc_chunk *>(o->chunks);
    while (q != p) {
      objalloc_chunk *next = q->next;
      free(q);
      q = next;
    }
    objalloc_chunk *rest = p->next;
    free(p);
    o->chunks = rest;
    objalloc_chunk *cur = rest;
    while (cur != nullptr && cur->current_ptr != nullptr) cur = cur->next;
    if (cur == nullptr) abort();  // the oldest chunk is always a small one
    o->current_ptr = current_ptr;
    o->current_space = static_cast<unsigned int>(chunk_end(cur) - current_ptr);
    return;
  }

  // A block inside a small chunk.
  objalloc_chunk *first = nullptr;
  objalloc_chunk *q = static_cast<objalloc_chunk *>(o->chunks);
  while (q != p) {
    objalloc_chunk *next = q->next;
    if (small != nullptr) {
      if (small == q) small = nullptr;
      free(q);
    } else if (q->current_ptr > b) {
      free(q);  // a large block made after the block
    } else if (first == nullptr) {
      first = q;  // a large block made before it: kept
    }
    q = next;
  }
  o->chunks = first != nullptr ? first : p;
  o->current_ptr = b;
  o->current_space = static_cast<unsigned int>(chunk_end(p) - b);
}
