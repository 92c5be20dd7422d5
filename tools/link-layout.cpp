// kelv-link's layout of a final link.
#include "link-layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/libkelv.h"
#include "elf/elf-kelv.h"
#include "elflink/elf-link-front.h"

namespace {

using Kind = SectionKind;

bool starts_with(const char *s, const char *prefix) {
  return std::string_view(s).starts_with(prefix);
}

// The output section an input section goes to, and whether it comes ahead
// of the others there (.text.start).
std::string output_name(const asection *s, bool *first) {
  const char *n = s->name;
  *first = false;
  if (std::strcmp(n, ".text.start") == 0) {
    *first = true;
    return ".text";
  }
  if (std::strcmp(n, ".text") == 0 || starts_with(n, ".text.")) return ".text";
  if (starts_with(n, ".rodata")) return ".rodata";
  if (starts_with(n, ".data")) return ".data";
  if (starts_with(n, ".sdata") || std::strcmp(n, ".lit4") == 0 || std::strcmp(n, ".lit8") == 0)
    return ".sdata";
  if (starts_with(n, ".sbss") || std::strcmp(n, ".scommon") == 0) return ".sbss";
  if (starts_with(n, ".bss") || std::strcmp(n, "COMMON") == 0) return ".bss";
  return n;
}

struct Slot {
  const char *name;
  Kind kind;
};

// Output sections with a fixed place, in order within their kind; the
// headers' rows apply to dynamic outputs only (a static program keeps its
// .reginfo with the read-only data). Other sections follow the fixed ones
// of their kind, in the order the inputs bring them. ECOFF names its
// read-only data ".rdata"; the MIPS lazy-binding stubs follow the code.
constexpr Slot slots[] = {
    {".interp", Kind::headers},        {".reginfo", Kind::headers},
    {".dynamic", Kind::headers},       {".hash", Kind::headers},
    {".dynsym", Kind::headers},        {".dynstr", Kind::headers},
    {".gnu.version", Kind::headers},   {".gnu.version_d", Kind::headers},
    {".gnu.version_r", Kind::headers}, {".rel.dyn", Kind::headers},
    {".init", Kind::code},             {".text", Kind::code},
    {".stub", Kind::code},             {".MIPS.stubs", Kind::code},
    {".fini", Kind::code},             {".rodata", Kind::rodata},
    {".rdata", Kind::rodata},          {".reginfo", Kind::rodata},
    {".eh_frame_hdr", Kind::rodata},   {".eh_frame", Kind::rodata},
    {".gcc_except_table", Kind::rodata}, {".tdata", Kind::tls},
    {".tbss", Kind::tls},              {".preinit_array", Kind::data},
    {".init_array", Kind::data},       {".fini_array", Kind::data},
    {".ctors", Kind::data},            {".dtors", Kind::data},
    {".data", Kind::data},             {".rld_map", Kind::small_data},
    {".got", Kind::small_data},        {".sdata", Kind::small_data},
    {".sbss", Kind::bss},              {".bss", Kind::bss},
};
constexpr size_t no_slot = std::size(slots);

// An output section's kind and fixed place (no_slot for none), from its
// name, else from its flags.
std::pair<Kind, size_t> place_of(const std::string &name, flagword flags, bool dynamic) {
  for (size_t i = 0; i < std::size(slots); ++i)
    if (name == slots[i].name && (dynamic || slots[i].kind != Kind::headers))
      return {slots[i].kind, i};
  Kind k = (flags & KELV_SEC_ALLOC) == 0          ? Kind::unallocated
           : (flags & KELV_SEC_THREAD_LOCAL) != 0 ? Kind::tls
           : (flags & KELV_SEC_CODE) != 0         ? Kind::code
           : (flags & KELV_SEC_READONLY) != 0     ? Kind::rodata
           : (flags & KELV_SEC_HAS_CONTENTS) != 0 ? Kind::data
                                                  : Kind::bss;
  return {k, no_slot};
}

// The flags an output section takes from its inputs.
flagword output_flags(const OutputSection &os) {
  flagword flags = 0;
  for (const asection *s : os.inputs)
    flags |= s->flags & (KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY | KELV_SEC_CODE |
                         KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS | KELV_SEC_DEBUGGING |
                         KELV_SEC_SMALL_DATA | KELV_SEC_THREAD_LOCAL);
  return flags;
}

// Where the first section of a final link goes: at -Ttext, else, in a
// dynamic output, after the file and program headers that the first load
// segment maps with it, from 0x400000 for an executable and from 0 for a
// shared object.
kelv_vma first_address(kelv *out, const LinkOptions &o, bool dynamic) {
  if (o.have_ttext || !dynamic) return o.ttext;
  const kelv_vma base = o.shared ? 0 : 0x400000;
  return base + static_cast<kelv_vma>(out->xvec->_kelv_sizeof_headers(out, false));
}

// The address of the writable part after the read-only part that ends at
// `end`: in a dynamic output, the next page, at the offset within the page
// that the file has there, so that the file goes on without a gap and no
// page is mapped both read-only and writable. A static program's data
// follows its code.
kelv_vma writable_start(kelv *out, kelv_vma end, bool dynamic) {
  if (!dynamic || out->xvec->flavour != kelv_target_elf_flavour) return end;
  const kelv_vma page = get_elf_backend_data(out)->maxpagesize;
  if (page <= 1) return end;
  return (end + page - 1) / page * page + end % page;
}

}  // namespace

OutputSection &LinkLayout::get(const std::string &name) {
  auto it = index_.find(name);
  if (it != index_.end()) return outs_[it->second];
  index_[name] = outs_.size();
  outs_.push_back({name, nullptr, {}});
  return outs_.back();
}

// Puts the output sections in address order: by kind, the fixed ones
// first, the others in the order they came.
void LinkLayout::sort() {
  std::stable_sort(outs_.begin(), outs_.end(), [](const OutputSection &a, const OutputSection &b) {
    return std::pair(a.kind, a.slot) < std::pair(b.kind, b.slot);
  });
  index_.clear();
  for (size_t i = 0; i < outs_.size(); ++i) index_[outs_[i].name] = i;
}

const OutputSection *LinkLayout::find(const char *name) const {
  auto it = index_.find(name);
  if (it == index_.end() || outs_[it->second].sec == nullptr) return nullptr;
  return &outs_[it->second];
}

// Commons follow the sections of their output section, as .bss (.bss*,
// commons) says; .text.start comes first in .text. The output sections
// exist before the dynamic sections are sized: a shared output numbers
// their dynamic symbols then.
bool LinkLayout::map_sections(kelv *out, kelv_link_info *info, const LinkOptions &o) {
  const bool dynamic = !o.relocatable && kelv_elf_dynamic_sections_created(info);
  dynamic_ = dynamic;
  // Images (S-records, hex, binary) hold loaded bytes only: sections that
  // are not allocated have no place there.
  const kelv_flavour fl = out->xvec->flavour;
  const bool keeps_unallocated = o.relocatable || fl == kelv_target_elf_flavour ||
                                 fl == kelv_target_ecoff_flavour || fl == kelv_target_coff_flavour;
  std::vector<asection *> text_start;
  std::vector<std::pair<std::string, asection *>> commons;
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
    // A shared object's sections stay where it is loaded.
    if ((in->flags & KELV_DYNAMIC) != 0) continue;
    for (asection *s = in->sections; s != nullptr; s = s->next) {
      if ((s->flags & KELV_SEC_EXCLUDE) != 0 || s->output_section == &kelv_abs_section) {
        // A removed section goes nowhere: its symbols are discarded ones.
        s->output_section = &kelv_abs_section;
        continue;
      }
      if (!keeps_unallocated && (s->flags & KELV_SEC_ALLOC) == 0) continue;
      bool first;
      std::string name = output_name(s, &first);
      if (first)
        text_start.push_back(s);
      else if (std::strcmp(s->name, "COMMON") == 0 || std::strcmp(s->name, ".scommon") == 0)
        commons.emplace_back(name, s);
      else
        get(name).inputs.push_back(s);
    }
  }
  for (auto &[name, s] : commons) get(name).inputs.push_back(s);
  if (!text_start.empty()) {
    auto &text = get(".text").inputs;
    text.insert(text.begin(), text_start.begin(), text_start.end());
  }

  std::erase_if(outs_, [](const OutputSection &os) { return os.inputs.empty(); });
  for (OutputSection &os : outs_)
    std::tie(os.kind, os.slot) = place_of(os.name, output_flags(os), dynamic);
  sort();
  for (OutputSection &os : outs_) {
    const flagword flags = output_flags(os);
    os.sec = kelv_make_section(out, os.name.c_str());
    if (os.sec == nullptr) return false;
    kelv_set_section_flags(out, os.sec, flags);
    os.sec->output_section = os.sec;
    os.sec->output_offset = 0;
    for (asection *s : os.inputs) {
      s->output_section = os.sec;
      s->output_offset = 0;
    }
  }
  return true;
}

void LinkLayout::drop_excluded(kelv *out) {
  for (OutputSection &os : outs_) {
    if (os.sec == nullptr) continue;
    std::erase_if(os.inputs, [](const asection *s) { return (s->flags & KELV_SEC_EXCLUDE) != 0; });
    if (!os.inputs.empty() && (os.sec->flags & KELV_SEC_EXCLUDE) == 0) continue;
    for (asection *s : os.inputs) s->output_section = &kelv_abs_section;
    os.inputs.clear();
    for (asection **pp = &out->sections; *pp != nullptr; pp = &(*pp)->next)
      if (*pp == os.sec) {
        *pp = os.sec->next;
        if (out->section_tail == &os.sec->next) out->section_tail = pp;
        --out->section_count;
        break;
      }
    os.sec = nullptr;
  }
}

bool LinkLayout::place_sections(kelv *out, const LinkOptions &o) {
  kelv_vma cursor = first_address(out, o, dynamic_);
  bool past_data = false;
  for (OutputSection &os : outs_) {
    if (os.sec == nullptr) continue;
    unsigned int power = 0;
    for (asection *s : os.inputs) {
      if (s->alignment_power > power) power = s->alignment_power;
      // A merged section whose strings all went to another keeps no room.
      if (s->_cooked_size == 0 && s->sec_info_type != ELF_INFO_TYPE_MERGE)
        s->_cooked_size = s->_raw_size;
    }
    const flagword flags = os.sec->flags;
    os.sec->link_order_head = os.sec->link_order_tail = nullptr;
    os.sec->alignment_power = power;

    // The writable part starts at -Tdata, else on a page of its own.
    bool alloc = (flags & KELV_SEC_ALLOC) != 0 && !o.relocatable;
    if (alloc && !past_data && os.kind >= Kind::tls) {
      past_data = true;
      cursor = o.have_tdata ? o.tdata : writable_start(out, cursor, dynamic_);
    }
    kelv_vma start = 0;
    if (alloc) {
      kelv_vma align = kelv_vma{1} << power;
      cursor = (cursor + align - 1) & ~(align - 1);
      start = cursor;
    }
    kelv_vma off = 0;
    const asection *once = nullptr;
    for (asection *s : os.inputs) {
      // Copies of a section linked once, all of one size (the MIPS
      // .reginfo), share the first one's room: the back end merges them.
      const flagword same = KELV_SEC_LINK_ONCE | KELV_SEC_LINK_DUPLICATES_SAME_SIZE;
      bool shared = (s->flags & same) == same && once != nullptr &&
                    once->_cooked_size == s->_cooked_size && std::strcmp(once->name, s->name) == 0;
      if ((s->flags & same) == same && once == nullptr) once = s;
      kelv_vma at = off;
      if (shared) {
        at = once->output_offset;
      } else {
        kelv_vma align = kelv_vma{1} << s->alignment_power;
        at = off = (off + align - 1) & ~(align - 1);
      }
      s->output_section = os.sec;
      s->output_offset = at;
      if ((s->flags & KELV_SEC_HAS_CONTENTS) != 0 && (flags & KELV_SEC_HAS_CONTENTS) != 0) {
        kelv_link_order *lo = kelv_new_link_order(out, os.sec);
        if (lo == nullptr) return false;
        lo->type = kelv_indirect_link_order;
        lo->offset = at;
        lo->size = s->_cooked_size;
        lo->u.indirect.section = s;
      }
      if (!shared) off += s->_cooked_size;
    }
    os.sec->vma = os.sec->lma = start;
    if (!kelv_set_section_size(out, os.sec, off)) return false;
    // Zero-filled thread-local data takes room in each thread's block,
    // not at its address: what follows may start there.
    const bool tls_zero = (flags & KELV_SEC_THREAD_LOCAL) != 0 && (flags & KELV_SEC_HAS_CONTENTS) == 0;
    if (alloc && !tls_zero) cursor = start + off;
  }
  return true;
}
