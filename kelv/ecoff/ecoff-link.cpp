// The ECOFF linker: its link hash table, adding the external symbols of
// objects and archive members, and the final link that merges the inputs'
// symbolic debug information, writes the external symbols, chooses gp,
// relocates every input section through the back end and writes the
// relocation records of a relocatable output.
#include "ecoff/ecoff-link.h"
#include "ecoff/ecoff-debug-merge.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Strong and weak definitions both count; a common symbol does not, so ecoff_link_add_externals
// may still let a common record replace a saved reference to it.
bool defined(const kelv_link_hash_entry *h) {
  return h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak;
}

// Builds an entry in layers: it allocates the full ECOFF size when given no storage, lets the
// generic constructor fill the front part, then sets the ECOFF fields. The casts between the entry
// types rest on the generic entry being the first part of ecoff_link_hash_entry.
kelv_hash_entry *ecoff_link_hash_newfunc(kelv_hash_entry *entry, kelv_hash_table *table,
                                         const char *string) {
  if (entry == nullptr) {
    entry = static_cast<kelv_hash_entry *>(kelv_hash_allocate(table, sizeof(ecoff_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _kelv_link_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *ret = reinterpret_cast<ecoff_link_hash_entry *>(entry);
    // An index of -1 means that the symbol has no record in the output yet.
    // ecoff_link_write_external replaces it, and ecoff_reloc_link_order tests for it before naming
    // the symbol in a relocation.
    ret->indx = -1;
    // Null until an ECOFF input supplies a record in esym; ecoff_link_write_external makes up a
    // record for a symbol that still has none.
    ret->akelv = nullptr;
    ret->written = 0;
    ret->small = 0;
    std::memset(&ret->esym, 0, sizeof ret->esym);
  }
  return entry;
}

// The section and value of an external record by its storage class;
// none for a class that defines nothing the link knows.
asection *external_section(kelv *abfd, const EXTR &esym, kelv_vma *value) {
  // Storage classes that stand for a named section. Common, absolute and undefined classes have no
  // such section and are left to the switch below.
  static constexpr struct {
    unsigned sc;
    const char *name;
  } named[] = {
      {scText, ".text"}, {scData, ".data"}, {scBss, ".bss"},   {scSData, ".sdata"},
      {scSBss, ".sbss"}, {scRData, ".rdata"}, {scInit, ".init"}, {scFini, ".fini"},
      {scRConst, ".rconst"},
  };
  *value = esym.asym.value;
  for (const auto &n : named) {
    if (esym.asym.sc != n.sc) continue;
    asection *s = kelv_get_section_by_name(abfd, n.name);
    // The record may name a section that the object has no header for, so an empty one is made to
    // hold the definition.
    if (s == nullptr) s = kelv_make_section(abfd, n.name);
    // The record holds an address while the link wants an offset in the section: a value of
    // 0x400120 in a section at 0x400000 becomes 0x120.
    if (s != nullptr) *value -= s->vma;
    return s;
  }
  switch (esym.asym.sc) {
    case scAbs: return &kelv_abs_section;
    case scUndefined: case scSUndefined: return &kelv_und_section;
    case scCommon:
      // For a common symbol the value is its size. With a gp_size of 8, a symbol of 8 bytes goes
      // to the small common section and one of 9 bytes to the ordinary one.
      if (esym.asym.value > ecoff_data(abfd)->gp_size) return &kelv_com_section;
      return _kelv_ecoff_scom_section();
    case scSCommon: return _kelv_ecoff_scom_section();
    default: return nullptr;
  }
}

// The name of an external record, when its string offset and the string
// lie inside the external strings.
const char *external_name(const ecoff_debug_info &debug, const EXTR &esym) {
  kelv_size_type max = static_cast<kelv_size_type>(debug.symbolic_header.issExtMax);
  if (debug.ssext == nullptr || esym.asym.iss < 0 ||
      static_cast<kelv_size_type>(esym.asym.iss) >= max)
    return nullptr;
  const char *s = debug.ssext + esym.asym.iss;
  // The search for the terminator stops at the end of the table: with 10 bytes of strings and an
  // offset of 7, just 3 bytes are looked at. A string that runs off the end is refused, so callers
  // can use the result as a C string.
  if (std::memchr(s, 0, max - static_cast<kelv_size_type>(esym.asym.iss)) == nullptr)
    return nullptr;
  return s;
}

// Fills the debug_info of the input, from which the functions below take the external records,
// their strings and the header counts. It has to succeed before they look at any of these.
bool read_externals(kelv *abfd) {
  ecoff_tdata *t = ecoff_data(abfd);
  return _kelv_ecoff_slurp_symbolic_info(abfd, nullptr, &t->debug_info);
}

// Enters the external records of one object into the link's hash table. The caller must already
// have run read_externals on it; an object without external records succeeds and adds nothing.
bool ecoff_link_add_externals(kelv *abfd, kelv_link_info *info) {
  ecoff_tdata *t = ecoff_data(abfd);
  const ecoff_debug_info &debug = t->debug_info;
  const ecoff_debug_swap &swap = ecoff_backend(abfd)->debug_swap;
  const int32_t count = debug.symbolic_header.iextMax;
  if (count <= 0 || debug.external_ext == nullptr) return true;
  // One slot for each external record, at the same index. The array starts zeroed, so a record
  // skipped below leaves a null slot, and it is allocated on the input rather than freed here.
  auto **hashes = static_cast<ecoff_link_hash_entry **>(
      kelv_zalloc(abfd, static_cast<kelv_size_type>(count) * sizeof(ecoff_link_hash_entry *)));
  if (hashes == nullptr) return false;
  t->sym_hashes = hashes;
  // Entries are of the ECOFF type only if the hash table was created for this flavour. In a table
  // of another flavour the akelv, esym and small fields do not exist and must not be touched.
  const bool same_flavour = info->hash->creator->flavour == abfd->xvec->flavour;

  for (int32_t i = 0; i < count; ++i) {
    EXTR esym;
    swap.swap_ext_in(abfd, static_cast<const char *>(debug.external_ext) + i * swap.external_ext_size,
                     &esym);
    // Other symbol types do not take part in symbol resolution, and their slot in the hashes array
    // stays null.
    switch (esym.asym.st) {
      case stGlobal: case stStatic: case stLabel: case stProc: case stStaticProc: break;
      default: continue;
    }
    kelv_vma value;
    asection *section = external_section(abfd, esym, &value);
    if (section == nullptr) continue;
    const char *name = external_name(debug, esym);
    // A bad name fails the link here, whereas the archive test below passes over such a record,
    // since there it merely decides whether a member is wanted.
    if (name == nullptr) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    kelv_link_hash_entry *h = nullptr;
    if (!_kelv_generic_link_add_one_symbol(info, abfd, name,
                                           esym.weakext ? KELV_SYM_WEAK : KELV_SYM_GLOBAL,
                                           section, value, nullptr, true, true, &h))
      return false;
    auto *eh = reinterpret_cast<ecoff_link_hash_entry *>(h);
    hashes[i] = eh;
    if (!same_flavour || eh == nullptr) continue;

    // A definition replaces a saved reference; a common symbol never
    // replaces a definition.
    if (eh->akelv == nullptr ||
        (!kelv_is_und_section(section) && !kelv_is_com_section(section)) ||
        (kelv_is_com_section(section) && !defined(&eh->root))) {
      // The input is saved together with its record because the file index in the record counts
      // that input's files. ecoff_link_write_external needs both to map it to the output's
      // numbering.
      eh->akelv = abfd;
      eh->esym = esym;
    }
    // The mark stays once set. A small undefined reference in one input thus makes the symbol
    // small even when its common record comes from another input, read earlier or later.
    if (esym.asym.sc == scSUndefined) eh->small = 1;
    // A small reference expects the symbol within reach of gp, so a common symbol that sits in
    // another section is moved to .scommon. The name test leaves one that is already there alone.
    if (eh->small && eh->root.type == kelv_link_hash_common &&
        std::strcmp(eh->root.u.c.p->section->name, ".scommon") != 0) {
      asection *scommon = kelv_get_section_by_name(abfd, ".scommon");
      if (scommon == nullptr) scommon = kelv_make_section(abfd, ".scommon");
      if (scommon == nullptr) return false;
      kelv_set_section_flags(abfd, scommon, KELV_SEC_ALLOC);
      eh->root.u.c.p->section = scommon;
      // The saved record has to agree with the move, or the output would list the symbol as
      // ordinary common.
      if (eh->esym.asym.sc == scCommon) eh->esym.asym.sc = scSCommon;
    }
  }
  return true;
}

// The name of a section in a message: a section of no name (a garbage
// section table's) by its header's index.
std::string shown_name(const asection *s) {
  if (s->name != nullptr && *s->name != '\0') return s->name;
  // A nameless section whose target_index is 3 is shown as "[3]".
  return "[" + std::to_string(s->target_index) + "]";
}

// A section whose type flags make it loaded but which has no contents in
// the file (a .bss with a data flag, say) cannot be linked: its output
// section would be given a file position with no room in the file.
bool sections_linkable(kelv *abfd) {
  for (const asection *s = abfd->sections; s != nullptr; s = s->next) {
    // The masked comparison picks sections with the load flag set and the contents flag clear. An
    // empty section passes, since it needs no room in the file.
    if ((s->flags & (KELV_SEC_LOAD | KELV_SEC_HAS_CONTENTS)) != KELV_SEC_LOAD || s->_raw_size == 0)
      continue;
    _kelv_error_handler(kelv_msg("%s: section %s: loaded, but its 0x%llx bytes are not in the file"),
                        kelv_archive_filename(abfd), shown_name(s).c_str(),
                        static_cast<unsigned long long>(s->_raw_size));
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }
  return true;
}

bool ecoff_link_add_object_symbols(kelv *abfd, kelv_link_info *info) {
  // The sections are checked before any symbol is read, so a refused object leaves nothing in the
  // link's hash table.
  if (!sections_linkable(abfd) || !read_externals(abfd)) return false;
  return ecoff_link_add_externals(abfd, info);
}

// Member test of the archive scan: needed when one of its externals
// defines a symbol the link holds as undefined.
bool ecoff_link_check_archive_element(kelv *abfd, kelv_link_info *info, bool *pneeded) {
  *pneeded = false;
  // The symbols are read before the member is known to be needed; if it is, they serve again for
  // ecoff_link_add_externals below.
  if (!read_externals(abfd)) return false;
  const ecoff_debug_info &debug = ecoff_data(abfd)->debug_info;
  const ecoff_debug_swap &swap = ecoff_backend(abfd)->debug_swap;
  for (int32_t i = 0; i < debug.symbolic_header.iextMax && debug.external_ext != nullptr; ++i) {
    EXTR esym;
    swap.swap_ext_in(abfd, static_cast<const char *>(debug.external_ext) + i * swap.external_ext_size,
                     &esym);
    // Static symbols and static procedures do not make a member needed, although
    // ecoff_link_add_externals does enter them once the member is in.
    if (esym.asym.st != stGlobal && esym.asym.st != stLabel && esym.asym.st != stProc) continue;
    // These classes define the symbol, common included: a member that has just a common record for
    // an undefined name is pulled in. Undefined classes fall to the default and are passed over.
    switch (esym.asym.sc) {
      case scText: case scData: case scBss: case scAbs: case scSData: case scSBss:
      case scRData: case scCommon: case scSCommon: case scInit: case scFini: case scRConst:
        break;
      default:
        continue;
    }
    const char *name = external_name(debug, esym);
    if (name == nullptr) continue;
    kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, name, false, false, true);
    // The type must be exactly undefined. A weak undefined reference, a common symbol or one
    // already defined does not call for the member.
    if (h == nullptr || h->type != kelv_link_hash_undefined) continue;
    // The callback is told of the member before its symbols go in, and its refusal ends the scan
    // with a failure.
    if (!sections_linkable(abfd) || !info->callbacks->add_archive_element(info, abfd, name))
      return false;
    if (!ecoff_link_add_externals(abfd, info)) return false;
    *pneeded = true;
    // One match is enough, because ecoff_link_add_externals has entered all the usable records of
    // the member, not just the matching one.
    return true;
  }
  return true;
}

// The slot of `name` in an archive's hashed map, following the probe
// sequence; -1 when the map does not hold it, -2 for a map that cannot
// be searched (its slots or names do not lie in it).
long find_in_armap(const ecoff_raw_armap &raw, unsigned int hashsize, unsigned int hlog,
                   const char *name, const kelv_target *xvec) {
  // The map starts with a 4-byte slot count, followed by slots of 8 bytes: a name offset, then a
  // file position. Four more bytes precede the names, so with 4 slots the slots fill bytes 4 to 35
  // and the names start at 40.
  const kelv_byte *slots = raw.map + 4;
  const kelv_size_type strings_at = 8 + 8 * kelv_size_type{hashsize};
  // The subtraction cannot wrap because the caller has checked that the map is at least strings_at
  // bytes long.
  const kelv_size_type strings_size = raw.size - strings_at;
  unsigned int rehash = 0;
  // The hash gives the first slot and, through rehash, the step to use after a collision.
  unsigned int slot = ecoff_armap_hash(name, &rehash, hashsize, hlog);
  // A probe sequence of more steps than slots goes round in circles.
  for (unsigned int probes = 0; probes < hashsize; ++probes) {
    if (slot >= hashsize) return -2;
    // A file position of zero marks an empty slot. The name would have been stored there at the
    // latest, so the probe can stop.
    if (xvec->kelv_h_getx32(slots + 8 * slot + 4) == 0) return -1;
    kelv_vma at = xvec->kelv_h_getx32(slots + 8 * slot);
    if (at >= strings_size) return -2;
    // The spare NUL after the map ends every name inside the block.
    const char *slot_name = reinterpret_cast<const char *>(raw.map + strings_at + at);
    if (slot_name[0] == name[0] && std::strcmp(slot_name, name) == 0) return slot;
    // The mask wraps the index and works only for a power of two: with 8 slots, slot 6 and a step
    // of 3 lead to 9 & 7, which is slot 1.
    slot = (slot + rehash) & (hashsize - 1);
  }
  // The probes ran out without meeting an empty slot or the name, which counts as not found rather
  // than as a bad map.
  return -1;
}

// Pulls in the members that define the link's undefined symbols, looking
// each one up in the archive's hashed map.
bool ecoff_link_add_archive_symbols(kelv *abfd, kelv_link_info *info) {
  if (!abfd->has_armap) {
    // An archive with no map is accepted when no first member can be opened, as there is then
    // nothing to search. With a member present, the missing map is an error.
    if (kelv_openr_next_archived_file(abfd, nullptr) == nullptr) return true;
    kelv_set_error(kelv_error_no_armap);
    return false;
  }
  const auto *raw = static_cast<const ecoff_raw_armap *>(kelv_ardata(abfd)->tdata);
  // A COFF/System V map has no hashed table to search.
  if (raw == nullptr)
    return _kelv_generic_link_add_archive_symbols(abfd, info, ecoff_link_check_archive_element);

  auto bad_map = [] {
    kelv_set_error(kelv_error_bad_value);
    return false;
  };
  // The slot count itself takes 4 bytes, so a shorter map cannot even be measured.
  if (raw->size < 4) return bad_map();
  const kelv_target *xvec = abfd->xvec;
  const kelv_size_type hashsize = xvec->kelv_h_getx32(raw->map);
  // Becomes the base-two logarithm of the slot count: 1024 slots give 10. A count of 0 leaves it
  // at 0, and since 1 differs from 0 such a map is rejected by the test below.
  unsigned int hlog = 0;
  while (hlog < 32 && (kelv_size_type{1} << hlog) < hashsize) ++hlog;
  // Hashing takes the top bits: only a power of two of slots can be searched.
  if ((kelv_size_type{1} << hlog) != hashsize) {
    _kelv_error_handler(kelv_msg("%s: symbol map of %llu slots, which is not a power of two"),
                        abfd->filename, static_cast<unsigned long long>(hashsize));
    return bad_map();
  }
  // This bound is what lets find_in_armap read all the slots without checking: 1024 slots need a
  // map of at least 8200 bytes.
  if (8 + 8 * hashsize > raw->size) return bad_map();
  const ecoff_backend_data *backend = ecoff_backend(abfd);

  // The walk holds the address of a link rather than an entry, so entries appended to the list
  // while a member is being added are still reached in this same pass.
  kelv_link_hash_entry **pundef = &info->hash->undefs;
  while (*(pundef = _kelv_link_next_undef(info->hash, pundef)) != nullptr) {
    kelv_link_hash_entry *h = *pundef;
    // The step comes before the tests below, so that each of their continue statements moves on to
    // the next symbol instead of meeting this one again.
    pundef = &h->next;
    // A common symbol does not pull a member in.
    if (h->type == kelv_link_hash_common) continue;

    long slot = find_in_armap(*raw, static_cast<unsigned int>(hashsize), hlog, h->root.string, xvec);
    // A malformed map ends the link, while a name that the map does not hold just leaves the
    // symbol undefined for later inputs.
    if (slot == -2) return bad_map();
    if (slot < 0) continue;
    // The second word of the slot is the position of the member that defines the name.
    file_ptr filepos = xvec->kelv_h_getx32(raw->map + 4 + 8 * slot + 4);
    kelv *element = backend->get_elt_at_filepos(abfd, filepos);
    if (element == nullptr) return false;
    // A map that names a member twice must not add its symbols twice.
    if (element->archive_pass == -1) continue;
    if (!kelv_check_format(element, kelv_object)) return false;
    // Marked before its symbols are added, so that a later undefined symbol that leads to the same
    // member skips it.
    element->archive_pass = -1;
    if (!info->callbacks->add_archive_element(info, element, h->root.string) ||
        !ecoff_link_add_object_symbols(element, info))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Final link
// ---------------------------------------------------------------------------

struct extsym_info {
  kelv *abfd;
  kelv_link_info *info;
};

// Called for each entry of the hash table by the final link. It settles the symbol's record from
// the link's outcome and appends it to the output's externals; symbols left out return true so
// that the walk goes on.
bool ecoff_link_write_external(kelv_link_hash_entry *root, void *data) {
  auto *h = reinterpret_cast<ecoff_link_hash_entry *>(root);
  auto *einfo = static_cast<extsym_info *>(data);
  kelv *output_kelv = einfo->abfd;
  kelv_link_info *info = einfo->info;

  if (h->root.type == kelv_link_hash_warning) {
    // A warning entry stands in front of the real symbol. The real one can be reached by its own
    // entry as well, and the written flag keeps it from being output twice.
    h = reinterpret_cast<ecoff_link_hash_entry *>(h->root.u.i.link);
    if (h->root.type == kelv_link_hash_new) return true;
  }
  bool strip;
  // Undefined symbols are kept under every strip setting. Otherwise strip_all drops the symbol,
  // and strip_some drops it unless its name is in keep_hash.
  if (h->root.type == kelv_link_hash_undefined || h->root.type == kelv_link_hash_undefweak)
    strip = false;
  else if (info->strip == strip_all ||
           (info->strip == strip_some &&
            kelv_hash_lookup(info->keep_hash, h->root.root.string, false, false) == nullptr))
    strip = true;
  else
    strip = false;
  if (strip || h->written) return true;

  // No ECOFF input supplied a record, as for a symbol made by the linker itself, so one is built
  // as a global that belongs to no file. Its class comes from the output section of its
  // definition.
  if (h->akelv == nullptr) {
    h->esym.jmptbl = 0;
    h->esym.cobol_main = 0;
    h->esym.weakext = 0;
    h->esym.reserved = 0;
    h->esym.ifd = -1;
    h->esym.asym.value = 0;
    h->esym.asym.st = stGlobal;
    if (!defined(&h->root))
      h->esym.asym.sc = scAbs;
    else
      h->esym.asym.sc = _kelv_ecoff_section_storage_class(h->root.u.def.section->output_section->name);
    h->esym.asym.reserved = 0;
    h->esym.asym.index = 0xfffff;
  } else if (h->esym.ifd != -1) {
    const ecoff_debug_info &debug = ecoff_data(h->akelv)->debug_info;
    // A file index the input has no file for keeps no file.
    bool in_range = h->esym.ifd >= 0 && h->esym.ifd < debug.symbolic_header.ifdMax;
    KELV_ASSERT(in_range, "ecoff");
    h->esym.ifd = in_range && debug.ifdmap != nullptr ? debug.ifdmap[h->esym.ifd] : -1;
  }

  // The saved record may come from a reference or a common record that a later input overrode, so
  // its class and value are brought into line with the final state of the symbol.
  switch (h->root.type) {
    case kelv_link_hash_undefined:
    case kelv_link_hash_undefweak:
      if (h->esym.asym.sc != scUndefined && h->esym.asym.sc != scSUndefined)
        h->esym.asym.sc = scUndefined;
      break;
    case kelv_link_hash_defined:
    case kelv_link_hash_defweak: {
      // A class that says undefined or common is wrong for a symbol that ended up defined. Common
      // becomes .bss and small common .sbss; a class that already names a section is kept.
      unsigned sc = h->esym.asym.sc;
      if (sc == scUndefined || sc == scSUndefined)
        h->esym.asym.sc = scAbs;
      else if (sc == scCommon)
        h->esym.asym.sc = scBss;
      else if (sc == scSCommon)
        h->esym.asym.sc = scSBss;
      asection *s = h->root.u.def.section;
      // An offset of 0x20 in an input section placed 0x100 into an output section at 0x400000
      // gives the address 0x400120.
      h->esym.asym.value = h->root.u.def.value + s->output_section->vma + s->output_offset;
      break;
    }
    case kelv_link_hash_common:
      if (h->esym.asym.sc != scCommon && h->esym.asym.sc != scSCommon)
        h->esym.asym.sc = scCommon;
      // A common symbol has no address yet, so its record carries the size.
      h->esym.asym.value = h->root.u.c.size;
      break;
    case kelv_link_hash_indirect:
      return true;
    default:
      _kelv_abort("ecoff_link_write_external", "ecoff");
  }

  ecoff_tdata *out = ecoff_data(output_kelv);
  // The count before the append is the index the new record gets, so it must be taken ahead of the
  // call below. Relocations against the symbol use this index.
  h->indx = out->debug_info.symbolic_header.iextMax;
  h->written = 1;
  return kelv_ecoff_debug_one_external(output_kelv, &out->debug_info,
                                       &ecoff_backend(output_kelv)->debug_swap,
                                       h->root.root.string, &h->esym);
}

bool ecoff_final_link_debug_accumulate(kelv *output_kelv, kelv *input_kelv, kelv_link_info *info,
                                       accumulate *handle) {
  // The input's tables are read whole and checked by the symbol reader.
  if (!read_externals(input_kelv)) return false;
  return kelv_ecoff_debug_accumulate(handle, output_kelv, &ecoff_data(output_kelv)->debug_info,
                                     &ecoff_backend(output_kelv)->debug_swap, input_kelv,
                                     &ecoff_data(input_kelv)->debug_info,
                                     &ecoff_backend(input_kelv)->debug_swap, info);
}

bool ecoff_indirect_link_order(kelv *output_kelv, kelv_link_info *info, asection *output_section,
                               kelv_link_order *link_order) {
  KELV_ASSERT((output_section->flags & KELV_SEC_HAS_CONTENTS) != 0, "ecoff");
  if (link_order->size == 0) return true;
  asection *input_section = link_order->u.indirect.section;
  kelv *input_kelv = input_section->owner;
  kelv_size_type raw_size = input_section->_raw_size;
  // A cooked size of zero means that the section's size was not changed, and the raw size from the
  // file holds.
  kelv_size_type cooked_size = input_section->_cooked_size != 0 ? input_section->_cooked_size : raw_size;
  KELV_ASSERT(input_section->output_section == output_section, "ecoff");
  KELV_ASSERT(input_section->output_offset == link_order->offset, "ecoff");
  KELV_ASSERT(cooked_size == link_order->size, "ecoff");

  const ecoff_backend_data *backend = ecoff_backend(input_kelv);
  // The back end may already hold the contents or relocations in memory. Those copies take
  // precedence over the file, and the range checks below then cover just what is still to be read.
  ecoff_section_tdata *sdata = ecoff_section_data(input_section);
  // Contents and relocations read from the input must lie in it before
  // their header fields size a buffer.
  kelv_size_type ext_size = backend->external_reloc_size * input_section->reloc_count;
  bool read_contents = (sdata == nullptr || sdata->contents == nullptr) &&
                       (input_section->flags & KELV_SEC_HAS_CONTENTS) != 0;
  bool read_relocs = (sdata == nullptr || sdata->external_relocs == nullptr) && ext_size != 0;
  if ((read_contents && !_kelv_file_range_ok(input_kelv, static_cast<kelv_vma>(input_section->filepos),
                                             raw_size)) ||
      (read_relocs && !_kelv_file_range_ok(input_kelv,
                                           static_cast<kelv_vma>(input_section->rel_filepos), ext_size)))
    return false;
  // The buffer must hold both sizes. A section shrunk from 0x100 to 0x80 bytes still needs 0x100
  // for reading, while one that grew finds zeros past its raw bytes.
  kelv_size_type buf_size = raw_size > cooked_size ? raw_size : cooked_size;
  auto *contents = static_cast<kelv_byte *>(std::calloc(buf_size != 0 ? buf_size : 1, 1));
  void *ext_relocs = nullptr;
  bool own_relocs = false;
  // Releases the buffers on each way out after this point. Relocations borrowed from sdata belong
  // to the section and must not be freed here.
  auto done = [&](bool ok) {
    std::free(contents);
    if (own_relocs) std::free(ext_relocs);
    return ok;
  };
  if (contents == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  if (sdata != nullptr && sdata->contents != nullptr)
    std::memcpy(contents, sdata->contents, raw_size);
  else if ((input_section->flags & KELV_SEC_HAS_CONTENTS) != 0 &&
           !kelv_get_section_contents(input_kelv, input_section, contents, 0, raw_size))
    return done(false);

  if (sdata != nullptr && sdata->external_relocs != nullptr) {
    ext_relocs = sdata->external_relocs;
  } else if (ext_size != 0) {
    ext_relocs = _kelv_malloc_read_at(input_kelv, static_cast<kelv_vma>(input_section->rel_filepos),
                                      ext_size)
                     .release();
    own_relocs = true;
    if (ext_relocs == nullptr) return done(false);
  }

  // Contents are relocated in the buffer before they are written. The relocation records are
  // passed along too and are written out afterwards for a relocatable output.
  if (!backend->relocate_section(output_kelv, info, input_kelv, input_section, contents,
                                 ext_relocs))
    return done(false);
  if (!kelv_set_section_contents(output_kelv, output_section, contents,
                                 static_cast<file_ptr>(input_section->output_offset), cooked_size))
    return done(false);

  if (info->relocatable && ext_size != 0) {
    // The section's reloc_count serves as a write cursor here: with 5 records of 8 bytes already
    // written, the next goes 40 bytes past rel_filepos. The final link resets it to zero before
    // the first write.
    file_ptr pos = output_section->rel_filepos +
                   static_cast<file_ptr>(output_section->reloc_count * backend->external_reloc_size);
    if (kelv_seek(output_kelv, pos, SEEK_SET) != 0 ||
        kelv_bwrite(ext_relocs, ext_size, output_kelv) != ext_size)
      return done(false);
    output_section->reloc_count += input_section->reloc_count;
  }
  return done(true);
}

// Gives the number that stands for a section in a relocation that is not external. A name outside
// the table gives -1, which ecoff_reloc_link_order treats as fatal.
int section_code_of(const char *name) {
  static constexpr struct {
    const char *name;
    int code;
  } codes[] = {
      {".text", 1},  {".rdata", 2}, {".data", 3},  {".sdata", 4},  {".sbss", 5},
      {".bss", 6},   {".init", 7},  {".lit8", 8},  {".lit4", 9},   {".xdata", 10},
      {".pdata", 11}, {".fini", 12}, {".lita", 13}, {"*ABS*", 14}, {".rconst", 15},
  };
  for (const auto &c : codes)
    if (std::strcmp(c.name, name) == 0) return c.code;
  return -1;
}

// Writes one relocation that the link itself asks for, with no input section behind it: the addend
// goes into the section contents and the record into the output's relocation area.
bool ecoff_reloc_link_order(kelv *output_kelv, kelv_link_info *info, asection *output_section,
                            kelv_link_order *link_order) {
  kelv_link_order_type type = link_order->type;
  kelv_link_order_reloc *lr = link_order->u.reloc.p;
  reloc_howto_type *howto = kelv_reloc_type_lookup(output_kelv, lr->reloc);
  if (howto == nullptr) {
    kelv_set_error(kelv_error_bad_value);
    return false;
  }
  kelv_vma addend = lr->addend;
  asection *section = nullptr;
  if (type == kelv_section_reloc_link_order) {
    section = lr->u.section;
  } else {
    kelv_link_hash_entry *h =
        kelv_wrapped_link_hash_lookup(output_kelv, info, lr->u.name, false, false, false);
    // A symbol that is defined by now needs no external reference, so the request becomes one
    // against its output section. Just the local type changes; link_order->type keeps the original
    // kind for the overflow message.
    if (h != nullptr && defined(h)) {
      type = kelv_section_reloc_link_order;
      section = h->u.def.section->output_section;
      addend += section->vma + h->u.def.section->output_offset;
    }
  }
  // The addend is stored in the section contents, so the relocation type has to be one that keeps
  // it there.
  KELV_ASSERT(howto->partial_inplace, "ecoff");

  if (addend != 0) {
    kelv_size_type size = kelv_get_reloc_size(howto);
    // The field starts from zero, so after the call below it holds just the addend.
    auto *buf = static_cast<kelv_byte *>(std::calloc(size, 1));
    if (buf == nullptr) {
      kelv_set_error(kelv_error_no_memory);
      return false;
    }
    kelv_reloc_status_type rstat = _kelv_relocate_contents(howto, output_kelv, addend, buf);
    bool ok = true;
    switch (rstat) {
      case kelv_reloc_ok: break;
      case kelv_reloc_overflow:
        // The callback decides whether an overflow ends the link. It gets the symbol's name for a
        // request made by name, and the section's name otherwise.
        ok = info->callbacks->reloc_overflow(
            info, lr->u.name != nullptr && link_order->type == kelv_symbol_reloc_link_order
                      ? lr->u.name
                      : lr->u.section->name,
            howto->name, addend, nullptr, nullptr, 0);
        break;
      default:
        std::free(buf);
        _kelv_abort("ecoff_reloc_link_order", "ecoff");
    }
    if (ok)
      ok = kelv_set_section_contents(output_kelv, output_section, buf,
                                     static_cast<file_ptr>(link_order->offset), size);
    std::free(buf);
    if (!ok) return false;
  }

  internal_reloc in{};
  in.r_vaddr = link_order->offset + output_section->vma;
  in.r_type = static_cast<uint16_t>(howto->type);
  if (type == kelv_symbol_reloc_link_order) {
    auto *h = reinterpret_cast<ecoff_link_hash_entry *>(
        kelv_wrapped_link_hash_lookup(output_kelv, info, lr->u.name, false, false, true));
    // The index is valid only after ecoff_link_write_external has output the symbol. For one that
    // was stripped or not found, the callback is told, and index 0 is used if it lets the link go
    // on.
    if (h != nullptr && h->indx != -1) {
      in.r_symndx = h->indx;
    } else {
      if (!info->callbacks->unattached_reloc(info, lr->u.name, nullptr, nullptr, 0)) return false;
      in.r_symndx = 0;
    }
    // This flag tells how r_symndx is read: as an index of an external symbol when 1, as a section
    // code when 0.
    in.r_extern = 1;
  } else {
    int code = section_code_of(section->name);
    if (code < 0) _kelv_abort("ecoff_reloc_link_order", "ecoff");
    in.r_symndx = code;
    in.r_extern = 0;
  }

  const ecoff_backend_data *backend = ecoff_backend(output_kelv);
  arelent rel{};
  rel.address = link_order->offset;
  rel.addend = addend;
  rel.howto = howto;
  // The back end may still alter the internal record, so this has to come before the record is
  // swapped to its file form.
  backend->adjust_reloc_out(output_kelv, &rel, &in);
  kelv_size_type ext_size = backend->external_reloc_size;
  auto *ext = static_cast<kelv_byte *>(std::calloc(ext_size, 1));
  if (ext == nullptr) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  backend->swap_reloc_out(output_kelv, &in, ext);
  file_ptr pos = output_section->rel_filepos +
                 static_cast<file_ptr>(output_section->reloc_count * ext_size);
  bool ok = kelv_seek(output_kelv, pos, SEEK_SET) == 0 &&
            kelv_bwrite(ext, ext_size, output_kelv) == ext_size;
  std::free(ext);
  // The cursor moves on only after a complete write, so that the next record lands right behind
  // this one.
  if (ok) ++output_section->reloc_count;
  return ok;
}

// Every input section placed in the output has its contents in its file
// and ends at or below the last address the output's fields hold; a
// section that does not is named with its input.
bool inputs_fit(kelv *abfd, kelv_link_info *info) {
  const kelv_vma limit = ecoff_offset_limit(ecoff_backend(abfd));
  for (kelv *input = info->input_kelvs; input != nullptr; input = input->link_next) {
    for (const asection *s = input->sections; s != nullptr; s = s->next) {
      const asection *os = s->output_section;
      // Sections that were not placed, or that went to some other output, take no room in this
      // file and are not checked.
      if (os == nullptr || os->owner != abfd) continue;
      if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0 &&
          !_kelv_file_range_ok(input, static_cast<kelv_vma>(s->filepos), s->_raw_size)) {
        _kelv_error_handler(kelv_msg("%s: section %s: %s"), kelv_archive_filename(input),
                            shown_name(s).c_str(), kelv_errmsg(kelv_get_error()));
        return false;
      }
      // The sum may wrap round; the test of at against os->vma below catches that.
      const kelv_vma at = os->vma + s->output_offset;
      const kelv_size_type size = s->_cooked_size != 0 ? s->_cooked_size : s->_raw_size;
      // Comparing size - 1 with the room left avoids an overflowing sum. With a limit of
      // 0xffffffff and a start of 0xfffffff0, 0x10 bytes fit, as 15 <= 15, and 0x11 do not.
      if (at >= os->vma && at <= limit && (size == 0 || size - 1 <= limit - at)) continue;
      // Set ahead of the message, because the message text is taken from the current error.
      kelv_set_error(kelv_error_bad_value);
      _kelv_error_handler(kelv_msg("%s: section %s: 0x%llx bytes at 0x%llx pass the output's "
                                   "last address 0x%llx: %s"),
                          kelv_archive_filename(input), shown_name(s).c_str(),
                          static_cast<unsigned long long>(size), static_cast<unsigned long long>(at),
                          static_cast<unsigned long long>(limit), kelv_errmsg(kelv_get_error()));
      return false;
    }
  }
  return true;
}

}  // namespace

kelv_link_hash_table *_kelv_ecoff_kelv_link_hash_table_create(kelv *abfd) {
  auto *ret = static_cast<kelv_link_hash_table *>(kelv_zmalloc(sizeof(kelv_link_hash_table)));
  if (ret == nullptr) return nullptr;
  // The table is given the ECOFF constructor, so that its entries have room for the fields that
  // adding symbols and the final link rely on.
  if (!_kelv_link_hash_table_init(ret, abfd, ecoff_link_hash_newfunc)) {
    std::free(ret);
    return nullptr;
  }
  return ret;
}

bool _kelv_ecoff_kelv_link_add_symbols(kelv *abfd, kelv_link_info *info) {
  switch (abfd->format) {
    case kelv_object:
      return ecoff_link_add_object_symbols(abfd, info);
    case kelv_archive:
      return ecoff_link_add_archive_symbols(abfd, info);
    default:
      kelv_set_error(kelv_error_wrong_format);
      return false;
  }
}

// The order of steps matters: merging debug information sets up file numbering, writing externals
// assigns symbol indexes, layout fixes file positions, and only then can sections be relocated and
// relocations written.
bool _kelv_ecoff_kelv_final_link(kelv *abfd, kelv_link_info *info) {
  ecoff_tdata *out = ecoff_data(abfd);
  const ecoff_debug_swap *swap = &ecoff_backend(abfd)->debug_swap;
  ecoff_debug_info *debug = &out->debug_info;
  // The header's counts grow as inputs and external symbols are added, so they must start at zero
  // along with the table pointers.
  std::memset(&debug->symbolic_header, 0, sizeof debug->symbolic_header);
  debug->line = nullptr;
  debug->external_dnr = nullptr;
  debug->external_pdr = nullptr;
  debug->external_sym = nullptr;
  debug->external_opt = nullptr;
  debug->external_aux = nullptr;
  debug->ss = nullptr;
  debug->ssext = nullptr;
  debug->external_fdr = nullptr;
  debug->external_rfd = nullptr;
  debug->external_ext = nullptr;
  debug->ssext_end = nullptr;
  debug->external_ext_end = nullptr;

  // The output's external symbols are built in heap buffers that live
  // until the debug information is written.
  ecoff_external_tables tables{debug};

  accumulate *handle = kelv_ecoff_debug_init(abfd, debug, swap, info);
  if (handle == nullptr) return false;
  // Used while the accumulator is alive. Once it has been freed further down, failures return
  // false directly, since a second release would be wrong.
  auto fail = [&]() {
    kelv_ecoff_debug_free(handle, abfd, debug, swap, info);
    return false;
  };

  for (kelv *input = info->input_kelvs; input != nullptr; input = input->link_next) {
    bool ok;
    if (input->xvec->flavour == kelv_target_ecoff_flavour && input->format == kelv_object) {
      ecoff_tdata *in = ecoff_data(input);
      // The output takes the first nonzero version stamp among its ECOFF inputs.
      if (debug->symbolic_header.vstamp == 0)
        debug->symbolic_header.vstamp = in->debug_info.symbolic_header.vstamp;
      ok = ecoff_final_link_debug_accumulate(abfd, input, info, handle);
      // The register masks are joined, so the output reports a register as used if one of its
      // inputs does.
      out->gprmask |= in->gprmask;
      out->fprmask |= in->fprmask;
      for (int i = 0; i < 4; ++i) out->cprmask[i] |= in->cprmask[i];
    } else {
      // Inputs of another format have no ECOFF tables to merge, so their symbols take a separate
      // path into the debug information.
      ok = kelv_ecoff_debug_accumulate_other(handle, abfd, debug, swap, input, info);
    }
    if (!ok) return fail();
  }

  extsym_info einfo{abfd, info};
  // This comes after all inputs are merged, since records are mapped through their file numbering,
  // and before the debug information is written, since it adds to the external table.
  kelv_link_hash_traverse(info->hash, ecoff_link_write_external, &einfo);

  if (info->relocatable) {
    for (asection *o = abfd->sections; o != nullptr; o = o->next) {
      // Here the count is a total that sizes the relocation area: an indirect order brings all the
      // records of its input section, a relocation order brings one.
      o->reloc_count = 0;
      for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
        if (p->type == kelv_indirect_link_order)
          o->reloc_count += p->u.indirect.section->reloc_count;
        else if (p->type == kelv_section_reloc_link_order ||
                 p->type == kelv_symbol_reloc_link_order)
          ++o->reloc_count;
      }
    }
  }

  kelv_size_type reloc_size;
  // Sizes and addresses are checked before file positions are worked out from them, and both come
  // before the first write of this function.
  if (!inputs_fit(abfd, info) || !ecoff_compute_reloc_file_positions(abfd, &reloc_size))
    return fail();
  if (!kelv_ecoff_write_accumulated_debug(handle, abfd, debug, swap, info, out->sym_filepos))
    return fail();
  kelv_ecoff_debug_free(handle, abfd, debug, swap, info);

  if (info->relocatable)
    for (asection *o = abfd->sections; o != nullptr; o = o->next) o->reloc_count = 0;

  // A gp that is already set is kept. Otherwise it must be settled before the loop below, because
  // relocating sections may depend on it.
  if (out->gp == 0) {
    kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, "_gp", false, false, true);
    // A strong definition is required; a weak _gp is ignored.
    if (h != nullptr && h->type == kelv_link_hash_defined) {
      asection *s = h->u.def.section;
      out->gp = h->u.def.value + s->output_offset + s->output_section->vma;
    } else if (info->relocatable) {
      kelv_vma lo = ~kelv_vma{0};
      for (asection *o = abfd->sections; o != nullptr; o = o->next) {
        const char *n = o->name;
        if ((std::strcmp(n, ".sbss") == 0 || std::strcmp(n, ".sdata") == 0 ||
             std::strcmp(n, ".lit4") == 0 || std::strcmp(n, ".lit8") == 0 ||
             std::strcmp(n, ".lita") == 0) &&
            o->vma < lo)
          lo = o->vma;
      }
      // The bias puts gp 0x8000 above the lowest small section, so a signed 16-bit offset covers
      // that section's start: with the lowest at 0x10000000, gp is 0x10008000 and the offset
      // -0x8000.
      out->gp = lo + 0x8000;
    }
  }

  for (asection *o = abfd->sections; o != nullptr; o = o->next) {
    for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
      bool ok;
      // Sections of ECOFF inputs go through this linker's own relocation path. Those of other
      // formats, and plain data orders, fall to the default handler.
      if (p->type == kelv_indirect_link_order &&
          p->u.indirect.section->owner->xvec->flavour == kelv_target_ecoff_flavour) {
        ok = ecoff_indirect_link_order(abfd, info, o, p);
        // The input is named: the failure is in what it holds, which the
        // output would otherwise take the blame for.
        if (!ok)
          _kelv_error_handler(kelv_msg("%s: section %s: %s"),
                              kelv_archive_filename(p->u.indirect.section->owner),
                              shown_name(p->u.indirect.section).c_str(), kelv_errmsg(kelv_get_error()));
      } else if (p->type == kelv_section_reloc_link_order || p->type == kelv_symbol_reloc_link_order)
        ok = ecoff_reloc_link_order(abfd, info, o, p);
      else
        ok = _kelv_default_link_order(abfd, info, o, p);
      // The first failure ends the link, so output already written to the file stays incomplete.
      if (!ok) return false;
    }
  }

  // Local and external symbols are counted together, from the header totals the merge and the
  // symbol walk have built up.
  abfd->symcount = static_cast<unsigned int>(debug->symbolic_header.isymMax +
                                             debug->symbolic_header.iextMax);
  out->linker = true;
  return true;
}
