// The symbols kelv-link enters, defines and checks itself.
#include "link-symbols.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "mips/elfxx-mips.h"

namespace {

using Kind = SectionKind;

kelv_link_hash_entry *lookup(kelv_link_info *info, const char *name, bool create) {
  return kelv_link_hash_lookup(info->hash, name, create, true, false);
}

bool wanted(kelv_link_hash_entry *h) {
  return h != nullptr &&
         (h->type == kelv_link_hash_undefined || h->type == kelv_link_hash_undefweak);
}

void define_absolute(kelv_link_hash_entry *h, kelv_vma value) {
  h->type = kelv_link_hash_defined;
  h->u.def.section = &kelv_abs_section;
  h->u.def.value = value;
}

// A common becomes a definition at the end of its common section.
void allocate_common(kelv_link_hash_entry *h) {
  if (h->type != kelv_link_hash_common) return;
  asection *s = h->u.c.p->section;
  unsigned int power = h->u.c.p->alignment_power;
  kelv_vma align = kelv_vma{1} << power;
  kelv_vma at = (s->_raw_size + align - 1) & ~(align - 1);
  kelv_size_type size = h->u.c.size;
  s->_raw_size = s->_cooked_size = at + size;
  if (power > s->alignment_power) s->alignment_power = power;
  s->flags |= KELV_SEC_ALLOC;
  h->type = kelv_link_hash_defined;
  h->u.def.section = s;
  h->u.def.value = at;
}

// _ftext, _etext, _fdata, _edata, __bss_start and _end, where referenced and
// not defined: the start of .text, the end of the code, the start of .data
// (else of the writable part), the end of the writable data with contents,
// the start and the end of the zero-filled data (without any, both at the
// next word past the data, where start-up code that clears it by words
// may begin).
void define_layout_symbols(kelv *out, kelv_link_info *info, const LinkLayout &layout) {
  const OutputSection *text = layout.find(".text");
  const OutputSection *data = layout.find(".data");
  const asection *last_code = nullptr, *first_writable = nullptr, *last_data = nullptr,
                 *first_bss = nullptr, *last_bss = nullptr;
  for (const OutputSection &os : layout.sections()) {
    if (os.sec == nullptr || (os.sec->flags & KELV_SEC_ALLOC) == 0 || os.kind == Kind::tls)
      continue;
    if (os.kind == Kind::code) last_code = os.sec;
    if (os.kind < Kind::data) continue;
    if (first_writable == nullptr) first_writable = os.sec;
    if (os.kind == Kind::bss) {
      if (first_bss == nullptr) first_bss = os.sec;
      last_bss = os.sec;
    } else {
      last_data = os.sec;
    }
  }
  auto end = [](const asection *s) { return s->vma + s->_raw_size; };
  kelv_vma text_start = text != nullptr ? text->sec->vma : 0;
  kelv_vma text_end = last_code != nullptr ? end(last_code) : text_start;
  kelv_vma data_start = data != nullptr ? data->sec->vma
                        : first_writable != nullptr ? first_writable->vma
                                                    : text_end;
  kelv_vma data_end = last_data != nullptr ? end(last_data) : data_start;
  const kelv_vma word = std::max(kelv_arch_bits_per_address(out) / 8, 1u);
  kelv_vma bss_start = first_bss != nullptr ? first_bss->vma : (data_end + word - 1) & ~(word - 1);
  kelv_vma end_all = last_bss != nullptr ? end(last_bss) : bss_start;
  const std::pair<const char *, kelv_vma> defs[] = {
      {"_ftext", text_start}, {"_etext", text_end},     {"_fdata", data_start},
      {"_edata", data_end},   {"__bss_start", bss_start}, {"_end", end_all},
  };
  for (const auto &d : defs) {
    kelv_link_hash_entry *h = lookup(info, d.first, false);
    if (wanted(h)) define_absolute(h, d.second);
  }
}

// A MIPS output's gp (ELF or ECOFF), where neither the inputs nor --defsym
// set "_gp": 0x7ff0 past the start of the small data (".got" first, then
// ".sdata" and the rest), at 16 bytes, so 16-bit offsets reach both halves.
// With none of them (garbage collection took every data section) gp goes
// where ".got" would have started: past the sections ahead of it.
void define_gp(kelv *out, kelv_link_info *info, const LinkLayout &layout) {
  const kelv_flavour fl = out->xvec->flavour;
  if ((fl != kelv_target_elf_flavour && fl != kelv_target_ecoff_flavour) ||
      kelv_get_arch(out) != kelv_arch_mips)
    return;
  kelv_link_hash_entry *h = lookup(info, "_gp", false);
  if (h != nullptr && !wanted(h)) return;
  kelv_vma base = 0;
  bool found = false;
  for (const char *n : {".got", ".sdata", ".sbss", ".bss"}) {
    if (const OutputSection *os = layout.find(n)) {
      base = os->sec->vma;
      found = true;
      break;
    }
  }
  for (const OutputSection &os : layout.sections()) {
    if (found || os.kind >= Kind::small_data) break;
    if (os.sec != nullptr && (os.sec->flags & KELV_SEC_ALLOC) != 0)
      base = std::max<kelv_vma>(base, os.sec->vma + os.sec->_raw_size);
  }
  if (h == nullptr && (h = lookup(info, "_gp", true)) == nullptr) return;
  define_absolute(h, ((base + 15) & ~kelv_vma{15}) + 0x7ff0);
}

// Each --defsym NAME=SYMBOL takes SYMBOL's place: its section and value.
bool resolve_defsyms(LinkSession &s) {
  kelv_link_info *info = &s.info;
  for (const Defsym &d : s.options.defsyms) {
    if (d.symbol.empty()) continue;
    kelv_link_hash_entry *target = lookup(info, d.symbol.c_str(), false);
    if (target == nullptr ||
        (target->type != kelv_link_hash_defined && target->type != kelv_link_hash_defweak)) {
      s.error("--defsym %s: undefined symbol `%s'", d.name.c_str(), d.symbol.c_str());
      return false;
    }
    kelv_link_hash_entry *h = lookup(info, d.name.c_str(), false);
    h->u.def = target->u.def;
  }
  return true;
}

bool report_undefined(kelv_link_hash_entry *h, void *session) {
  LinkSession &s = *static_cast<LinkSession *>(session);
  // The MIPS back end gives "_gp_disp" its value at each place that uses it.
  if (std::strcmp(h->root.string, "_gp_disp") == 0) return true;
  // A shared object leaves its undefined symbols to the run-time loader.
  if (h->type == kelv_link_hash_undefined && !s.options.shared) {
    bool forced = false;
    for (const std::string &u : s.options.undefs) forced |= u == h->root.string;
    if (!forced) s.error("%s: undefined reference to `%s'", file_name(h->u.undef.akelv), h->root.string);
  }
  return true;
}

// The value of a defined entry in the output.
bool entry_value(kelv_link_hash_entry *h, kelv_vma *value) {
  if (h == nullptr || (h->type != kelv_link_hash_defined && h->type != kelv_link_hash_defweak))
    return false;
  asection *s = h->u.def.section;
  *value = h->u.def.value + s->output_offset + (s->output_section != nullptr ? s->output_section->vma : 0);
  return true;
}

}  // namespace

const char *enter_command_line_symbols(kelv_link_info *info, const LinkOptions &o) {
  for (const std::string &u : o.undefs) {
    kelv_link_hash_entry *h = lookup(info, u.c_str(), true);
    if (h == nullptr) return u.c_str();
    if (h->type == kelv_link_hash_new) {
      h->type = kelv_link_hash_undefined;
      h->u.undef.akelv = nullptr;
      kelv_link_add_undef(info->hash, h);
    }
  }
  for (const Defsym &d : o.defsyms) {
    kelv_link_hash_entry *h = lookup(info, d.name.c_str(), true);
    if (h == nullptr) return d.name.c_str();
    define_absolute(h, d.value);
  }
  return nullptr;
}

// The commons in the order of their first mention in the inputs' symbol
// tables, the most aligned first (the order ld.lld gives them). The tables
// are read only when the link has commons at all.
const char *allocate_commons(kelv_link_info *info) {
  std::vector<kelv_link_hash_entry *> commons;
  kelv_link_hash_traverse(
      info->hash,
      [](kelv_link_hash_entry *h, void *v) {
        if (h->type == kelv_link_hash_common)
          static_cast<std::vector<kelv_link_hash_entry *> *>(v)->push_back(h);
        return true;
      },
      &commons);
  if (commons.empty()) return nullptr;
  std::vector<kelv_link_hash_entry *> order;
  std::unordered_set<kelv_link_hash_entry *> placed;
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
    long bound = kelv_get_symtab_upper_bound(in);
    if (bound < 0) return kelv_archive_filename(in);
    std::vector<asymbol *> syms(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
    long n = kelv_canonicalize_symtab(in, syms.data());
    if (n < 0) return kelv_archive_filename(in);
    for (long i = 0; i < n; ++i) {
      if (syms[i]->section == nullptr || !kelv_is_com_section(syms[i]->section)) continue;
      kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, syms[i]->name, false, true, false);
      if (h == nullptr || h->type != kelv_link_hash_common) continue;
      if (placed.insert(h).second) order.push_back(h);
    }
  }
  // Any the tables did not show keep the hash table's order.
  for (kelv_link_hash_entry *h : commons)
    if (placed.insert(h).second) order.push_back(h);
  std::stable_sort(order.begin(), order.end(), [](const auto *a, const auto *b) {
    return a->u.c.p->alignment_power > b->u.c.p->alignment_power;
  });
  for (kelv_link_hash_entry *h : order) allocate_common(h);
  return nullptr;
}

void keep_gc_roots(kelv_link_info *info, const LinkOptions &o) {
  std::vector<const char *> roots{o.entry != nullptr ? o.entry : "__start", "_start"};
  for (const std::string &u : o.undefs) roots.push_back(u.c_str());
  for (const char *name : roots) {
    kelv_link_hash_entry *h = lookup(info, name, false);
    if (h != nullptr && (h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak))
      h->u.def.section->flags |= KELV_SEC_KEEP;
  }
  // The MIPS register information (.reginfo, or the options of a 64-bit
  // file) describes the whole output, its gp value and register masks, not
  // code that something reaches.
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next)
    for (asection *sec = in->sections; sec != nullptr; sec = sec->next)
      if (std::strcmp(sec->name, ".reginfo") == 0 || std::strcmp(sec->name, ".MIPS.options") == 0)
        sec->flags |= KELV_SEC_KEEP;
}

bool finish_symbols(LinkSession &s) {
  kelv *out = s.out;
  kelv_link_info *info = &s.info;
  const LinkOptions &o = s.options;
  define_layout_symbols(out, info, s.layout);
  define_gp(out, info, s.layout);
  if (!resolve_defsyms(s)) return false;
  kelv_vma start = 0;
  if (o.entry != nullptr) {
    if (!entry_value(lookup(info, o.entry, false), &start) && !parse_address(o.entry, &start)) {
      s.error("cannot find entry symbol %s", o.entry);
      return false;
    }
  } else if (!entry_value(lookup(info, "__start", false), &start) &&
             !entry_value(lookup(info, "_start", false), &start)) {
    const OutputSection *text = s.layout.find(".text");
    start = text != nullptr ? text->sec->vma : 0;
  }
  kelv_set_start_address(out, start);
  kelv_link_hash_traverse(info->hash, report_undefined, &s);
  return !s.failed;
}

bool merge_register_information(LinkSession &s) {
  asection *o = kelv_get_section_by_name(s.out, ".reginfo");
  if (o == nullptr || s.out->xvec->flavour == kelv_target_elf_flavour ||
      o->link_order_head == nullptr || o->_raw_size != sizeof_Elf32_External_RegInfo)
    return true;
  kelv *first = nullptr;
  Elf32_RegInfo merged{};
  for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
    // Anything but copies of the record in its one room stays as laid out.
    if (p->type != kelv_indirect_link_order || p->offset != 0 ||
        p->size != sizeof_Elf32_External_RegInfo)
      return true;
    asection *in = p->u.indirect.section;
    if (in->owner->xvec->flavour != kelv_target_elf_flavour) return true;
    unsigned char ext[sizeof_Elf32_External_RegInfo];
    if (!kelv_get_section_contents(in->owner, in, ext, 0, sizeof ext)) {
      s.error("%s: section .reginfo: %s", file_name(in->owner), kelv_errmsg(kelv_get_error()));
      return false;
    }
    Elf32_RegInfo one;
    kelv_mips_elf32_swap_reginfo_in(in->owner, ext, &one);
    merged.ri_gprmask |= one.ri_gprmask;
    for (int i = 0; i < 4; ++i) merged.ri_cprmask[i] |= one.ri_cprmask[i];
    if (first == nullptr) first = in->owner;
  }
  kelv_vma gp = 0;
  if (entry_value(lookup(&s.info, "_gp", false), &gp)) merged.ri_gp_value = static_cast<int32_t>(gp);
  auto *record = static_cast<kelv_byte *>(kelv_alloc(s.out, sizeof_Elf32_External_RegInfo));
  if (record == nullptr) return false;
  // The record keeps the inputs' byte order, which is the program's.
  kelv_mips_elf32_swap_reginfo_out(first, &merged, record);
  kelv_link_order *lo = o->link_order_head;
  lo->type = kelv_data_link_order;
  lo->u.data.contents = record;
  lo->u.data.size = sizeof_Elf32_External_RegInfo;
  lo->next = nullptr;
  o->link_order_tail = lo;
  return true;
}
