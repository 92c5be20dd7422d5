// The generic final link: the output symbol table built from the inputs'
// symbols and the global entries, output relocations of a relocatable link,
// and the link orders (input sections, fill data, relocations) performed in
// order. Format-specific final links reuse the link-order operations.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/libkelv.h"
#include "kelv-syms.h"

namespace {

// Number of slots in the first symbol array; each later growth doubles it, so the capacities run
// 124, 248, 496.
constexpr unsigned int first_symbol_capacity = 124;

// State passed through the untyped data pointer of the hash traversal to
// _kelv_generic_link_write_global_symbol. It lives on the stack of _kelv_generic_final_link for
// the length of that one traversal.
struct generic_write_global_symbol_info {
  kelv_link_info *info;
  kelv *output_kelv;
  // Points at the caller's capacity counter, so the globals go on filling the same array that the
  // inputs' symbols began.
  size_t *psymalloc;
  // Set when a symbol cannot be allocated. The final link does not look at the traversal's own
  // result, so this is how it learns of the failure.
  bool failed;
};

// Appends a symbol; a null one ends the table without being counted. The
// array lives in the output's pool, so it goes with the descriptor.
bool generic_add_output_symbol(kelv *output_kelv, size_t *psymalloc, asymbol *sym) {
  // The test also covers the closing null: with 124 symbols in 124 slots, adding the null first
  // grows the array to 248 and then writes index 124. Capacity counts slots, symcount only real
  // symbols.
  if (output_kelv->symcount >= *psymalloc) {
    size_t capacity = *psymalloc == 0 ? first_symbol_capacity : *psymalloc * 2;
    auto **grown = static_cast<asymbol **>(kelv_alloc(output_kelv, capacity * sizeof(asymbol *)));
    if (grown == nullptr) return false;
    if (output_kelv->symcount != 0)
      std::memcpy(grown, output_kelv->outsymbols, output_kelv->symcount * sizeof(asymbol *));
    // The old array is not freed here; it stays in the pool. outsymbols moves on each growth, so a
    // pointer to it must not be held across a call.
    output_kelv->outsymbols = grown;
    *psymalloc = capacity;
  }
  output_kelv->outsymbols[output_kelv->symcount] = sym;
  if (sym != nullptr) ++output_kelv->symcount;
  return true;
}

// True when the strip mode alone rules the name out: everything under strip_all, names absent from
// keep_hash under strip_some. Other modes give false here, and debugging symbols are then judged
// in output_in_place.
bool stripped(const kelv_link_info *info, const char *name) {
  return info->strip == strip_all ||
         (info->strip == strip_some &&
          kelv_hash_lookup(info->keep_hash, name, false, false) == nullptr);
}

// The flags alone do not decide: an undefined or common symbol may carry none of them and is
// recognised by its section. A plain local in an ordinary section gives false and never reaches
// the hash table.
bool takes_part_in_link(const asymbol *sym) {
  return (sym->flags & (KELV_SYM_INDIRECT | KELV_SYM_WARNING | KELV_SYM_GLOBAL |
                        KELV_SYM_CONSTRUCTOR | KELV_SYM_WEAK)) != 0 ||
         kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section) ||
         kelv_is_ind_section(sym->section);
}

// The entry an indirect or warning entry leads to; a chain that does not
// end (a loop through indirect entries) gives null.
kelv_link_hash_entry *follow_links(kelv_link_hash_entry *h) {
  // The step limit is what ends a loop: with A leading to B and B back to A, the walk alternates
  // until 1000 steps are used and then gives null. A non-null result is thus never an indirect or
  // warning entry.
  for (int steps = 0; h != nullptr && steps < 1000; steps++) {
    if (h->type != kelv_link_hash_indirect && h->type != kelv_link_hash_warning) return h;
    h = h->u.i.link;
  }
  return nullptr;
}

// The hash entry of an input symbol that takes part in the link. A
// constructor symbol without one from the adding pass is looked up by name
// only when asked (before relocating for a format's own final link).
kelv_link_hash_entry *entry_of(kelv *output_kelv, kelv_link_info *info, asymbol *sym,
                               bool constructors = false) {
  // An entry already stored on the symbol wins over a lookup by name, so udata.p must be null or a
  // link hash entry for any symbol passed here.
  if (sym->udata.p != nullptr) return static_cast<kelv_link_hash_entry *>(sym->udata.p);
  if ((sym->flags & KELV_SYM_CONSTRUCTOR) != 0 && !constructors) return nullptr;
  // Only undefined references go through the wrapping lookup, which may turn the name into another
  // one; definitions and commons are looked up under their own name.
  if (kelv_is_und_section(sym->section))
    return kelv_wrapped_link_hash_lookup(output_kelv, info, sym->name, false, false, true);
  return kelv_link_hash_lookup(info->hash, sym->name, false, false, true);
}

// Whether a symbol of the input is written now (globals are written by the
// traversal of the table unless they are to stay in place); none for a
// symbol of no kind the link knows.
std::optional<bool> output_in_place(kelv *input_kelv, kelv_link_info *info, asymbol *sym) {
  if (stripped(info, sym->name)) return false;
  // The owner test matters because the caller may have replaced the input's symbol with the shared
  // one of the hash entry. That one can belong to another input, and only its owner may write it
  // in place.
  if ((sym->flags & (KELV_SYM_GLOBAL | KELV_SYM_WEAK)) != 0)
    return sym->the_kelv == input_kelv && (sym->flags & KELV_SYM_OUTPUT_IN_PLACE) != 0;
  if (kelv_is_ind_section(sym->section)) return false;
  // Tested ahead of the local case, so a debugging symbol that is also local follows the strip
  // mode and not the discard mode.
  if ((sym->flags & KELV_SYM_DEBUGGING) != 0) return info->strip == strip_none;
  if (kelv_is_und_section(sym->section) || kelv_is_com_section(sym->section)) return false;
  if ((sym->flags & KELV_SYM_LOCAL) != 0) {
    if ((sym->flags & KELV_SYM_WARNING) != 0) return false;
    switch (info->discard) {
      case discard_none: return true;
      case discard_all: return false;
      // Merging can move or drop the data a local label names, so in a final link labels in
      // mergeable sections are treated as under discard_l. In a relocatable link, or in any other
      // section, the local is kept.
      case discard_sec_merge:
        if (info->relocatable || (sym->section->flags & KELV_SEC_MERGE) == 0) return true;
        [[fallthrough]];
      case discard_l: return !kelv_is_local_label(input_kelv, sym);
    }
    return false;
  }
  if ((sym->flags & KELV_SYM_CONSTRUCTOR) != 0) return info->strip != strip_all;
  // No value tells the caller that the symbol fits no case, which it reports as an error; false
  // would drop the symbol silently.
  return std::nullopt;
}

}  // namespace

// Copies the final state of a hash entry into a symbol. It serves both the traversal that writes
// the globals and default_indirect_link_order when a format runs its own final link. KELV_SYM_WEAK
// is added for weak entries but not removed for others.
void set_symbol_from_hash(asymbol *sym, kelv_link_hash_entry *h) {
  switch (h->type) {
    case kelv_link_hash_new:
      // A constructor symbol while no constructors are built.
      if (sym->section != nullptr) {
        // A symbol that already has a section keeps it and its value; with an entry still new,
        // only a constructor symbol is expected here.
        KELV_ASSERT((sym->flags & KELV_SYM_CONSTRUCTOR) != 0, "linker", 2180);
      } else {
        // A symbol without a section becomes an absolute constructor symbol of value 0, so that
        // later code finds a section to look at.
        sym->flags |= KELV_SYM_CONSTRUCTOR;
        sym->section = &kelv_abs_section;
        sym->value = 0;
      }
      break;
    case kelv_link_hash_undefined:
      sym->section = &kelv_und_section;
      sym->value = 0;
      break;
    case kelv_link_hash_undefweak:
      sym->section = &kelv_und_section;
      sym->value = 0;
      sym->flags |= KELV_SYM_WEAK;
      break;
    case kelv_link_hash_defined:
      sym->section = h->u.def.section;
      sym->value = h->u.def.value;
      break;
    case kelv_link_hash_defweak:
      sym->flags |= KELV_SYM_WEAK;
      sym->section = h->u.def.section;
      sym->value = h->u.def.value;
      break;
    case kelv_link_hash_common:
      // For a common symbol the value is its size, not an address: a common block of 16 bytes
      // gives value 16.
      sym->value = h->u.c.size;
      // A common section the symbol already names is kept, since a format may have more than one.
      // Only a missing or undefined section is replaced by the standard one.
      if (sym->section == nullptr) {
        sym->section = &kelv_com_section;
      } else if (!kelv_is_com_section(sym->section)) {
        KELV_ASSERT(kelv_is_und_section(sym->section), "linker", 2225);
        sym->section = &kelv_com_section;
      }
      break;
    // The symbol is left as it is: these entries hold a link to another entry and no section or
    // value of their own. This function does not follow the link.
    case kelv_link_hash_indirect:
    case kelv_link_hash_warning:
      break;
  }
}

// Settles the values of one input's symbols from the hash table and appends those that are to be
// written in place. Remaining globals are left to the traversal. The linker_mark of the input
// sections must be set before this runs, or symbols of sections with contents are dropped.
bool _kelv_generic_link_output_symbols(kelv *output_kelv, kelv *input_kelv, kelv_link_info *info,
                                       size_t *psymalloc) {
  // Fills the input's outsymbols and symcount, which the loop below walks and the relocation code
  // later uses.
  if (!generic_link_read_symbols(input_kelv)) return false;

  if (info->create_object_symbols_section != nullptr) {
    // Gives the input one file symbol, named after it and placed in its first section that goes to
    // the chosen output section; the break keeps further matching sections from adding another.
    for (asection *sec = input_kelv->sections; sec != nullptr; sec = sec->next) {
      if (sec->output_section != info->create_object_symbols_section) continue;
      asymbol *newsym = kelv_make_empty_symbol(input_kelv);
      if (newsym == nullptr) return false;
      newsym->name = input_kelv->filename;
      newsym->value = 0;
      newsym->flags = KELV_SYM_LOCAL | KELV_SYM_FILE;
      newsym->section = sec;
      if (!generic_add_output_symbol(output_kelv, psymalloc, newsym)) return false;
      break;
    }
  }

  asymbol **sym_ptr = input_kelv->outsymbols;
  asymbol **sym_end = sym_ptr + input_kelv->symcount;
  for (; sym_ptr < sym_end; sym_ptr++) {
    asymbol *sym = *sym_ptr;
    kelv_link_hash_entry *h = nullptr;
    if (takes_part_in_link(sym)) {
      // A constructor symbol with no stored entry gives null here, and so keeps the value and
      // section it had in the input.
      h = entry_of(output_kelv, info, sym);
      if (h != nullptr) {
        // The cast holds only for a table made of generic_link_hash_entry. When the symbol is
        // swapped below, the input's table slot changes too, so relocations read through
        // outsymbols refer to the shared symbol.
        auto *gh = reinterpret_cast<generic_link_hash_entry *>(h);
        // One symbol for all references when the table is the input's own.
        if (info->hash->creator == input_kelv->xvec && gh->sym != nullptr) *sym_ptr = sym = gh->sym;
        // Indirect and warning entries give the values of the entry they
        // end at; one that ends nowhere leaves the symbol undefined.
        kelv_link_hash_entry *def = follow_links(h);
        // The values come from the entry at the end of the chain, but the written mark further
        // down goes on h, the entry of the symbol's own name.
        switch (def != nullptr ? def->type : kelv_link_hash_undefined) {
          case kelv_link_hash_new:
            _kelv_abort("linker", 2371, "_kelv_generic_link_output_symbols");
          case kelv_link_hash_undefined:
          case kelv_link_hash_indirect:
          case kelv_link_hash_warning:
            break;
          case kelv_link_hash_undefweak:
            sym->flags |= KELV_SYM_WEAK;
            break;
          case kelv_link_hash_defined:
            sym->flags |= KELV_SYM_GLOBAL;
            // The symbol now has an ordinary definition, so the constructor flag goes; otherwise
            // it would still be taken for a constructor.
            sym->flags &= ~KELV_SYM_CONSTRUCTOR;
            sym->value = def->u.def.value;
            sym->section = def->u.def.section;
            break;
          case kelv_link_hash_defweak:
            sym->flags |= KELV_SYM_WEAK;
            sym->flags &= ~KELV_SYM_CONSTRUCTOR;
            sym->value = def->u.def.value;
            sym->section = def->u.def.section;
            break;
          case kelv_link_hash_common:
            sym->value = def->u.c.size;
            sym->flags |= KELV_SYM_GLOBAL;
            if (!kelv_is_com_section(sym->section)) {
              KELV_ASSERT(kelv_is_und_section(sym->section), "linker", 2405);
              sym->section = &kelv_com_section;
            }
            break;
        }
      }
    }

    // An input can hold a symbol of no kind (an ELF binding other than
    // local, global and weak gives one): the link cannot place it.
    std::optional<bool> in_place = output_in_place(input_kelv, info, sym);
    if (!in_place) {
      _kelv_error_handler(kelv_msg("%s: symbol %s: neither local nor global, nor of any other kind "
                                   "a link can place"),
                          kelv_archive_filename(input_kelv), sym->name);
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    // The mark counts only for sections with contents. Undefined, absolute and zero-initialised
    // sections have none, so their symbols are not dropped for lack of it.
    bool output = *in_place;
    // Symbols of sections left out of the output are left out too.
    if ((sym->section->flags & KELV_SEC_HAS_CONTENTS) != 0 && !sym->section->linker_mark)
      output = false;
    if (output) {
      if (!generic_add_output_symbol(output_kelv, psymalloc, sym)) return false;
      // Keeps the later traversal from appending the same global a second time.
      if (h != nullptr) reinterpret_cast<generic_link_hash_entry *>(h)->written = true;
    }
  }
  return true;
}

// Called once per hash entry. It appends the global unless it was written in place or is stripped;
// true continues the traversal, false stops it.
bool _kelv_generic_link_write_global_symbol(kelv_link_hash_entry *entry, void *data) {
  auto *wginfo = static_cast<generic_write_global_symbol_info *>(data);
  auto *h = reinterpret_cast<generic_link_hash_entry *>(entry);
  // A warning entry stands in front of the real one, so the real one is written instead.
  if (h->root.type == kelv_link_hash_warning) {
    h = reinterpret_cast<generic_link_hash_entry *>(h->root.u.i.link);
    if (h == nullptr) return true;
  }
  // The real entry can be reached both directly and through its warning entry; the mark lets only
  // the first visit write it.
  if (h->written) return true;
  h->written = true;
  if (stripped(wginfo->info, h->root.root.string)) return true;

  asymbol *sym = h->sym;
  if (sym == nullptr) {
    sym = kelv_make_empty_symbol(wginfo->output_kelv);
    if (sym == nullptr) {
      wginfo->failed = true;
      return false;
    }
    // The name is the hash table's own string, not a copy, so the table must outlive the output
    // symbols.
    sym->name = h->root.root.string;
    sym->flags = 0;
  }
  set_symbol_from_hash(sym, &h->root);
  // Set for every symbol written here, weak and undefined ones included.
  sym->flags |= KELV_SYM_GLOBAL;
  if (!generic_add_output_symbol(wginfo->output_kelv, wginfo->psymalloc, sym))
    _kelv_abort("linker", 2494, "_kelv_generic_link_write_global_symbol");
  return true;
}

namespace {

// A relocation of an input in another format than the link's against a
// global symbol cannot be kept: the output symbol table holds the global
// entries, and only inputs of the link's own format share their symbols
// with them. Refused with a message that says so.
bool relocation_kept(kelv *abfd, kelv_link_info *info, kelv *input_kelv, const arelent *r) {
  const asymbol *sym = r->sym_ptr_ptr != nullptr ? *r->sym_ptr_ptr : nullptr;
  // Kept without question: a relocation with no symbol, an input of the link's own format, a
  // symbol outside the hash table, and a section symbol.
  if (sym == nullptr || info->hash->creator == input_kelv->xvec || !takes_part_in_link(sym) ||
      (sym->flags & KELV_SYM_SECTION_SYM) != 0)
    return true;
  _kelv_error_handler(
      kelv_msg("%s: cannot keep the relocation against `%s' in a relocatable link from %s "
               "into %s: global symbols are shared only among inputs of the output's format"),
      kelv_archive_filename(input_kelv), sym->name, input_kelv->xvec->name, abfd->xvec->name);
  kelv_set_error(kelv_error_wrong_format);
  return false;
}

// Output relocations of a relocatable link: room for every relocation
// order and every relocation of an input section, in each output section.
bool allocate_output_relocs(kelv *abfd, kelv_link_info *info) {
  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    kelv_size_type count = 0;
    // An output section with two relocation orders and one input section holding five relocations
    // gets 2 + 5 = 7 slots.
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
      if (p->type == kelv_section_reloc_link_order || p->type == kelv_symbol_reloc_link_order) {
        ++count;
      } else if (p->type == kelv_indirect_link_order) {
        asection *input_section = p->u.indirect.section;
        kelv *input_kelv = input_section->owner;
        long relsize = input_kelv->xvec->_get_reloc_upper_bound(input_kelv, input_section);
        if (relsize < 0) return false;
        arelent **relocs = static_cast<arelent **>(kelv_malloc(static_cast<kelv_size_type>(relsize)));
        if (relocs == nullptr && relsize != 0) return false;
        // Needs the input's outsymbols, so the symbol pass must have run first. The relocations
        // are read here only to be checked and counted.
        long reloc_count = input_kelv->xvec->_kelv_canonicalize_reloc(
            input_kelv, input_section, relocs, input_kelv->outsymbols);
        bool kept = true;
        for (long i = 0; i < reloc_count && kept; i++)
          kept = relocation_kept(abfd, info, input_kelv, relocs[i]);
        std::free(relocs);
        // Tested after the free, so both failures release the buffer.
        if (reloc_count < 0 || !kept) return false;
        KELV_ASSERT(static_cast<unsigned long>(reloc_count) == input_section->reloc_count,
                    "linker", 2048);
        count += static_cast<kelv_size_type>(reloc_count);
      }
    }
    // The count must fit in 32 bits; 0xffffffff itself still passes.
    if (count > 0xffffffffu) {
      kelv_set_error(kelv_error_file_too_big);
      return false;
    }
    // From here on reloc_count is the next free slot of orelocation and not the total: it starts
    // at 0 and grows as relocations are filed.
    o->reloc_count = 0;
    if (count > 0) {
      o->orelocation = static_cast<arelent **>(kelv_alloc(abfd, count * sizeof(arelent *)));
      if (o->orelocation == nullptr) return false;
      o->flags |= KELV_SEC_RELOC;
    }
  }
  return true;
}

}  // namespace

// The order of the phases matters. Marking precedes the symbol pass, which tests the marks; inputs
// precede the globals, which skip what is already written; relocation slots need the symbols read;
// and the link orders fill those slots last.
bool _kelv_generic_final_link(kelv *abfd, kelv_link_info *info) {
  abfd->outsymbols = nullptr;
  abfd->symcount = 0;
  size_t outsymalloc = 0;

  // Input sections taken into the output.
  for (asection *o = abfd->sections; o != nullptr; o = o->next)
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next)
      if (p->type == kelv_indirect_link_order) p->u.indirect.section->linker_mark = true;

  for (kelv *sub = info->input_kelvs; sub != nullptr; sub = sub->link_next)
    if (!_kelv_generic_link_output_symbols(abfd, sub, info, &outsymalloc)) return false;

  generic_write_global_symbol_info wginfo{info, abfd, &outsymalloc, false};
  kelv_link_hash_traverse(info->hash, _kelv_generic_link_write_global_symbol, &wginfo);
  if (wginfo.failed) return false;
  // Ends the table after the last symbol. It may grow the array, so it can fail like any other
  // append.
  if (!generic_add_output_symbol(abfd, &outsymalloc, nullptr)) return false;

  if (info->relocatable && !allocate_output_relocs(abfd, info)) return false;

  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
      bool ok;
      switch (p->type) {
        case kelv_section_reloc_link_order:
        case kelv_symbol_reloc_link_order:
          ok = _kelv_generic_reloc_link_order(abfd, info, o, p);
          break;
        case kelv_indirect_link_order:
          // The true says that the symbols already have their final values from the passes above,
          // so they are not set again.
          ok = default_indirect_link_order(abfd, info, o, p, true);
          break;
        default:
          ok = _kelv_default_link_order(abfd, info, o, p);
          break;
      }
      if (!ok) return false;
    }
  }
  return true;
}

// Turns a relocation order into one output relocation. The slots must have been allocated, and for
// a symbol order the globals must have been written.
bool _kelv_generic_reloc_link_order(kelv *abfd, kelv_link_info *info, asection *sec,
                                    kelv_link_order *link_order) {
  if (!info->relocatable || sec->orelocation == nullptr)
    _kelv_abort("linker", 2560, "_kelv_generic_reloc_link_order");
  auto *r = static_cast<arelent *>(kelv_zalloc(abfd, sizeof(arelent)));
  if (r == nullptr) return false;
  kelv_link_order_reloc *p = link_order->u.reloc.p;
  // The address is the offset within the output section, not a full address.
  r->address = link_order->offset;
  r->howto = kelv_reloc_type_lookup(abfd, p->reloc);
  if (r->howto == nullptr) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }

  if (link_order->type == kelv_section_reloc_link_order) {
    r->sym_ptr_ptr = p->u.section->symbol_ptr_ptr;
  } else {
    auto *h = reinterpret_cast<generic_link_hash_entry *>(
        kelv_wrapped_link_hash_lookup(abfd, info, p->u.name, false, false, true));
    // An entry that was not written has no place in the output table to refer to. The callback
    // reports it, and the link fails whatever the callback answers.
    if (h == nullptr || !h->written) {
      if (!info->callbacks->unattached_reloc(info, p->u.name, nullptr, nullptr, 0)) return false;
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    // Stores the address of the entry's field, so the hash entry must live as long as the
    // relocation.
    r->sym_ptr_ptr = &h->sym;
  }

  // The addend goes to one place only: into the record, or into the section contents with 0 in the
  // record. Having it in both would count it twice.
  if (!r->howto->partial_inplace) {
    r->addend = p->addend;
  } else {
    kelv_size_type size = kelv_get_reloc_size(r->howto);
    // The buffer starts as zeros, so after the call it holds the addend alone: for a plain 32-bit
    // field, addend 16 is stored as 16.
    std::vector<kelv_byte> buf(size);
    kelv_reloc_status_type rstat = _kelv_relocate_contents(r->howto, abfd, p->addend, buf.data());
    // An overflow is the callback's decision: false ends the link, true goes on and writes the
    // buffer as it stands.
    if (rstat == kelv_reloc_overflow) {
      const char *name = link_order->type == kelv_section_reloc_link_order ? p->u.section->name
                                                                           : p->u.name;
      if (!info->callbacks->reloc_overflow(info, name, r->howto->name, p->addend, nullptr,
                                           nullptr, 0))
        return false;
    } else if (rstat != kelv_reloc_ok) {
      _kelv_abort("linker", 2617, "_kelv_generic_reloc_link_order");
    }
    // Section contents are addressed in octets: at two octets per byte, offset 0x10 becomes 0x20.
    file_ptr loc = static_cast<file_ptr>(link_order->offset * kelv_octets_per_byte(abfd));
    if (!kelv_set_section_contents(abfd, sec, buf.data(), loc, size)) return false;
    r->addend = 0;
  }
  // Relies on allocate_output_relocs having counted this order, which guarantees it a slot.
  sec->orelocation[sec->reloc_count++] = r;
  return true;
}

kelv_link_order *kelv_new_link_order(kelv *abfd, asection *section) {
  auto *n = static_cast<kelv_link_order *>(kelv_zalloc(abfd, sizeof(kelv_link_order)));
  if (n == nullptr) return nullptr;
  // The caller must set the real type and its data; an order left undefined aborts in
  // _kelv_default_link_order.
  n->type = kelv_undefined_link_order;
  // Appending at the tail keeps the orders in the sequence they were made, which is also the
  // sequence in which the final link performs them.
  if (section->link_order_tail != nullptr)
    section->link_order_tail->next = n;
  else
    section->link_order_head = n;
  section->link_order_tail = n;
  return n;
}

bool _kelv_default_link_order(kelv *abfd, kelv_link_info *info, asection *sec,
                              kelv_link_order *link_order) {
  switch (link_order->type) {
    case kelv_indirect_link_order:
      // The false marks a format's own final link, so the input's symbols are brought up to date
      // before relocating.
      return default_indirect_link_order(abfd, info, sec, link_order, false);
    case kelv_data_link_order:
      return default_data_link_order(abfd, info, sec, link_order);
    default:
      // Relocation orders end here as well: a final link must handle them before it falls back to
      // this function.
      _kelv_abort("linker", 2680, "_kelv_default_link_order");
  }
}

bool default_data_link_order(kelv *abfd, kelv_link_info *, asection *sec,
                             kelv_link_order *link_order) {
  KELV_ASSERT((sec->flags & KELV_SEC_HAS_CONTENTS) != 0, "linker", 2700);
  kelv_size_type size = link_order->size;
  if (size == 0) return true;
  const kelv_byte *fill = link_order->u.data.contents;
  kelv_size_type fill_size = link_order->u.data.size;
  std::vector<kelv_byte> buf;
  // A pattern at least as long as the order takes none of these branches and is written straight
  // from the order, cut to size bytes.
  if (fill_size == 0 || fill == nullptr) {
    buf.assign(size, 0);  // no pattern: zeros
    fill = buf.data();
  } else if (fill_size < size) {
    buf.resize(size);
    if (fill_size == 1) {
      std::memset(buf.data(), fill[0], size);
    } else {
      kelv_size_type at = 0;
      // Whole copies first, then the rest: size 10 with a 4-byte pattern copies at 0 and 4, stops
      // at 8 and copies 2 more bytes. The pattern always starts afresh at the order's beginning.
      for (; size - at >= fill_size; at += fill_size) std::memcpy(buf.data() + at, fill, fill_size);
      if (at < size) std::memcpy(buf.data() + at, fill, size - at);
    }
    fill = buf.data();
  }
  file_ptr loc = static_cast<file_ptr>(link_order->offset * kelv_octets_per_byte(abfd));
  return kelv_set_section_contents(abfd, sec, fill, loc, size);
}

bool default_indirect_link_order(kelv *output_kelv, kelv_link_info *info,
                                 asection *output_section, kelv_link_order *link_order,
                                 bool generic_linker) {
  // The caller must have laid out the output: the input section's output section, offset and
  // cooked size have to agree with the order.
  KELV_ASSERT((output_section->flags & KELV_SEC_HAS_CONTENTS) != 0, "linker", 2750);
  if (link_order->size == 0) return true;
  asection *input_section = link_order->u.indirect.section;
  kelv *input_kelv = input_section->owner;
  KELV_ASSERT(input_section->output_section == output_section, "linker", 2757);
  KELV_ASSERT(input_section->output_offset == link_order->offset, "linker", 2758);
  KELV_ASSERT(input_section->_cooked_size == link_order->size, "linker", 2759);
  // The order writes size bytes of the contents: never more than there are.
  if (link_order->size > input_section->_raw_size) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }

  // Without slots in the output section the input's relocations would have nowhere to go, so the
  // link is refused before anything is read.
  if (info->relocatable && input_section->reloc_count > 0 &&
      output_section->orelocation == nullptr) {
    _kelv_error_handler(kelv_msg("Attempt to do relocatable link with %s input and %s output"),
                        input_kelv->xvec->name, output_kelv->xvec->name);
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }

  if (!generic_linker) {
    // A format's own final link: the input's symbols get their final values.
    if (!generic_link_read_symbols(input_kelv)) return false;
    asymbol **sympp = input_kelv->outsymbols;
    asymbol **symppend = sympp + input_kelv->symcount;
    for (; sympp < symppend; sympp++) {
      asymbol *sym = *sympp;
      if (!takes_part_in_link(sym)) continue;
      // Constructor symbols are looked up by name here, unlike in the generic symbol pass.
      kelv_link_hash_entry *h = entry_of(output_kelv, info, sym, true);
      if (h != nullptr) set_symbol_from_hash(sym, h);
    }
  }

  // A section may be relocated only once; a second pass would apply its relocations to contents
  // already changed.
  if (input_section->reloc_done) _kelv_abort("linker", 2800, "default_indirect_link_order");

  // The buffer takes the whole raw section, while only the order's size is written: with raw size
  // 64 and cooked size 48, 64 bytes are allocated and 48 written.
  kelv_size_type sec_size = input_section->_raw_size;
  auto *contents = static_cast<kelv_byte *>(kelv_malloc(sec_size));
  if (contents == nullptr && sec_size != 0) return false;
  kelv_byte *new_contents = kelv_get_relocated_section_contents(
      output_kelv, info, link_order, contents, info->relocatable, input_kelv->outsymbols);
  bool ok = new_contents != nullptr;
  if (ok) {
    file_ptr loc = static_cast<file_ptr>(link_order->offset * kelv_octets_per_byte(output_kelv));
    ok = kelv_set_section_contents(output_kelv, output_section, new_contents, loc,
                                   link_order->size);
  }
  // Frees the buffer allocated here, after new_contents has been written, since the two may be the
  // same memory.
  std::free(contents);
  return ok;
}

// Counts from the given order to the end of the list; null gives 0. Relocations inside input
// sections are not included, unlike in allocate_output_relocs.
unsigned int _kelv_count_link_order_relocs(kelv_link_order *link_order) {
  unsigned int c = 0;
  for (kelv_link_order *l = link_order; l != nullptr; l = l->next)
    if (l->type == kelv_section_reloc_link_order || l->type == kelv_symbol_reloc_link_order) ++c;
  return c;
}

// Answers false for every section without looking at it.
bool _kelv_generic_link_split_section(kelv *, asection *) { return false; }
