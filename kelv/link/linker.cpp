// The link hash table, symbol wrapping, adding symbols to a link through
// the action table, and the archive pass that selects members.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "kelv-syms.h"
#include "core/libkelv.h"

// ---------------------------------------------------------------------------
// Hash table
// ---------------------------------------------------------------------------

kelv_hash_entry *_kelv_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                         const char *string) {
  // Each newfunc allocates only when no entry is passed in. A table with a larger entry type
  // allocates its own size first and hands it down, as _kelv_generic_link_hash_newfunc does, so
  // this layer only fills in its own fields.
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(
        kelv_hash_allocate(table, sizeof(kelv_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kelv_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *h = reinterpret_cast<kelv_link_hash_entry *>(entry);
    // A fresh entry has type new and a null next. The type picks the first column of the action
    // table, and the null next counts as not yet referenced.
    h->type = kelv_link_hash_new;
    h->next = nullptr;
  }
  return entry;
}

bool _kelv_link_hash_table_init(kelv_link_hash_table *table, kelv *abfd,
                                kelv_hash_newfunc_type newfunc) {
  // The creator tells later code which entry type the table holds: generic_link_add_symbol_list
  // casts entries to generic_link_hash_entry only when the input's xvec equals it. A table set up
  // with another newfunc must keep that true.
  table->creator = abfd->xvec;
  table->undefs = nullptr;
  table->undefs_tail = nullptr;
  table->type = kelv_link_generic_hash_table;
  return kelv_hash_table_init(&table->table, newfunc);
}

kelv_link_hash_entry *kelv_link_hash_lookup(kelv_link_hash_table *table, const char *string,
                                            bool create, bool copy, bool follow) {
  auto *ret = reinterpret_cast<kelv_link_hash_entry *>(
      kelv_hash_lookup(&table->table, string, create, copy));
  if (follow && ret != nullptr) {
    // A chain longer than the table means a loop; stop there.
    for (unsigned long n = 0; (ret->type == kelv_link_hash_indirect ||
                               ret->type == kelv_link_hash_warning) && ret->u.i.link != nullptr;
         n++) {
      ret = ret->u.i.link;
      if (n > 1000000) break;
    }
  }
  return ret;
}

// Redirects references for wrapped names. With malloc in wrap_hash, a lookup of malloc goes to
// __wrap_malloc, and a lookup of __real_malloc goes to plain malloc. Any other name, or a link
// with no wrap_hash, takes the ordinary lookup with the caller's arguments.
kelv_link_hash_entry *kelv_wrapped_link_hash_lookup(kelv *abfd, kelv_link_info *info,
                                                    const char *string, bool create, bool copy,
                                                    bool follow) {
  if (info->wrap_hash != nullptr) {
    char prefix = abfd->xvec->symbol_leading_char;
    const char *l = string;
    // Names in wrap_hash are matched without the target's leading character, so it is stepped over
    // here and put back when the new name is built.
    if (prefix != 0 && *l == prefix) l++;
    static const char wrap[] = "__wrap_";
    static const char real[] = "__real_";
    const char *target = nullptr;
    const char *add = nullptr;
    if (kelv_hash_lookup(info->wrap_hash, l, false, false) != nullptr) {
      add = wrap;
      target = l;
    } else if (std::strncmp(l, real, sizeof real - 1) == 0 &&
               kelv_hash_lookup(info->wrap_hash, l + sizeof real - 1, false, false) != nullptr) {
      add = "";
      target = l + sizeof real - 1;
    }
    if (target != nullptr) {
      // The 2 covers the leading character and the terminator. For malloc with a leading
      // underscore that is 7 + 6 + 2 = 15 bytes, exactly filled by ___wrap_malloc and its null.
      size_t len = std::strlen(add) + std::strlen(target) + 2;
      char *n = static_cast<char *>(kelv_malloc(len));
      if (n == nullptr) return nullptr;
      char *p = n;
      if (prefix != 0) *p++ = prefix;
      std::strcpy(p, add);
      std::strcat(p, target);
      // Copy is forced to true whatever the caller asked, because the buffer holding the name is
      // freed right after and a created entry must not point into it.
      kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, n, create, true, follow);
      std::free(n);
      return h;
    }
  }
  return kelv_link_hash_lookup(info->hash, string, create, copy, follow);
}

namespace {
// Carries the caller's typed callback and its data through the single void pointer of the base
// table's traversal; traverse_thunk unpacks it. It lives on the stack of kelv_link_hash_traverse,
// so it is valid only during that call.
struct traverse_closure {
  bool (*func)(kelv_link_hash_entry *, void *);
  void *info;
};
bool traverse_thunk(kelv_hash_entry *e, void *data) {
  auto *c = static_cast<traverse_closure *>(data);
  return c->func(reinterpret_cast<kelv_link_hash_entry *>(e), c->info);
}
}  // namespace

void kelv_link_hash_traverse(kelv_link_hash_table *table,
                             bool (*func)(kelv_link_hash_entry *, void *), void *info) {
  traverse_closure c{func, info};
  kelv_hash_traverse(&table->table, traverse_thunk, &c);
}

// Appends to the undefs list in constant time through the tail pointer. The entry must not be on
// the list or marked as referenced, since both states use its next field; the assertion checks
// this.
void kelv_link_add_undef(kelv_link_hash_table *table, kelv_link_hash_entry *h) {
  KELV_ASSERT(h->next == nullptr);
  if (table->undefs_tail != nullptr) table->undefs_tail->next = h;
  if (table->undefs == nullptr) table->undefs = h;
  table->undefs_tail = h;
}

// Advances to the next entry that an archive member could still resolve, unlinking settled ones on
// the way. Common entries count as open because a real definition may replace them. An unlinked
// entry keeps its own next pointer, so referenced() still sees it as referenced.
kelv_link_hash_entry **_kelv_link_next_undef(kelv_link_hash_table *table,
                                             kelv_link_hash_entry **pundef) {
  while (kelv_link_hash_entry *h = *pundef) {
    if (h->type == kelv_link_hash_undefined || h->type == kelv_link_hash_common) break;
    // The tail stays, since later additions hang on it.
    if (h != table->undefs_tail)
      *pundef = h->next;
    else
      pundef = &h->next;
  }
  return pundef;
}

kelv_hash_entry *_kelv_generic_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                                 const char *string) {
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(
        kelv_hash_allocate(table, sizeof(generic_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _kelv_link_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *ret = reinterpret_cast<generic_link_hash_entry *>(entry);
    ret->written = false;
    ret->sym = nullptr;
  }
  return entry;
}

// Returns the address of the root member, and _kelv_generic_link_hash_table_free later passes that
// same pointer to free. This works only while root is the first member of generic_link_hash_table.
kelv_link_hash_table *_kelv_generic_link_hash_table_create(kelv *abfd) {
  auto *ret = static_cast<generic_link_hash_table *>(kelv_zmalloc(sizeof(generic_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!_kelv_link_hash_table_init(&ret->root, abfd, _kelv_generic_link_hash_newfunc)) {
    std::free(ret);
    return nullptr;
  }
  return &ret->root;
}

void _kelv_generic_link_hash_table_free(kelv_link_hash_table *hash) {
  kelv_hash_table_free(&hash->table);
  std::free(hash);
}

// ---------------------------------------------------------------------------
// Adding one symbol
// ---------------------------------------------------------------------------

namespace {

// The values index the rows of link_action_table, so a change of order here needs the same change
// there.
enum link_row {
  UNDEF_ROW,
  UNDEFW_ROW,
  DEF_ROW,
  DEFW_ROW,
  COMMON_ROW,
  INDR_ROW,
  WARN_ROW,
  SET_ROW
};

enum link_action {
  FAIL, UND, WEAK, DEF, DEFW, COM, REF, CREF, CDEF, NOACT, BIG, MDEF, MIND, IND, CIND, SET,
  MWARN, WARN, CWARN, CYCLE, REFC, WARNC
};

// Action by symbol row and the entry's current type (new, undefined,
// undefweak, defined, defweak, common, indirect, warning).
constexpr link_action link_action_table[8][8] = {
    {UND, NOACT, UND, REF, REF, NOACT, REFC, WARNC},
    {WEAK, NOACT, NOACT, REF, REF, NOACT, REFC, WARNC},
    {DEF, DEF, DEF, MDEF, DEF, CDEF, MDEF, CYCLE},
    {DEFW, DEFW, DEFW, NOACT, NOACT, NOACT, NOACT, CYCLE},
    {COM, COM, COM, CREF, COM, BIG, REFC, WARNC},
    {IND, IND, IND, MDEF, IND, CIND, MIND, CYCLE},
    {MWARN, WARN, WARN, CWARN, CWARN, WARN, CWARN, NOACT},
    {SET, SET, SET, SET, SET, SET, CYCLE, CYCLE},
};
// This checks the number of rows only. The columns are indexed directly by an entry's type, so
// their order must follow the values of kelv_link_hash_type, and nothing here verifies that.
static_assert(sizeof(link_action_table) / sizeof(link_action_table[0]) == SET_ROW + 1);

// Finds the input to name in a warning: the one that referred to an undefined symbol, or the owner
// of the section holding a definition or common symbol. Warning entries are stepped through first;
// new and indirect entries give null.
kelv *hash_entry_kelv(kelv_link_hash_entry *h) {
  while (h->type == kelv_link_hash_warning) h = h->u.i.link;
  switch (h->type) {
    case kelv_link_hash_undefined:
    case kelv_link_hash_undefweak:
      return h->u.undef.akelv;
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak:
      return h->u.def.section->owner;
    case kelv_link_hash_common:
      return h->u.c.p->section->owner;
    default:
      return nullptr;
  }
}

bool referenced(kelv_link_info *info, kelv_link_hash_entry *h) {
  // The last entry on the undefs list has a null next, so the tail must be tested as well. Entries
  // that were referenced without being on the list carry a next that points to themselves, set by
  // mark_referenced.
  return h->next != nullptr || info->hash->undefs_tail == h;
}

// Sets the common entry's alignment and section for a common symbol.
bool set_common(kelv_link_info *info, kelv *abfd, kelv_link_hash_entry *h, asection *section,
                kelv_vma value) {
  // A null pointer here means the entry has just become common, as act_com arranges. When act_big
  // enlarges an existing common symbol, the record is reused and overwritten.
  if (h->u.c.p == nullptr) {
    h->u.c.p = static_cast<kelv_link_hash_common_entry *>(
        kelv_hash_allocate(&info->hash->table, sizeof(kelv_link_hash_common_entry)));
    if (h->u.c.p == nullptr) return false;
  }
  h->u.c.size = value;
  unsigned int power = kelv_log2(value);
  // Alignment follows the size but stops at 16 bytes: a size of 8 gives power 3, while a size of
  // 1024 gives 10, which is cut to 4.
  if (power > 4) power = 4;
  h->u.c.p->alignment_power = power;
  // The common section must belong to the input that supplied the symbol, because its owner is
  // later read to say where the symbol came from. The shared common section, or one owned by
  // another file, is therefore replaced by a section made in abfd; a section abfd already owns is
  // used directly.
  if (section == &kelv_com_section) {
    h->u.c.p->section = kelv_make_section_old_way(abfd, "COMMON");
    if (h->u.c.p->section == nullptr) return false;
    h->u.c.p->section->flags = KELV_SEC_ALLOC;
  } else if (section->owner != abfd) {
    h->u.c.p->section = kelv_make_section_old_way(abfd, section->name);
    if (h->u.c.p->section == nullptr) return false;
    h->u.c.p->section->flags = KELV_SEC_ALLOC;
  } else {
    h->u.c.p->section = section;
  }
  return true;
}

// The row of the action table a symbol of these flags and this section
// takes.
link_row symbol_row(flagword flags, asection *section) {
  // The order of tests matters because a symbol can satisfy several. Indirect, warning and
  // constructor symbols are settled before their section is considered, and the undefined test
  // comes before the weak one so that a weak undefined symbol takes UNDEFW_ROW, not DEFW_ROW. A
  // weak symbol in a common section counts as a weak definition.
  if (kelv_is_ind_section(section) || (flags & KELV_SYM_INDIRECT) != 0) return INDR_ROW;
  if (flags & KELV_SYM_WARNING) return WARN_ROW;
  if (flags & KELV_SYM_CONSTRUCTOR) return SET_ROW;
  if (kelv_is_und_section(section)) return (flags & KELV_SYM_WEAK) ? UNDEFW_ROW : UNDEF_ROW;
  if (flags & KELV_SYM_WEAK) return DEFW_ROW;
  if (kelv_is_com_section(section)) return COMMON_ROW;
  return DEF_ROW;
}

// One symbol on its way into the hash table: the call's arguments, the
// row it takes and the entry the actions work on (which moves along
// indirect and warning links).
struct add_symbol_context {
  kelv_link_info *info;
  kelv *abfd;
  const char *name;
  asection *section;
  kelv_vma value;
  const char *string;
  bool copy;
  bool collect;
  kelv_link_hash_entry **hashp;
  link_row row;
  kelv_link_hash_entry *h;
};

// What an action leaves: the symbol is in, the table is consulted again
// for the entry the action moved to, or a callback or allocation failed.
enum action_result { action_done, action_again, action_failed };

action_result done_if(bool ok) { return ok ? action_done : action_failed; }

// Marks the entry referenced, as an undefined symbol would.
void mark_referenced(add_symbol_context &c) {
  // The entry is linked to itself, which makes next non-null without putting it on the undefs
  // list. The tail is left alone: it already counts as referenced, and a self-link there would
  // turn the list into a loop.
  if (c.h->next == nullptr && c.info->hash->undefs_tail != c.h) c.h->next = c.h;
}

// Reports a second common symbol, or a definition meeting a common one,
// to the multiple_common callback.
bool report_common(add_symbol_context &c, kelv_link_hash_type ntype, kelv_vma nsize) {
  return c.info->callbacks->multiple_common(c.info, c.h->root.string, c.h->u.c.p->section->owner,
                                            kelv_link_hash_common, c.h->u.c.size, c.abfd, ntype,
                                            nsize);
}

// Defines the entry; a collected constructor or destructor name
// (_GLOBAL_$I$..., _GLOBAL_$D$...) is told to the constructor callback.
action_result define(add_symbol_context &c, kelv_link_hash_type type) {
  c.h->type = type;
  c.h->u.def.section = c.section;
  c.h->u.def.value = c.value;
  if (!c.collect || c.name[0] != '_') return action_done;
  const char *s = c.name;
  while (*s == '_') s++;
  if (std::strncmp(s, "GLOBAL", 6) == 0 && std::strlen(s) >= 10 && (s[8] == 'I' || s[8] == 'D') &&
      s[7] == s[9])
    return done_if(c.info->callbacks->constructor(c.info, s[8] == 'I', c.h->root.string, c.abfd,
                                                  c.section, c.value));
  return action_done;
}

// FAIL: a pair of row and type that cannot happen.
action_result act_fail(add_symbol_context &) { _kelv_abort("_kelv_generic_link_add_one_symbol"); }

// NOACT: nothing to do.
action_result act_noact(add_symbol_context &) { return action_done; }

// UND: the entry becomes undefined, on the list of undefined symbols.
action_result act_und(add_symbol_context &c) {
  // Reached from a new or a weak undefined entry, so a strong reference upgrades a weak one. The
  // first input to refer strongly is recorded; later references find the type undefined and change
  // nothing.
  c.h->type = kelv_link_hash_undefined;
  c.h->u.undef.akelv = c.abfd;
  kelv_link_add_undef(c.info->hash, c.h);
  return action_done;
}

// WEAK: the entry becomes a weak undefined symbol.
action_result act_weak(add_symbol_context &c) {
  // The entry is not put on the undefs list, so a weak reference alone does not make the archive
  // pass look for a member.
  c.h->type = kelv_link_hash_undefweak;
  c.h->u.undef.akelv = c.abfd;
  return action_done;
}

// DEF: the entry becomes defined.
action_result act_def(add_symbol_context &c) { return define(c, kelv_link_hash_defined); }

// DEFW: the entry becomes a weak definition.
action_result act_defw(add_symbol_context &c) { return define(c, kelv_link_hash_defweak); }

// CDEF: a definition overrides a common symbol, which is reported.
action_result act_cdef(add_symbol_context &c) {
  KELV_ASSERT(c.h->type == kelv_link_hash_common);
  // The report reads the common size and section from the entry, so it has to come before define()
  // overwrites the entry with the definition.
  if (!report_common(c, kelv_link_hash_defined, 0)) return action_failed;
  return define(c, kelv_link_hash_defined);
}

// COM: the entry becomes common.
action_result act_com(add_symbol_context &c) {
  // A new common symbol joins the undefs list so that the archive pass can still find a definition
  // for it. An entry that was undefined before is on the list already, and adding it twice would
  // trip the assertion in kelv_link_add_undef.
  if (c.h->type == kelv_link_hash_new) kelv_link_add_undef(c.info->hash, c.h);
  c.h->type = kelv_link_hash_common;
  // Whatever the entry held under its former type is not a common record, so the pointer is
  // cleared to make set_common allocate one.
  c.h->u.c.p = nullptr;
  return done_if(set_common(c.info, c.abfd, c.h, c.section, c.value));
}

// BIG: a second common symbol is reported; the larger size wins.
action_result act_big(add_symbol_context &c) {
  KELV_ASSERT(c.h->type == kelv_link_hash_common);
  if (!report_common(c, kelv_link_hash_common, c.value)) return action_failed;
  // With sizes 4 and then 16, the entry grows to 16 and its alignment and section are recomputed
  // from the second symbol. With 16 and then 4, or with equal sizes, the first stays as it is.
  if (c.value > c.h->u.c.size && !set_common(c.info, c.abfd, c.h, c.section, c.value))
    return action_failed;
  return action_done;
}

// CREF: a common symbol meets a definition, which stays; reported.
action_result act_cref(add_symbol_context &c) {
  kelv *obfd = nullptr;
  if (c.h->type == kelv_link_hash_defined || c.h->type == kelv_link_hash_defweak)
    obfd = c.h->u.def.section->owner;
  return done_if(c.info->callbacks->multiple_common(c.info, c.h->root.string, obfd, c.h->type, 0,
                                                    c.abfd, kelv_link_hash_common, c.value));
}

// MDEF: a second definition, reported unless multiple definitions are
// allowed or both are the same absolute value.
action_result act_mdef(add_symbol_context &c) {
  // Returning done without touching the entry means the first definition wins. The same holds
  // after the callback reports the clash and returns true.
  if (c.info->allow_multiple_definition) return action_done;
  asection *msec = nullptr;
  kelv_vma mval = 0;
  if (c.h->type == kelv_link_hash_defined) {
    msec = c.h->u.def.section;
    mval = c.h->u.def.value;
  } else if (c.h->type == kelv_link_hash_indirect) {
    // An indirect entry has no section or value of its own, so the shared indirect section and the
    // value 0 stand for it in the report.
    msec = &kelv_ind_section;
  } else {
    _kelv_abort("_kelv_generic_link_add_one_symbol");
  }
  if (kelv_is_abs_section(c.section) && kelv_is_abs_section(msec) && c.value == mval)
    return action_done;
  return done_if(c.info->callbacks->multiple_definition(c.info, c.h->root.string, msec->owner, msec,
                                                        mval, c.abfd, c.section, c.value));
}

// MIND: a second indirect symbol, a multiple definition unless it points
// to the same target.
action_result act_mind(add_symbol_context &c) {
  if (c.string != nullptr && c.h->u.i.link != nullptr &&
      std::strcmp(c.h->u.i.link->root.string, c.string) == 0)
    return action_done;
  return act_mdef(c);
}

// IND: the entry becomes an indirect symbol to the entry of its target,
// which is made undefined if new; a loop is an error. An entry that was
// referenced before passes the reference on to the target.
action_result act_ind(add_symbol_context &c) {
  if (c.string == nullptr) return action_failed;
  // The target is looked up without following links, so that an entry pointing straight back to
  // this one is seen as such. Given a to b and then b to a, the second finds a indirect with its
  // link on b, and is refused before b is changed.
  kelv_link_hash_entry *inh =
      kelv_wrapped_link_hash_lookup(c.abfd, c.info, c.string, true, c.copy, false);
  if (inh == nullptr) return action_failed;
  if (inh->type == kelv_link_hash_indirect && inh->u.i.link == c.h) {
    (*_kelv_error_handler)(kelv_msg("%s: indirect symbol `%s' to `%s' is a loop"),
                           kelv_archive_filename(c.abfd), c.name, c.string);
    kelv_set_error(kelv_error_invalid_operation);
    return action_failed;
  }
  // A target seen for the first time becomes undefined and goes on the undefs list, so the archive
  // pass searches for the real symbol behind the alias.
  if (inh->type == kelv_link_hash_new) {
    inh->type = kelv_link_hash_undefined;
    inh->u.undef.akelv = c.abfd;
    kelv_link_add_undef(c.info->hash, inh);
  }
  const bool again = c.h->type != kelv_link_hash_new;
  // For an entry that was already known, the table is consulted again as if for an undefined
  // symbol. The type is now indirect, so UNDEF_ROW selects REFC, which marks this entry as
  // referenced and moves on to the target.
  if (again) c.row = UNDEF_ROW;
  c.h->type = kelv_link_hash_indirect;
  c.h->u.i.link = inh;
  return again ? action_again : action_done;
}

// CIND: an indirect symbol overrides a common one, which is reported.
action_result act_cind(add_symbol_context &c) {
  KELV_ASSERT(c.h->type == kelv_link_hash_common);
  // The common size and owner must be reported before act_ind replaces them with the link.
  if (!report_common(c, kelv_link_hash_indirect, 0)) return action_failed;
  return act_ind(c);
}

// SET: a constructor symbol goes to the add_to_set callback.
action_result act_set(add_symbol_context &c) {
  // The entry's type is left unchanged, so a constructor symbol can leave a new entry new.
  // generic_link_add_symbol_list checks for that case.
  return done_if(
      c.info->callbacks->add_to_set(c.info, c.h, KELV_RELOC_CTOR, c.abfd, c.section, c.value));
}

// MWARN: a warning symbol before any reference: a warning entry takes the
// entry's place in the table and links to it, holding the warning text.
action_result act_mwarn(add_symbol_context &c) {
  kelv_link_hash_table *hash = c.info->hash;
  // The table's own newfunc makes the entry, so it has the full size of the table's entry type and
  // callers may cast it like any other. The common part is then copied from the old entry before
  // the type and link are set.
  kelv_link_hash_entry *sub = reinterpret_cast<kelv_link_hash_entry *>(
      hash->table.newfunc(nullptr, &hash->table, c.h->root.string));
  if (sub == nullptr) return action_failed;
  *sub = *c.h;
  sub->type = kelv_link_hash_warning;
  sub->u.i.link = c.h;
  // Without copy the warning entry keeps the caller's pointer, so that text must live as long as
  // the table. With copy the text goes into the table's own memory.
  if (!c.copy || c.string == nullptr) {
    sub->u.i.warning = c.string;
  } else {
    size_t len = std::strlen(c.string) + 1;
    char *w = static_cast<char *>(kelv_hash_allocate(&hash->table, len));
    if (w == nullptr) return action_failed;
    std::memcpy(w, c.string, len);
    sub->u.i.warning = w;
  }
  kelv_hash_replace(&hash->table, &c.h->root, &sub->root);
  // The caller was given the old entry before the action ran. It must now receive the warning
  // entry, which is the one the table finds under this name.
  if (c.hashp != nullptr) *c.hashp = sub;
  return action_done;
}

// WARN: a warning symbol for an entry already referenced warns now.
action_result act_warn(add_symbol_context &c) {
  return done_if(c.info->callbacks->warning(c.info, c.string, c.h->root.string,
                                            hash_entry_kelv(c.h), nullptr, 0));
}

// CWARN: warns now if the entry is referenced, else keeps the warning.
action_result act_cwarn(add_symbol_context &c) {
  // An entry on the undefs list or marked by mark_referenced has been used, so the text is
  // reported at once. For a definition nobody has used yet, act_mwarn stores it, and the first
  // later reference reaches it through WARNC.
  return referenced(c.info, c.h) ? act_warn(c) : act_mwarn(c);
}

// CYCLE: the symbol is about the entry the indirect or warning entry
// links to.
action_result act_cycle(add_symbol_context &c) {
  c.h = c.h->u.i.link;
  return action_again;
}

// REFC: a reference through an indirect entry: marked, then followed.
action_result act_refc(add_symbol_context &c) {
  mark_referenced(c);
  return act_cycle(c);
}

// REF: a reference to a defined or common entry marks it referenced.
action_result act_ref(add_symbol_context &c) {
  mark_referenced(c);
  return action_done;
}

// WARNC: a reference meets a warning entry: the warning is given once,
// then the linked entry is followed.
action_result act_warnc(add_symbol_context &c) {
  if (c.h->u.i.warning != nullptr) {
    if (!c.info->callbacks->warning(c.info, c.h->u.i.warning, c.h->root.string, c.abfd, nullptr,
                                    0))
      return action_failed;
    // Clearing the text silences later references, while the entry stays in place as a link. If
    // the linked entry is still new, an undefined symbol goes on from here to UND and becomes
    // undefined there.
    c.h->u.i.warning = nullptr;
  }
  return act_cycle(c);
}

// The kind is stored beside the function only so that actions_in_order can compare each position
// with its enumerator at compile time; dispatch uses the position alone.
struct link_action_row {
  link_action kind;
  action_result (*run)(add_symbol_context &);
};

// The body of each action kind, in the order of link_action.
constexpr link_action_row link_actions[] = {
    {FAIL, act_fail},   {UND, act_und},     {WEAK, act_weak},   {DEF, act_def},
    {DEFW, act_defw},   {COM, act_com},     {REF, act_ref},     {CREF, act_cref},
    {CDEF, act_cdef},   {NOACT, act_noact}, {BIG, act_big},     {MDEF, act_mdef},
    {MIND, act_mind},   {IND, act_ind},     {CIND, act_cind},   {SET, act_set},
    {MWARN, act_mwarn}, {WARN, act_warn},   {CWARN, act_cwarn}, {CYCLE, act_cycle},
    {REFC, act_refc},   {WARNC, act_warnc},
};

constexpr bool actions_in_order() {
  for (std::size_t i = 0; i < std::size(link_actions); ++i)
    if (link_actions[i].kind != static_cast<link_action>(i)) return false;
  return std::size(link_actions) == WARNC + 1;
}
static_assert(actions_in_order(), "one body per action kind, in the order of link_action");

// The entry the symbol goes to: the caller's, or one looked up (through
// the wrapping for an undefined symbol) and made if new.
kelv_link_hash_entry *entry_for(add_symbol_context &c) {
  // An entry supplied by the caller skips the lookup and therefore the wrapping too.
  if (c.hashp != nullptr && *c.hashp != nullptr) return *c.hashp;
  // Only references are redirected by wrapping. With malloc wrapped, a use of malloc goes to
  // __wrap_malloc, while a definition of malloc stays under its own name, where __real_malloc can
  // reach it. Links are not followed, because the action table has its own columns for indirect
  // and warning entries.
  if (c.row == UNDEF_ROW || c.row == UNDEFW_ROW)
    return kelv_wrapped_link_hash_lookup(c.abfd, c.info, c.name, true, c.copy, false);
  return kelv_link_hash_lookup(c.info->hash, c.name, true, c.copy, false);
}

// Tells the notice callback of the symbol when the link asks for it.
bool notice_symbol(add_symbol_context &c) {
  kelv_link_info *info = c.info;
  // The filter uses the name the input gave, but the callback receives the entry's name; for a
  // wrapped reference the two differ.
  if (!info->notice_all &&
      (info->notice_hash == nullptr ||
       kelv_hash_lookup(info->notice_hash, c.name, false, false) == nullptr))
    return true;
  return info->callbacks->notice(info, c.h->root.string, c.abfd, c.section, c.value);
}

}  // namespace

// Adds one symbol by choosing an action from its row and the entry's current type, repeating while
// actions move to a linked entry. On return hashp holds the entry found under the name, or the
// warning entry that replaced it, not the one reached through links. It is null if no entry could
// be obtained.
bool _kelv_generic_link_add_one_symbol(kelv_link_info *info, kelv *abfd, const char *name,
                                       flagword flags, asection *section, kelv_vma value,
                                       const char *string, bool copy, bool collect,
                                       kelv_link_hash_entry **hashp) {
  add_symbol_context c{info, abfd, name, section, value, string, copy, collect, hashp,
                       symbol_row(flags, section), nullptr};
  c.h = entry_for(c);
  if (c.h == nullptr) {
    if (hashp != nullptr) *hashp = nullptr;
    return false;
  }
  // The notice comes before any action, so the callback sees the entry in its state before this
  // symbol takes effect.
  if (!notice_symbol(c)) return false;
  if (hashp != nullptr) *hashp = c.h;
  for (;;) {
    switch (link_actions[link_action_table[c.row][c.h->type]].run(c)) {
      case action_done: return true;
      case action_failed: return false;
      case action_again: break;
    }
  }
}

// ---------------------------------------------------------------------------
// Adding the symbols of an input
// ---------------------------------------------------------------------------

bool generic_link_read_symbols(kelv *abfd) {
  // The symbols are read once and kept on the input. An archive member is first read when it is
  // checked and then again needs them when it is added, and both uses share the same asymbol
  // objects.
  if (abfd->outsymbols != nullptr) return true;
  long symsize = abfd->xvec->_kelv_get_symtab_upper_bound(abfd);
  if (symsize < 0) return false;
  abfd->outsymbols = static_cast<asymbol **>(kelv_alloc(abfd, static_cast<kelv_size_type>(symsize)));
  // A null result is an error only when some bytes were asked for.
  if (abfd->outsymbols == nullptr && symsize != 0) return false;
  long symcount = abfd->xvec->_kelv_canonicalize_symtab(abfd, abfd->outsymbols);
  if (symcount < 0) {
    // Dropping the array keeps the early return above from treating a failed read as a finished
    // one on the next call.
    abfd->outsymbols = nullptr;
    return false;
  }
  abfd->symcount = static_cast<unsigned int>(symcount);
  return true;
}

namespace {

// Local symbols are left out of the hash table. A symbol in an undefined, common or indirect
// section takes part even when it has none of the listed flags.
bool adds_to_link(const asymbol *p) {
  return (p->flags & (KELV_SYM_INDIRECT | KELV_SYM_WARNING | KELV_SYM_GLOBAL |
                      KELV_SYM_CONSTRUCTOR | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(p->section) || kelv_is_com_section(p->section) ||
         kelv_is_ind_section(p->section);
}

bool generic_link_add_symbol_list(kelv *abfd, kelv_link_info *info, kelv_size_type symbol_count,
                                  asymbol **symbols, bool collect) {
  asymbol **pp = symbols;
  asymbol **ppend = symbols + symbol_count;
  for (; pp < ppend; pp++) {
    asymbol *p = *pp;
    if (!adds_to_link(p)) continue;
    const char *name;
    const char *string;
    // Indirect and warning symbols come as a pair with the symbol after them, which is consumed
    // here and not added in its own right. For an indirect symbol the first name is the alias and
    // the second its target; for a warning the first name is the message and the second the symbol
    // warned about. An indirect symbol in last place has no target, and act_ind fails on it.
    if (((p->flags & KELV_SYM_INDIRECT) != 0 || kelv_is_ind_section(p->section)) &&
        pp + 1 < ppend) {
      name = p->name;
      string = (*++pp)->name;
    } else if ((p->flags & KELV_SYM_WARNING) != 0 && pp + 1 < ppend) {
      string = p->name;
      name = (*++pp)->name;
    } else {
      name = p->name;
      string = nullptr;
    }
    kelv_link_hash_entry *h = nullptr;
    // Copy is false, so a stored warning points into the input's own symbol names. The input has
    // to stay open for as long as the table is used.
    if (!_kelv_generic_link_add_one_symbol(info, abfd, name, p->flags, p->section, p->value,
                                           string, false, collect, &h))
      return false;
    // SET passes the symbol to a callback and need not settle the entry, so an entry that is still
    // new is not recorded for this symbol.
    if ((p->flags & KELV_SYM_CONSTRUCTOR) != 0 && (h == nullptr || h->type == kelv_link_hash_new)) {
      p->udata.p = nullptr;
      continue;
    }
    if (info->hash->creator == abfd->xvec) {
      auto *gh = reinterpret_cast<generic_link_hash_entry *>(h);
      // Keeps the most useful asymbol for the entry. The first one is taken, a definition replaces
      // what is there, and a common symbol replaces only an undefined one. For undefined, common,
      // defined in that order, each takes over in turn; a second common symbol would not displace
      // the first.
      if (gh->sym == nullptr ||
          (!kelv_is_und_section(p->section) &&
           (!kelv_is_com_section(p->section) || kelv_is_und_section(gh->sym->section))))
        gh->sym = p;
      if (kelv_is_com_section(p->section)) p->flags |= 0x200;
    }
    p->udata.p = h;
  }
  return true;
}

// Decides whether a member is needed. A definition of an open symbol brings in the whole member at
// once. A common symbol alone usually does not: it turns the undefined entry into a common one, or
// enlarges an existing common entry, and the scan goes on.
bool generic_link_check_archive_element(kelv *abfd, kelv_link_info *info, bool *pneeded,
                                        bool collect) {
  *pneeded = false;
  if (!generic_link_read_symbols(abfd)) return false;
  asymbol **pp = abfd->outsymbols;
  asymbol **ppend = pp + abfd->symcount;
  for (; pp < ppend; pp++) {
    asymbol *p = *pp;
    if (!kelv_is_com_section(p->section) &&
        (p->flags & (KELV_SYM_GLOBAL | KELV_SYM_INDIRECT | KELV_SYM_WEAK)) == 0)
      continue;
    // Nothing is created, so a name the link has not mentioned leaves no trace. Links are followed
    // so that a reference made through an alias or a warning entry is matched by its final target.
    kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, p->name, false, false, true);
    if (h == nullptr ||
        (h->type != kelv_link_hash_undefined && h->type != kelv_link_hash_common))
      continue;
    if (!kelv_is_com_section(p->section)) {
      if (!info->callbacks->add_archive_element(info, abfd, p->name)) return false;
      if (!generic_link_add_symbol_list(abfd, info, abfd->symcount, abfd->outsymbols, collect))
        return false;
      *pneeded = true;
      return true;
    }
    kelv_vma size = p->value + p->section->vma;
    if (h->type == kelv_link_hash_undefined) {
      // The referring input is read before the entry is rewritten as common. The space is reserved
      // in that input, since this member may stay out of the link. If no input is recorded there
      // is nowhere to put it, and the member is taken instead.
      kelv *symkelv = h->u.undef.akelv;
      if (symkelv == nullptr) {
        if (!info->callbacks->add_archive_element(info, abfd, p->name)) return false;
        *pneeded = true;
        return true;
      }
      h->type = kelv_link_hash_common;
      h->u.c.p = static_cast<kelv_link_hash_common_entry *>(
          kelv_hash_allocate(&info->hash->table, sizeof(kelv_link_hash_common_entry)));
      if (h->u.c.p == nullptr) return false;
      h->u.c.size = size;
      unsigned int power = kelv_log2(size);
      if (power > 4) power = 4;
      h->u.c.p->alignment_power = power;
      asection *s = kelv_is_com_section(p->section) && p->section == &kelv_com_section
                        ? kelv_make_section_old_way(symkelv, "COMMON")
                        : kelv_make_section_old_way(symkelv, p->section->name);
      if (s == nullptr) return false;
      s->flags = KELV_SEC_ALLOC;
      h->u.c.p->section = s;
    } else if (size > h->u.c.size) {
      h->u.c.size = size;
    }
  }
  return true;
}

// The archive pass calls its check function with no collect argument, so these two wrappers fix it
// to true or false.
bool check_collect(kelv *abfd, kelv_link_info *info, bool *pneeded) {
  return generic_link_check_archive_element(abfd, info, pneeded, true);
}
bool check_no_collect(kelv *abfd, kelv_link_info *info, bool *pneeded) {
  return generic_link_check_archive_element(abfd, info, pneeded, false);
}

bool generic_link_add_symbols(kelv *abfd, kelv_link_info *info, bool collect) {
  switch (abfd->format) {
    case kelv_object:
      if (!generic_link_read_symbols(abfd)) return false;
      return generic_link_add_symbol_list(abfd, info, abfd->symcount, abfd->outsymbols, collect);
    case kelv_archive:
      return _kelv_generic_link_add_archive_symbols(abfd, info,
                                                    collect ? check_collect : check_no_collect);
    default:
      kelv_set_error(kelv_error_wrong_format);
      return false;
  }
}

// The archive pass: map names to the map entries that define them.
struct archive_list {
  archive_list *next;
  symindex indx;
};
// The root must stay the first member, because entries are cast between this type and
// kelv_hash_entry.
struct archive_hash_entry {
  kelv_hash_entry root;
  archive_list *defs;
};

kelv_hash_entry *archive_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                      const char *string) {
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(kelv_hash_allocate(table, sizeof(archive_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = kelv_hash_newfunc(entry, table, string);
  if (entry != nullptr) reinterpret_cast<archive_hash_entry *>(entry)->defs = nullptr;
  return entry;
}

}  // namespace

bool _kelv_generic_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  return generic_link_add_symbols(abfd, info, false);
}

bool _kelv_generic_link_add_symbols_collect(kelv *abfd, kelv_link_info *info) {
  return generic_link_add_symbols(abfd, info, true);
}

bool _kelv_generic_link_add_archive_symbols(kelv *abfd, kelv_link_info *info,
                                            bool (*checkfn)(kelv *, kelv_link_info *, bool *)) {
  if (!abfd->has_armap) {
    // An archive without a symbol map is accepted if it has no members, as there is nothing to
    // select; otherwise members cannot be found by name and the call fails.
    if (kelv_openr_next_archived_file(abfd, nullptr) == nullptr) return true;
    kelv_set_error(kelv_error_no_armap);
    return false;
  }
  kelv_hash_table arsym_hash;
  if (!kelv_hash_table_init(&arsym_hash, archive_hash_newfunc)) return false;
  artdata *ar = kelv_ardata(abfd);
  for (symindex i = 0; i < ar->symdef_count; i++) {
    auto *arh = reinterpret_cast<archive_hash_entry *>(
        kelv_hash_lookup(&arsym_hash, ar->symdefs[i].name, true, false));
    if (arh == nullptr) {
      kelv_hash_table_free(&arsym_hash);
      return false;
    }
    // List nodes come from the table's memory and go away with kelv_hash_table_free, so no exit
    // path frees them one by one.
    auto *l = static_cast<archive_list *>(kelv_hash_allocate(&arsym_hash, sizeof(archive_list)));
    if (l == nullptr) {
      kelv_hash_table_free(&arsym_hash);
      return false;
    }
    l->indx = i;
    l->next = nullptr;
    // Nodes are appended at the end, so members that define the same name are tried in the order
    // of the archive map.
    archive_list **tail = &arh->defs;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = l;
  }

  // The pass number marks members examined since the last one was added. It continues from the
  // number saved on the archive, so marks left by an earlier call do not look current.
  int pass = abfd->archive_pass + 1;
  // Members added during the walk append their undefined symbols to the tail of this same list, so
  // the loop reaches them without starting over.
  for (kelv_link_hash_entry **pundef = &info->hash->undefs;
       *(pundef = _kelv_link_next_undef(info->hash, pundef)) != nullptr;
       pundef = &(*pundef)->next) {
    kelv_link_hash_entry *h = *pundef;
    auto *arh = reinterpret_cast<archive_hash_entry *>(
        kelv_hash_lookup(&arsym_hash, h->root.string, false, false));
    if (arh == nullptr && info->pei386_auto_import) {
      // Room for the six characters of __imp_ and the terminator: foo needs 3 + 7 = 10 bytes for
      // __imp_foo. The lookup does not create an entry, so the buffer can be freed straight after
      // it.
      size_t len = std::strlen(h->root.string) + 7;
      char *buf = static_cast<char *>(kelv_malloc(len));
      if (buf == nullptr) {
        kelv_hash_table_free(&arsym_hash);
        return false;
      }
      std::strcpy(buf, "__imp_");
      std::strcat(buf, h->root.string);
      arh = reinterpret_cast<archive_hash_entry *>(kelv_hash_lookup(&arsym_hash, buf, false, false));
      std::free(buf);
    }
    if (arh != nullptr) {
      // The type is tested before each member because the check may have resolved the symbol. An
      // entry that becomes common stays open, so the remaining members are still tried for a real
      // definition.
      for (archive_list *l = arh->defs;
           l != nullptr &&
           (h->type == kelv_link_hash_undefined || h->type == kelv_link_hash_common);
           l = l->next) {
        kelv *element = abfd->xvec->_kelv_get_elt_at_index(abfd, l->indx);
        if (element == nullptr) {
          kelv_hash_table_free(&arsym_hash);
          return false;
        }
        // A mark of -1 means the member is already in or is not an object, and is final. A mark
        // equal to pass means it was checked and nothing has been added since, so checking again
        // would give the same answer.
        if (element->archive_pass == -1 || element->archive_pass == pass) continue;
        if (!kelv_check_format(element, kelv_object)) {
          element->archive_pass = -1;
          continue;
        }
        bool needed;
        if (!checkfn(element, info, &needed)) {
          kelv_hash_table_free(&arsym_hash);
          return false;
        }
        if (needed) {
          element->archive_pass = -1;
          // A new member can create references that make rejected members useful, so their marks
          // must go stale. If A is rejected in pass 1 and B is then added, pass becomes 2, and A
          // is checked again when another symbol leads to it.
          pass++;
        } else {
          element->archive_pass = pass;
        }
      }
    }
  }
  kelv_hash_table_free(&arsym_hash);
  abfd->archive_pass = pass;
  return true;
}

void _kelv_generic_link_just_syms(asection *sec, kelv_link_info *) {
  // Places the section in the absolute section at its own address, so its symbols keep the
  // addresses they had: with a vma of 0x1000, a symbol at offset 0x20 stays at 0x1020.
  sec->output_section = &kelv_abs_section;
  sec->output_offset = sec->vma;
}
