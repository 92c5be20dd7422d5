// Merging of mergeable string and constant sections in a link: equal
// entities are kept once, and a string that ends a longer kept string
// points into it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/key-mix.h"
#include "core/libkelv.h"
#include "core/tail-merge.h"
#include "hashtab.h"
#include "link/sections-link.h"

namespace {

struct sec_merge_sec_info;

struct sec_merge_hash_entry {
  kelv_hash_entry root;     // root.string: the entity in its section's contents
  unsigned int key;         // the entity's index hash (see entity_hash)
  unsigned int len;         // bytes with the terminator; 0: replaced by a better-aligned copy
  unsigned int alignment;   // 0: not stored itself
  union {
    kelv_size_type index;   // offset in its section's merged output
    unsigned int entsize;   // during string merging
    sec_merge_hash_entry *suffix;
  } u;
  sec_merge_sec_info *secinfo;
  sec_merge_hash_entry *next;
};

// The entries' pool is `table`; lookups go through `heads`, chains of
// their own through root.next that double in number as the entries grow,
// so that a chain stays short however many entities the sections hold.
struct sec_merge_hash {
  kelv_hash_table table;
  sec_merge_hash_entry **heads;
  unsigned int head_mask;   // heads less one (a power of two less one)
  unsigned int count;       // entries in the chains
  kelv_size_type size;
  sec_merge_hash_entry *first;
  sec_merge_hash_entry *last;
  unsigned int entsize;
  bool strings;
};

struct sec_merge_sec_info {
  sec_merge_sec_info *next;
  asection *sec;
  void **psecinfo;
  sec_merge_hash *htab;
  sec_merge_hash_entry *first;
  kelv_byte contents[1];    // the section's raw contents follow
};

struct sec_merge_info {
  sec_merge_info *next;
  sec_merge_sec_info *chain;
  sec_merge_hash *htab;
};

inline void hash_byte(unsigned int &hash, unsigned int c) {
  hash += c + (c << 17);
  hash ^= hash >> 2;
}

kelv_hash_entry *sec_merge_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                        const char *string) {
  auto *ret = reinterpret_cast<sec_merge_hash_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<sec_merge_hash_entry *>(kelv_hash_allocate(table, sizeof *ret));
  if (ret == nullptr) return nullptr;
  ret = reinterpret_cast<sec_merge_hash_entry *>(
      kelv_hash_newfunc(reinterpret_cast<kelv_hash_entry *>(ret), table, string));
  if (ret != nullptr) {
    ret->u.suffix = nullptr;
    ret->alignment = 0;
    ret->secinfo = nullptr;
    ret->next = nullptr;
  }
  return reinterpret_cast<kelv_hash_entry *>(ret);
}

// The hash and length of the entity at s, which must end before end, and
// `key`, the hash that picks its chain: the first spreads names that differ
// in a few digits onto few values, the second spreads them all. False when
// a string has no terminator (or a constant no room) before end.
struct entity_hashes {
  unsigned int hash;
  unsigned int key;
  unsigned int len;
};

bool entity_hash(const sec_merge_hash *table, const kelv_byte *s, const kelv_byte *end,
                 entity_hashes *out) {
  unsigned int hash = 0;
  unsigned int len = 0;
  key_mix key;
  const unsigned int w = table->entsize;
  if (table->strings) {
    if (w == 1) {
      for (;; s++) {
        if (s >= end) return false;
        if (*s == 0) break;
        hash_byte(hash, *s);
        key.add(*s);
        ++len;
      }
      hash += len + (len << 17);
    } else {
      for (;;) {
        if (static_cast<kelv_size_type>(end - s) < w) return false;
        unsigned int i = 0;
        while (i < w && s[i] == 0) i++;
        if (i == w) break;
        for (i = 0; i < w; i++) {
          key.add(*s);
          hash_byte(hash, *s++);
        }
        ++len;
      }
      hash += len + (len << 17);
      len *= w;
    }
    hash ^= hash >> 2;
    len += w;
  } else {
    if (static_cast<kelv_size_type>(end - s) < w) return false;
    for (unsigned int i = 0; i < w; i++) {
      key.add(*s);
      hash_byte(hash, *s++);
    }
    len = w;
  }
  *out = {hash, key.done(), len};
  return true;
}

// Puts E at the front of the chain at HEAD (which may be empty).
void push_front(sec_merge_hash_entry **head, sec_merge_hash_entry *e) {
  e->root.next = *head != nullptr ? &(*head)->root : nullptr;
  *head = e;
}

// Twice the chains, the entries spread over them anew; false: no memory
// (the chains are as they were).
bool grow_heads(sec_merge_hash *table) {
  const unsigned int old_count = table->head_mask + 1;
  if (old_count > UINT32_MAX / 4) return false;
  const unsigned int count = old_count * 2;
  auto **heads = static_cast<sec_merge_hash_entry **>(std::calloc(count, sizeof(sec_merge_hash_entry *)));
  if (heads == nullptr) return false;
  for (unsigned int i = 0; i < old_count; ++i) {
    for (sec_merge_hash_entry *e = table->heads[i], *next; e != nullptr; e = next) {
      next = reinterpret_cast<sec_merge_hash_entry *>(e->root.next);
      push_front(&heads[e->key & (count - 1)], e);
    }
  }
  std::free(table->heads);
  table->heads = heads;
  table->head_mask = count - 1;
  return true;
}

void free_merge_hash(sec_merge_hash *table) {
  kelv_hash_table_free(&table->table);
  std::free(table->heads);
  std::free(table);
}

enum class lookup_status { found, absent, unterminated, no_memory };

lookup_status sec_merge_hash_lookup(sec_merge_hash *table, const kelv_byte *string,
                                    const kelv_byte *end, unsigned int alignment, bool create,
                                    sec_merge_hash_entry **out) {
  entity_hashes h;
  *out = nullptr;
  if (!entity_hash(table, string, end, &h)) return lookup_status::unterminated;
  for (sec_merge_hash_entry *e = table->heads[h.key & table->head_mask]; e != nullptr;
       e = reinterpret_cast<sec_merge_hash_entry *>(e->root.next)) {
    if (e->key != h.key || e->root.hash != h.hash || e->len != h.len ||
        std::memcmp(e->root.string, string, h.len) != 0)
      continue;
    if (e->alignment >= alignment) {
      *out = e;
      return lookup_status::found;
    }
    // Too little alignment: this copy is dropped in favour of a new one.
    e->len = 0;
    e->alignment = 0;
    break;
  }
  if (!create) return lookup_status::absent;
  if (table->count >= table->head_mask + 1 && !grow_heads(table)) {
    kelv_set_error(kelv_error_no_memory);
    return lookup_status::no_memory;
  }
  const char *key = reinterpret_cast<const char *>(string);
  auto *e = reinterpret_cast<sec_merge_hash_entry *>(
      table->table.newfunc(nullptr, &table->table, key));
  if (e == nullptr) return lookup_status::no_memory;
  e->root.string = key;
  e->root.hash = h.hash;
  e->key = h.key;
  e->len = h.len;
  e->alignment = alignment;
  push_front(&table->heads[h.key & table->head_mask], e);
  table->count++;
  *out = e;
  return lookup_status::found;
}

sec_merge_hash *sec_merge_init(unsigned int entsize, bool strings) {
  constexpr unsigned int first_heads = 64;
  auto *table = static_cast<sec_merge_hash *>(kelv_zmalloc(sizeof(sec_merge_hash)));
  if (table == nullptr) return nullptr;
  if (!kelv_hash_table_init(&table->table, sec_merge_hash_newfunc)) {
    std::free(table);
    return nullptr;
  }
  table->heads = static_cast<sec_merge_hash_entry **>(std::calloc(first_heads, sizeof *table->heads));
  if (table->heads == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    free_merge_hash(table);
    return nullptr;
  }
  table->head_mask = first_heads - 1;
  table->entsize = entsize;
  table->strings = strings;
  return table;
}

sec_merge_hash_entry *sec_merge_add(sec_merge_hash *tab, const kelv_byte *str,
                                    const kelv_byte *end, unsigned int alignment,
                                    sec_merge_sec_info *secinfo) {
  sec_merge_hash_entry *entry;
  if (sec_merge_hash_lookup(tab, str, end, alignment, true, &entry) != lookup_status::found)
    return nullptr;
  if (entry->secinfo == nullptr) {
    tab->size++;
    entry->secinfo = secinfo;
    if (tab->first == nullptr)
      tab->first = entry;
    else
      tab->last->next = entry;
    tab->last = entry;
  }
  return entry;
}

bool sec_merge_emit(kelv *abfd, sec_merge_hash_entry *entry) {
  sec_merge_sec_info *secinfo = entry->secinfo;
  kelv_size_type off = 0;
  static const kelv_byte zeros[64] = {};
  for (; entry != nullptr && entry->secinfo == secinfo; entry = entry->next) {
    if (entry->alignment != 0) {
      kelv_size_type pad = (0 - off) & (entry->alignment - 1);
      off += pad;
      while (pad != 0) {
        kelv_size_type n = pad < sizeof zeros ? pad : sizeof zeros;
        if (kelv_bwrite(zeros, n, abfd) != n) return false;
        pad -= n;
      }
    }
    if (kelv_bwrite(entry->root.string, entry->len, abfd) != entry->len) return false;
    off += entry->len;
  }
  return true;
}

// The largest power of two dividing the offset, capped at the section's
// alignment (which offset 0 also gets).
unsigned int element_alignment(kelv_size_type offset, kelv_size_type mask) {
  kelv_size_type a = offset & (0 - offset);
  if (a == 0 || a > mask) a = mask + 1;
  return static_cast<unsigned int>(a);
}

bool record_section(sec_merge_info *sinfo, sec_merge_sec_info *secinfo) {
  asection *sec = secinfo->sec;
  const kelv_size_type mask = (kelv_size_type{1} << sec->alignment_power) - 1;
  const kelv_byte *start = secinfo->contents;
  const kelv_byte *end = start + sec->_raw_size;
  const unsigned int w = sec->entsize;
  bool nul = false;

  if ((sec->flags & KELV_SEC_STRINGS) != 0) {
    static const kelv_byte empty[1] = {0};
    for (const kelv_byte *p = start; p < end;) {
      unsigned int align = element_alignment(static_cast<kelv_size_type>(p - start), mask);
      sec_merge_hash_entry *entry = sec_merge_add(sinfo->htab, p, end, align, secinfo);
      if (entry == nullptr) return false;
      p += entry->len;
      // Padding: zero characters up to the next string.
      while (static_cast<kelv_size_type>(end - p) >= w) {
        bool zero = true;
        for (unsigned int i = 0; i < w; i++) zero &= p[i] == 0;
        if (!zero) break;
        if (!nul && ((static_cast<kelv_size_type>(p - start)) & mask) == 0) {
          nul = true;
          const kelv_byte *key = w == 1 ? empty : p;
          if (sec_merge_add(sinfo->htab, key, key + w, static_cast<unsigned>(mask + 1),
                            secinfo) == nullptr)
            return false;
        }
        p += w;
      }
      if (p < end && static_cast<kelv_size_type>(end - p) < w) return false;
    }
  } else {
    for (const kelv_byte *p = start; p < end; p += w)
      if (sec_merge_add(sinfo->htab, p, end, 1, secinfo) == nullptr) return false;
  }
  return true;
}

// Bytes of the entity before its terminator, counted back from its end.
inline const kelv_byte *entity_bytes(const sec_merge_hash_entry *e) {
  return reinterpret_cast<const kelv_byte *>(e->root.string);
}

bool suffix_fits(const sec_merge_hash_entry *a, const sec_merge_hash_entry *b) {
  return a->len > b->len && a->alignment >= b->alignment &&
         (a->len - b->len) % b->alignment == 0;
}

int last4_eq(const void *a, const void *b) {
  auto *A = static_cast<const sec_merge_hash_entry *>(a);
  auto *B = static_cast<const sec_merge_hash_entry *>(b);
  unsigned int w = A->u.entsize;
  if (std::memcmp(entity_bytes(A) + A->len - 5 * w, entity_bytes(B) + B->len - 5 * w, 4 * w) != 0)
    return 0;
  if (!suffix_fits(A, B)) return 0;
  return std::memcmp(entity_bytes(A) + (A->len - B->len), entity_bytes(B), B->len - 5 * w) == 0;
}

int last_eq(const void *a, const void *b) {
  auto *A = static_cast<const sec_merge_hash_entry *>(a);
  auto *B = static_cast<const sec_merge_hash_entry *>(b);
  unsigned int w = A->u.entsize;
  if (B->len >= 5 * w) return 0;  // longer strings are only there to be found
  if (std::memcmp(entity_bytes(A) + A->len - 2 * w, entity_bytes(B) + B->len - 2 * w, w) != 0)
    return 0;
  if (!suffix_fits(A, B)) return 0;
  return std::memcmp(entity_bytes(A) + (A->len - B->len), entity_bytes(B), B->len - 2 * w) == 0;
}

// Sorts the entities longer first, equal lengths by their bytes. Each
// carries its first eight bytes as a number (the first in the high byte),
// so that most comparisons touch no entity.
void sort_longer_first(std::vector<sec_merge_hash_entry *> &array) {
  struct item {
    unsigned int len;
    uint64_t key;
    sec_merge_hash_entry *e;
  };
  std::vector<item> items;
  items.reserve(array.size());
  for (sec_merge_hash_entry *e : array) {
    uint64_t key = 0;
    for (unsigned int i = 0; i < 8; ++i) key = key << 8 | (i < e->len ? entity_bytes(e)[i] : 0u);
    items.push_back({e->len, key, e});
  }
  std::sort(items.begin(), items.end(), [](const item &a, const item &b) {
    if (a.len != b.len) return a.len > b.len;
    if (a.key != b.key) return a.key < b.key;
    return std::memcmp(a.e->root.string, b.e->root.string, a.len) < 0;
  });
  for (std::size_t i = 0; i < items.size(); ++i) array[i] = items[i].e;
}

unsigned int tail_hash(const sec_merge_hash_entry *e, unsigned int nbytes) {
  const kelv_byte *s = entity_bytes(e) + e->len - e->u.entsize;
  unsigned int hash = 0;
  for (unsigned int i = 0; i < nbytes; i++) hash_byte(hash, *--s);
  return hash;
}

struct htab_deleter {
  void operator()(htab *h) const {
    if (h != nullptr) htab_delete(h);
  }
};

void find_suffixes(sec_merge_info *sinfo) {
  std::vector<sec_merge_hash_entry *> array;
  for (sec_merge_hash_entry *e = sinfo->htab->first; e != nullptr; e = e->next)
    if (e->alignment != 0) array.push_back(e);
  sinfo->htab->size = array.size();
  if (array.empty()) return;
  sort_longer_first(array);

  const unsigned int w = sinfo->htab->entsize;
  // Strings of byte alignment (as debugging strings are) fit in any
  // string they end: each goes into the first, longest first, that ends
  // with it, found for all in one sorted pass. Only the empty string is
  // neither stored in another nor holds one.
  if (std::all_of(array.begin(), array.end(), [](auto *e) { return e->alignment == 1; })) {
    std::size_t n = array.size();
    while (n > 0 && array[n - 1]->len <= w) --n;
    merge_string_tails(
        array.data(), n, [](const sec_merge_hash_entry *e) { return entity_bytes(e); },
        [](const sec_merge_hash_entry *e) { return std::size_t{e->len}; },
        [](sec_merge_hash_entry *e, sec_merge_hash_entry *holder) {
          e->u.suffix = holder;
          e->alignment = 0;
        });
    return;
  }

  std::unique_ptr<htab, htab_deleter> last4tab(
      htab_create_alloc(array.size() * 4, nullptr, last4_eq, nullptr, calloc, free));
  std::unique_ptr<htab, htab_deleter> lasttab(
      htab_create_alloc(array.size() * 4, nullptr, last_eq, nullptr, calloc, free));
  if (last4tab == nullptr || lasttab == nullptr) return;

  for (sec_merge_hash_entry *e : array) {
    e->u.entsize = w;
    if (e->len <= w) break;
    if (e->len > 4 * w) {
      void **p = htab_find_slot_with_hash(last4tab.get(), e, tail_hash(e, 4 * w), INSERT);
      if (p == nullptr) return;
      if (*p != nullptr) {
        e->u.suffix = static_cast<sec_merge_hash_entry *>(*p);
        e->alignment = 0;
        continue;
      }
      *p = e;
    }
    void **p = htab_find_slot_with_hash(lasttab.get(), e, tail_hash(e, w), INSERT);
    if (p == nullptr) return;
    if (*p != nullptr) {
      e->u.suffix = static_cast<sec_merge_hash_entry *>(*p);
      e->alignment = 0;
    } else {
      *p = e;
    }
  }
}

void merge_strings(sec_merge_info *sinfo) {
  find_suffixes(sinfo);

  // Positions of the kept strings, section by section.
  kelv_size_type size = 0;
  sec_merge_sec_info *secinfo = sinfo->htab->first->secinfo;
  for (sec_merge_hash_entry *e = sinfo->htab->first; e != nullptr; e = e->next) {
    if (e->secinfo != secinfo) {
      secinfo->sec->_cooked_size = size;
      secinfo = e->secinfo;
    }
    if (e->alignment != 0) {
      if (e->secinfo->first == nullptr) {
        e->secinfo->first = e;
        size = 0;
      }
      size = (size + e->alignment - 1) & ~(kelv_size_type{e->alignment} - 1);
      e->u.index = size;
      size += e->len;
    }
  }
  secinfo->sec->_cooked_size = size;

  // Suffixes and replaced copies leave the list; suffixes point into the
  // string they end.
  sec_merge_hash_entry **a = &sinfo->htab->first;
  sinfo->htab->last = nullptr;
  for (sec_merge_hash_entry *e = *a; e != nullptr; e = e->next) {
    if (e->alignment != 0) {
      a = &e->next;
      sinfo->htab->last = e;
      continue;
    }
    *a = e->next;
    if (e->len != 0) {
      sec_merge_hash_entry *s = e->u.suffix;
      e->secinfo = s->secinfo;
      e->alignment = s->alignment;
      e->u.index = s->u.index + (s->len - e->len);
    }
  }
}

void merge_constants(sec_merge_info *sinfo) {
  kelv_size_type size = 0;
  sec_merge_sec_info *secinfo = nullptr;
  for (sec_merge_hash_entry *e = sinfo->htab->first; e != nullptr; e = e->next) {
    if (e->secinfo->first == nullptr) {
      if (secinfo != nullptr) secinfo->sec->_cooked_size = size;
      e->secinfo->first = e;
      secinfo = e->secinfo;
      size = 0;
    }
    size = (size + e->alignment - 1) & ~(kelv_size_type{e->alignment} - 1);
    e->u.index = size;
    size += e->len;
  }
  if (secinfo != nullptr) secinfo->sec->_cooked_size = size;
}

}  // namespace

bool _kelv_merge_section(kelv *abfd, void **psinfo, asection *sec, void **psecinfo) {
  if (sec->_raw_size == 0 || (sec->flags & KELV_SEC_EXCLUDE) != 0 ||
      (sec->flags & KELV_SEC_MERGE) == 0 || sec->entsize == 0 ||
      (sec->flags & KELV_SEC_RELOC) != 0)
    return true;
  // Relocations inside merged sections are not handled; alignments past
  // 2**30 are not ones a merge can honour.
  if (sec->alignment_power > 30) return true;
  const unsigned int align = 1u << sec->alignment_power;
  const unsigned int w = sec->entsize;
  const bool strings = (sec->flags & KELV_SEC_STRINGS) != 0;
  if ((w < align && ((w & (w - 1)) != 0 || !strings)) || (w > align && (w & (align - 1)) != 0))
    return true;
  // A section of fixed-size entries to merge holds whole entries: any other
  // size is a damaged file, not one to copy through unmerged.
  if (sec->_raw_size % w != 0) {
    _kelv_error_handler(kelv_msg("%s: section %s: size %#lx is not a multiple of its entry size %#x"),
                        kelv_archive_filename(sec->owner), sec->name,
                        static_cast<unsigned long>(sec->_raw_size), w);
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }

  sec_merge_info *sinfo;
  for (sinfo = static_cast<sec_merge_info *>(*psinfo); sinfo != nullptr; sinfo = sinfo->next) {
    sec_merge_sec_info *newest = sinfo->chain;
    if (newest != nullptr &&
        ((newest->sec->flags ^ sec->flags) & (KELV_SEC_MERGE | KELV_SEC_STRINGS)) == 0 &&
        newest->sec->entsize == w && std::strcmp(newest->sec->name, sec->name) == 0)
      break;
  }

  *psecinfo = nullptr;
  if (!kelv_debug_section_fits(sec->owner, sec)) {
    kelv_set_error(kelv_error_file_truncated);
    return false;
  }
  auto *secinfo = static_cast<sec_merge_sec_info *>(
      kelv_alloc(abfd, sizeof(sec_merge_sec_info) + sec->_raw_size));
  if (secinfo == nullptr) return false;
  if (!kelv_get_section_contents(sec->owner, sec, secinfo->contents, 0, sec->_raw_size))
    return false;

  if (sinfo == nullptr) {
    sec_merge_hash *htab = sec_merge_init(w, strings);
    if (htab == nullptr) return false;
    sinfo = static_cast<sec_merge_info *>(kelv_alloc(abfd, sizeof(sec_merge_info)));
    if (sinfo == nullptr) {
      free_merge_hash(htab);
      return false;
    }
    sinfo->next = static_cast<sec_merge_info *>(*psinfo);
    sinfo->chain = nullptr;
    sinfo->htab = htab;
    *psinfo = sinfo;
  }

  // Join the ring through the newest section.
  if (sinfo->chain != nullptr) {
    secinfo->next = sinfo->chain->next;
    sinfo->chain->next = secinfo;
  } else {
    secinfo->next = secinfo;
  }
  sinfo->chain = secinfo;
  secinfo->sec = sec;
  secinfo->psecinfo = psecinfo;
  secinfo->htab = sinfo->htab;
  secinfo->first = nullptr;
  *psecinfo = secinfo;
  return true;
}

bool _kelv_merge_sections(kelv *abfd, void *xsinfo, void (*remove_hook)(kelv *, asection *)) {
  for (auto *sinfo = static_cast<sec_merge_info *>(xsinfo); sinfo != nullptr; sinfo = sinfo->next) {
    if (sinfo->chain == nullptr) continue;
    // The ring becomes a list from the oldest section to the newest.
    sec_merge_sec_info *newest = sinfo->chain;
    sinfo->chain = newest->next;
    newest->next = nullptr;

    sec_merge_sec_info *secinfo;
    for (secinfo = sinfo->chain; secinfo != nullptr; secinfo = secinfo->next) {
      if ((secinfo->sec->flags & KELV_SEC_EXCLUDE) != 0) {
        *secinfo->psecinfo = nullptr;
        if (remove_hook != nullptr) remove_hook(abfd, secinfo->sec);
      } else if (!record_section(sinfo, secinfo)) {
        break;
      }
    }
    if (secinfo != nullptr) {
      // Left unmerged: no section of the group is marked as merged any more.
      for (sec_merge_sec_info *s = sinfo->chain; s != nullptr; s = s->next) {
        if (*s->psecinfo == nullptr) continue;  // excluded, already told
        *s->psecinfo = nullptr;
        if (remove_hook != nullptr) remove_hook(abfd, s->sec);
      }
      continue;
    }
    if (sinfo->htab->first == nullptr) continue;
    if (sinfo->htab->strings)
      merge_strings(sinfo);
    else
      merge_constants(sinfo);
    for (secinfo = sinfo->chain; secinfo != nullptr; secinfo = secinfo->next)
      if (secinfo->first == nullptr) secinfo->sec->_cooked_size = 0;
  }
  return true;
}

bool _kelv_write_merged_section(kelv *output_kelv, asection *sec, void *psecinfo) {
  auto *secinfo = static_cast<sec_merge_sec_info *>(psecinfo);
  if (secinfo == nullptr || secinfo->first == nullptr) return true;
  file_ptr pos = sec->output_section->filepos + static_cast<file_ptr>(sec->output_offset);
  if (kelv_seek(output_kelv, pos, SEEK_SET) != 0) return false;
  return sec_merge_emit(output_kelv, secinfo->first);
}

kelv_vma _kelv_merged_section_offset(kelv *, asection **psec, void *psecinfo, kelv_vma offset,
                                     kelv_vma addend) {
  auto *secinfo = static_cast<sec_merge_sec_info *>(psecinfo);
  asection *sec = *psec;
  const kelv_vma loc = offset + addend;
  const char *owner = sec->owner != nullptr && sec->owner->filename != nullptr
                          ? sec->owner->filename : "";
  if (loc >= sec->_raw_size) {
    if (loc > sec->_raw_size)
      _kelv_error_handler(kelv_msg("%s: access beyond end of merged section (%ld + %ld)"), owner,
                          static_cast<long>(offset), static_cast<long>(addend));
    return secinfo->first != nullptr ? sec->_cooked_size : 0;
  }

  const kelv_byte *contents = secinfo->contents;
  const kelv_vma w = sec->entsize;
  kelv_vma start;  // start of the entity in the unmerged contents
  if (secinfo->htab->strings) {
    if (w == 1) {
      start = loc;
      while (start > 0 && contents[start - 1] != 0) --start;
    } else {
      // Back over non-zero characters from the slot before loc's.
      kelv_vma slot = loc / w;
      while (slot > 0) {
        const kelv_byte *c = contents + (slot - 1) * w;
        bool zero = true;
        for (kelv_vma i = 0; i < w; i++) zero &= c[i] == 0;
        if (zero) break;
        --slot;
      }
      start = slot * w;
    }
  } else {
    start = (loc / w) * w;
  }

  sec_merge_hash_entry *entry;
  lookup_status st = sec_merge_hash_lookup(secinfo->htab, contents + start,
                                           contents + sec->_raw_size, 0, false, &entry);
  if (st != lookup_status::found) {
    // Only padding after a string's terminator is expected here: it maps
    // by the table's first entity. Anything else lies in no entity.
    if (!secinfo->htab->strings || contents[start] != 0 || secinfo->htab->first == nullptr) {
      _kelv_error_handler(kelv_msg("%s: offset 0x%lx in merged section %s lies in no entity"),
                          owner, static_cast<unsigned long>(loc), sec->name);
      kelv_set_error(kelv_error_bad_value);
      return ~kelv_vma{0};
    }
    entry = secinfo->htab->first;
    start = (loc / w + 1) * w - entry->len;
  }
  *psec = entry->secinfo->sec;
  return entry->u.index + (offset - start);
}

void _kelv_merge_sections_free(void *xsinfo) {
  for (auto *sinfo = static_cast<sec_merge_info *>(xsinfo); sinfo != nullptr; sinfo = sinfo->next) {
    if (sinfo->htab == nullptr) continue;
    free_merge_hash(sinfo->htab);
    sinfo->htab = nullptr;
  }
}
