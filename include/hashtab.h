// Open-addressing hash table of element pointers with caller-supplied hash,
// equality and delete functions.
#ifndef HASHTAB_H
#define HASHTAB_H

#include <cstddef>

// Hash and equality work as a pair: two elements that eq_f calls equal must give the same
// hashval_t, or a lookup probes from the wrong slot and misses the element.
typedef unsigned int hashval_t;
typedef hashval_t (*htab_hash)(const void *);
typedef int (*htab_eq)(const void *, const void *);
typedef void (*htab_del)(void *);
typedef int (*htab_trav)(void **, void *);
typedef void *(*htab_alloc)(size_t, size_t);
typedef void (*htab_free)(void *);
typedef void *(*htab_alloc_with_arg)(void *, size_t, size_t);
typedef void (*htab_free_with_arg)(void *, void *);

// Both markers are pointer values held in the entries array itself, so neither null nor address 1
// can be an element. A removed element has to leave the deleted marker, because an empty slot ends
// a probe and would hide elements placed further along it.
#define HTAB_EMPTY_ENTRY ((void *)0)
#define HTAB_DELETED_ENTRY ((void *)1)

struct htab {
  htab_hash hash_f;
  htab_eq eq_f;
  htab_del del_f;
  void **entries;
  unsigned int size;
  unsigned int n_elements;
  unsigned int n_deleted;
  unsigned int searches;
  unsigned int collisions;
  htab_alloc alloc_f;
  htab_free free_f;
  // Passed as the first argument to alloc_with_arg_f and free_with_arg_f, while alloc_f and free_f
  // take none. Memory must go back through the pair it came from.
  void *alloc_arg;
  htab_alloc_with_arg alloc_with_arg_f;
  htab_free_with_arg free_with_arg_f;
};
typedef struct htab *htab_t;

enum insert_option { NO_INSERT = 0, INSERT = 1 };

htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f);
htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_arg, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f);
void htab_set_functions_ex(htab_t htab, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_arg, htab_alloc_with_arg alloc_f,
                           htab_free_with_arg free_f);
htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
void htab_delete(htab_t htab);
void htab_empty(htab_t htab);
void *htab_find(htab_t htab, const void *element);
void *htab_find_with_hash(htab_t htab, const void *element, hashval_t hash);
// Returns the address of a slot, not an element, so that the caller can store through it after an
// INSERT. The address points into entries and goes stale once the table is resized.
void **htab_find_slot(htab_t htab, const void *element, insert_option insert);
void **htab_find_slot_with_hash(htab_t htab, const void *element, hashval_t hash,
                                insert_option insert);
void htab_remove_elt(htab_t htab, void *element);
void htab_clear_slot(htab_t htab, void **slot);
// The callback gets the slot's address and info; a zero result ends the walk.
void htab_traverse(htab_t htab, htab_trav callback, void *info);
void htab_traverse_noresize(htab_t htab, htab_trav callback, void *info);
size_t htab_size(htab_t htab);
size_t htab_elements(htab_t htab);
double htab_collisions(htab_t htab);

hashval_t hash_pointer(const void *p);
int eq_pointer(const void *a, const void *b);
hashval_t htab_hash_string(const void *p);
hashval_t iterative_hash(const void *k, size_t length, hashval_t initval);

#endif
