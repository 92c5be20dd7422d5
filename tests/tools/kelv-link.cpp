// kelv-link: a linker front end over the library, for the tests.
//
//   kelv-link -o OUT [options] INPUT...
//
// Inputs are objects and archives, in order; an archive is searched where it
// stands. The output's vector (-O, else the first object's) creates the
// link hash table and does the final link; each input's vector adds its
// symbols. Layout of a final link, from -Ttext on, each output section at
// its alignment: .text (.text.start first, then .text and .text.*),
// .rodata, .data (-Tdata moves it and what follows), .sdata, .sbss, .bss,
// then every other input section in an output section of its own name
// (images leave out the sections that are not allocated).
// Errors print "kelv-link: ..." and exit 1; bad usage exits 2.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/kelv_descriptor.h"
#include "core/libkelv.h"
#include "elflink/elf-link.h"
#include "kelv-syms.h"

namespace {

struct Options {
  const char *output = nullptr;
  const char *target = nullptr;
  bool relocatable = false;
  bool shared = false;
  bool have_ttext = false, have_tdata = false;
  kelv_vma ttext = 0, tdata = 0;
  const char *entry = nullptr;
  std::vector<std::pair<std::string, kelv_vma>> defsyms;
  std::vector<std::string> undefs;
  bool gc_sections = false;
  bool eh_frame_hdr = false;
  bool emit_relocs = false;
  std::vector<const char *> inputs;
};

int usage(const char *why) {
  std::fprintf(stderr, "kelv-link: %s\n", why);
  std::fprintf(stderr,
               "Usage: kelv-link -o OUT [-O TARGET] [-r] [-shared] [-Ttext ADDR] [-Tdata ADDR]\n"
               "                 [-e SYM] [--defsym SYM=ADDR]... [-u SYM]... [--gc-sections]\n"
               "                 [--eh-frame-hdr] [--emit-relocs] INPUT...\n");
  return 2;
}

bool parse_address(const char *text, kelv_vma *out) {
  if (text == nullptr || *text == '\0') return false;
  char *end;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (*end != '\0' || errno != 0) return false;
  *out = v;
  return true;
}

// 0: parsed; otherwise the exit status of a usage error.
int parse(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) {
        usage((std::string(what) + " needs a value").c_str());
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "-o") {
      if ((o.output = value("-o")) == nullptr) return 2;
    } else if (a == "-O") {
      if ((o.target = value("-O")) == nullptr) return 2;
    } else if (a == "-r") {
      o.relocatable = true;
    } else if (a == "-shared") {
      o.shared = true;
    } else if (a == "-Ttext" || a == "-Tdata") {
      const char *v = value(a.c_str());
      if (v == nullptr) return 2;
      kelv_vma addr;
      if (!parse_address(v, &addr)) return usage(("bad address for " + a + ": " + v).c_str());
      if (a == "-Ttext") {
        o.ttext = addr;
        o.have_ttext = true;
      } else {
        o.tdata = addr;
        o.have_tdata = true;
      }
    } else if (a == "-e") {
      if ((o.entry = value("-e")) == nullptr) return 2;
    } else if (a == "--defsym") {
      const char *v = value("--defsym");
      if (v == nullptr) return 2;
      const char *eq = std::strchr(v, '=');
      kelv_vma addr;
      if (eq == nullptr || eq == v || !parse_address(eq + 1, &addr))
        return usage((std::string("bad --defsym: ") + v).c_str());
      o.defsyms.emplace_back(std::string(v, eq), addr);
    } else if (a == "-u") {
      const char *v = value("-u");
      if (v == nullptr) return 2;
      o.undefs.emplace_back(v);
    } else if (a == "--gc-sections") {
      o.gc_sections = true;
    } else if (a == "--eh-frame-hdr") {
      o.eh_frame_hdr = true;
    } else if (a == "--emit-relocs") {
      o.emit_relocs = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      o.inputs.push_back(argv[i]);
    }
  }
  if (o.output == nullptr) return usage("no output file (-o)");
  if (o.inputs.empty()) return usage("no input files");
  return 0;
}

// ---------------------------------------------------------------------------
// Messages and link callbacks
// ---------------------------------------------------------------------------

bool link_failed = false;
const Options *options = nullptr;
kelv *input_list_tail = nullptr;
kelv_link_info *the_info = nullptr;

void error(const char *fmt, ...) {
  std::fputs("kelv-link: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  link_failed = true;
}

const char *file_name(kelv *abfd) {
  return abfd != nullptr ? kelv_archive_filename(abfd) : "kelv-link";
}

void add_input(kelv *abfd) {
  if (input_list_tail == nullptr)
    the_info->input_kelvs = abfd;
  else
    input_list_tail->link_next = abfd;
  abfd->link_next = nullptr;
  input_list_tail = abfd;
}

bool add_archive_element(kelv_link_info *, kelv *abfd, const char *) {
  add_input(abfd);
  return true;
}

bool is_defsym(const char *name) {
  for (const auto &d : options->defsyms)
    if (d.first == name) return true;
  return false;
}

bool multiple_definition(kelv_link_info *, const char *name, kelv *obfd, asection *, kelv_vma,
                         kelv *nbfd, asection *, kelv_vma) {
  if (is_defsym(name)) return true;  // --defsym wins over the inputs
  error("%s: multiple definition of `%s' (first defined in %s)", file_name(nbfd), name,
        file_name(obfd));
  return true;
}

bool multiple_common(kelv_link_info *, const char *, kelv *, kelv_link_hash_type, kelv_vma,
                     kelv *, kelv_link_hash_type, kelv_vma) {
  return true;
}

bool add_to_set(kelv_link_info *, kelv_link_hash_entry *, kelv_reloc_code_real_type, kelv *,
                asection *, kelv_vma) {
  return true;
}

bool constructor(kelv_link_info *, bool, const char *, kelv *, asection *, kelv_vma) {
  return true;
}

bool warning(kelv_link_info *, const char *warning_text, const char *, kelv *abfd, asection *,
             kelv_vma) {
  std::fprintf(stderr, "kelv-link: %s: warning: %s\n", file_name(abfd), warning_text);
  return true;
}

bool undefined_symbol(kelv_link_info *, const char *name, kelv *abfd, asection *section,
                      kelv_vma address, bool) {
  if (section != nullptr)
    error("%s: %s+0x%llx: undefined reference to `%s'", file_name(abfd), section->name,
          static_cast<unsigned long long>(address), name);
  else
    error("%s: undefined reference to `%s'", file_name(abfd), name);
  return true;
}

bool reloc_overflow(kelv_link_info *, const char *name, const char *reloc_name, kelv_vma addend,
                    kelv *abfd, asection *section, kelv_vma address) {
  error("%s: %s+0x%llx: relocation truncated to fit: %s against `%s'%s", file_name(abfd),
        section != nullptr ? section->name : "", static_cast<unsigned long long>(address),
        reloc_name, name != nullptr ? name : "", addend != 0 ? " with an addend" : "");
  return true;
}

bool reloc_dangerous(kelv_link_info *, const char *message, kelv *abfd, asection *section,
                     kelv_vma address) {
  error("%s: %s+0x%llx: dangerous relocation: %s", file_name(abfd),
        section != nullptr ? section->name : "", static_cast<unsigned long long>(address),
        message);
  return true;
}

bool unattached_reloc(kelv_link_info *, const char *name, kelv *abfd, asection *,
                      kelv_vma) {
  error("%s: reloc refers to symbol `%s' which is not being output", file_name(abfd), name);
  return true;
}

bool notice(kelv_link_info *, const char *, kelv *, asection *, kelv_vma) { return true; }

void link_error_handler(int, const char *fmt, ...) {
  std::fputs("kelv-link: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  link_failed = true;
}

constexpr kelv_link_callbacks callbacks = {
    add_archive_element, multiple_definition, multiple_common, add_to_set, constructor,
    warning,             undefined_symbol,    reloc_overflow,  reloc_dangerous,
    unattached_reloc,    notice,              link_error_handler,
};

// A library failure: its message, exit status 1.
int fail(const char *what) {
  std::fprintf(stderr, "kelv-link: %s: %s\n", what, kelv_errmsg(kelv_get_error()));
  return 1;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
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

// ECOFF names its read-only data ".rdata".
constexpr const char *fixed_order[] = {".text", ".rodata", ".rdata", ".data", ".sdata", ".sbss", ".bss"};
// A dynamic output's sections ahead of its code.
constexpr const char *dynamic_order[] = {".interp",      ".reginfo",       ".dynamic",
                                         ".hash",        ".dynsym",        ".dynstr",
                                         ".gnu.version", ".gnu.version_d", ".gnu.version_r",
                                         ".rel.dyn"};

// The MIPS lazy-binding stubs, which follow the code.
constexpr const char *stub_names[] = {".stub", ".MIPS.stubs"};

// Whether an output section comes at or after .data (where -Tdata moves
// the layout): everything but the code, read-only data and the dynamic
// sections ahead of them.
bool is_data_or_later(const std::string &name) {
  for (const char *n : {".text", ".rodata", ".rdata"})
    if (name == n) return false;
  for (const char *n : stub_names)
    if (name == n) return false;
  for (const char *n : dynamic_order)
    if (name == n) return false;
  return true;
}

struct OutputSection {
  std::string name;
  asection *sec = nullptr;
  std::vector<asection *> inputs;
};

// Commons become definitions in their common sections ("COMMON",
// ".scommon"), which the layout then places in .bss and .sbss.
bool allocate_common(kelv_link_hash_entry *h, void *) {
  if (h->type != kelv_link_hash_common) return true;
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
  return true;
}

// The commons in the order of their first mention in the inputs' symbol
// tables, the most aligned first (the order ld.lld gives them).
bool allocate_commons(kelv_link_info *info) {
  std::vector<kelv_link_hash_entry *> order;
  for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
    long bound = kelv_get_symtab_upper_bound(in);
    if (bound < 0) return false;
    std::vector<asymbol *> syms(static_cast<size_t>(bound) / sizeof(asymbol *) + 1);
    long n = kelv_canonicalize_symtab(in, syms.data());
    if (n < 0) return false;
    for (long i = 0; i < n; ++i) {
      if (syms[i]->section == nullptr || !kelv_is_com_section(syms[i]->section)) continue;
      kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, syms[i]->name, false, true, false);
      if (h == nullptr || h->type != kelv_link_hash_common) continue;
      if (std::find(order.begin(), order.end(), h) == order.end()) order.push_back(h);
    }
  }
  // Any the tables did not show keep the hash table's order.
  kelv_link_hash_traverse(
      info->hash,
      [](kelv_link_hash_entry *h, void *v) {
        auto *o = static_cast<std::vector<kelv_link_hash_entry *> *>(v);
        if (h->type == kelv_link_hash_common && std::find(o->begin(), o->end(), h) == o->end())
          o->push_back(h);
        return true;
      },
      &order);
  std::stable_sort(order.begin(), order.end(), [](const auto *a, const auto *b) {
    return a->u.c.p->alignment_power > b->u.c.p->alignment_power;
  });
  for (kelv_link_hash_entry *h : order) allocate_common(h, nullptr);
  return true;
}

struct Layout {
  std::vector<OutputSection> outs;
  std::map<std::string, size_t> index;

  OutputSection &get(const std::string &name) {
    auto it = index.find(name);
    if (it != index.end()) return outs[it->second];
    index[name] = outs.size();
    outs.push_back({name, nullptr, {}});
    return outs.back();
  }
};

// Places every input section of every input (in link order) in its output
// section and makes the output sections, before the dynamic sections are
// sized (a shared output numbers its sections' dynamic symbols then).
// False with the error set when the library refuses a step.
bool map_sections(kelv *out, kelv_link_info *info, const Options &o, Layout &layout) {
  // The dynamic sections lead a dynamic output, as a linker's headers do;
  // ".got" sits with the small data, ahead of ".sdata", so gp reaches both.
  const bool dynamic = !o.relocatable && info->hash->type == kelv_link_elf_hash_table &&
                       elf_hash_table(info)->dynamic_sections_created;
  if (dynamic)
    for (const char *n : dynamic_order) layout.get(n);
  for (const char *n : fixed_order) {
    if (!o.relocatable && std::strcmp(n, ".sdata") == 0) {
      layout.get(".rld_map");
      layout.get(".got");
    }
    layout.get(n);
    if (!o.relocatable && std::strcmp(n, ".text") == 0)
      for (const char *stub : stub_names) layout.get(stub);
  }
  // Images (S-records, hex, binary) hold loaded bytes only: sections that
  // are not allocated have no place there.
  const kelv_flavour fl = out->xvec->flavour;
  const bool keeps_unallocated = o.relocatable || fl == kelv_target_elf_flavour ||
                                 fl == kelv_target_ecoff_flavour || fl == kelv_target_coff_flavour;
  std::vector<asection *> text_start;
  // Commons follow the sections of their output section, as .bss (.bss*,
  // commons) says.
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
        layout.get(name).inputs.push_back(s);
    }
  }
  for (auto &[name, s] : commons) layout.get(name).inputs.push_back(s);
  auto &text = layout.get(".text").inputs;
  text.insert(text.begin(), text_start.begin(), text_start.end());

  for (OutputSection &os : layout.outs) {
    if (os.inputs.empty()) continue;
    flagword flags = 0;
    for (asection *s : os.inputs)
      flags |= s->flags & (KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY | KELV_SEC_CODE |
                           KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS | KELV_SEC_DEBUGGING |
                           KELV_SEC_SMALL_DATA | KELV_SEC_THREAD_LOCAL);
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

// Drops what the dynamic sizing stripped: excluded inputs leave their
// output sections, and an output section left with none leaves the output.
void drop_excluded(kelv *out, Layout &layout) {
  for (OutputSection &os : layout.outs) {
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

// Assigns offsets in the output sections, their link orders and addresses;
// run again after relaxation grew a section. False with the error set when
// the library refuses a step.
bool place_sections(kelv *out, const Options &o, Layout &layout) {
  kelv_vma cursor = o.ttext;
  // A dynamic output is loaded by pages with its headers in front of its
  // first section, as the run-time loader reads them.
  if ((out->flags & KELV_D_PAGED) != 0 && !o.have_ttext)
    cursor += static_cast<kelv_vma>(out->xvec->_kelv_sizeof_headers(out, false));
  bool past_data = false;
  for (OutputSection &os : layout.outs) {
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

    // -Tdata moves .data and everything after it.
    bool alloc = (flags & KELV_SEC_ALLOC) != 0 && !o.relocatable;
    if (!past_data && is_data_or_later(os.name)) {
      past_data = true;
      if (o.have_tdata && alloc) cursor = o.tdata;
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
    if (alloc) cursor = start + off;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Symbols the link defines
// ---------------------------------------------------------------------------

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

const OutputSection *find(const Layout &layout, const char *name) {
  auto it = layout.index.find(name);
  if (it == layout.index.end() || layout.outs[it->second].sec == nullptr) return nullptr;
  return &layout.outs[it->second];
}

// _ftext, _etext, _fdata, _edata, __bss_start and _end, where referenced and
// not defined.
void define_layout_symbols(kelv *out, kelv_link_info *info, const Layout &layout) {
  auto start = [&](const char *n) { return find(layout, n)->sec->vma; };
  auto end = [&](const char *n) {
    const asection *s = find(layout, n)->sec;
    return s->vma + s->_raw_size;
  };
  // The first and last allocated address of a run of output sections.
  auto first_of = [&](std::initializer_list<const char *> names, kelv_vma dflt) {
    for (const char *n : names)
      if (find(layout, n) != nullptr) return start(n);
    return dflt;
  };
  auto last_of = [&](std::initializer_list<const char *> names, kelv_vma dflt) {
    kelv_vma v = dflt;
    bool any = false;
    for (const char *n : names)
      if (find(layout, n) != nullptr) {
        v = end(n);
        any = true;
      }
    return any ? v : dflt;
  };
  kelv_vma text_start = first_of({".text"}, 0);
  kelv_vma text_end = last_of({".text"}, text_start);
  kelv_vma ro_end = last_of({".text", ".rodata", ".rdata"}, text_end);
  kelv_vma data_start = first_of({".data", ".sdata"}, ro_end);
  kelv_vma data_end = last_of({".data", ".sdata"}, data_start);
  // Without .sbss and .bss (none in the inputs, or all collected) the
  // empty .bss starts at the next word past the data, where start-up code
  // that clears it by words may begin.
  const kelv_vma word = std::max(kelv_arch_bits_per_address(out) / 8, 1u);
  kelv_vma bss_start = first_of({".sbss", ".bss"}, (data_end + word - 1) & ~(word - 1));
  kelv_vma end_all = bss_start;
  for (const OutputSection &os : layout.outs)
    if (os.sec != nullptr && (os.sec->flags & KELV_SEC_ALLOC) != 0)
      end_all = std::max<kelv_vma>(end_all, os.sec->vma + os.sec->_raw_size);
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
void define_gp(kelv *out, kelv_link_info *info, const Layout &layout) {
  const kelv_flavour fl = out->xvec->flavour;
  if ((fl != kelv_target_elf_flavour && fl != kelv_target_ecoff_flavour) ||
      kelv_get_arch(out) != kelv_arch_mips)
    return;
  kelv_link_hash_entry *h = lookup(info, "_gp", false);
  if (h != nullptr && !wanted(h)) return;
  kelv_vma base = 0;
  bool found = false;
  for (const char *n : {".got", ".sdata", ".sbss", ".bss"}) {
    if (const OutputSection *os = find(layout, n)) {
      base = os->sec->vma;
      found = true;
      break;
    }
  }
  for (size_t i = 0; !found && i < layout.outs.size() && layout.outs[i].name != ".got"; ++i) {
    const asection *s = layout.outs[i].sec;
    if (s != nullptr && (s->flags & KELV_SEC_ALLOC) != 0)
      base = std::max<kelv_vma>(base, s->vma + s->_raw_size);
  }
  if (h == nullptr && (h = lookup(info, "_gp", true)) == nullptr) return;
  define_absolute(h, ((base + 15) & ~kelv_vma{15}) + 0x7ff0);
}

bool report_undefined(kelv_link_hash_entry *h, void *) {
  // The MIPS back end gives "_gp_disp" its value at each place that uses it.
  if (std::strcmp(h->root.string, "_gp_disp") == 0) return true;
  // A shared object leaves its undefined symbols to the run-time loader.
  if (h->type == kelv_link_hash_undefined && !options->shared) {
    bool forced = false;
    for (const std::string &u : options->undefs) forced |= u == h->root.string;
    if (!forced) error("%s: undefined reference to `%s'", file_name(h->u.undef.akelv), h->root.string);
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

int main(int argc, char **argv) {
  Options o;
  if (int status = parse(argc, argv, o); status != 0) return status;
  options = &o;
  kelv_set_error_program_name("kelv-link");

  // Inputs: objects and archives, recognised in order. What the link makes
  // stays reachable until the process ends, also on the error paths.
  static std::vector<kelv *> &inputs = *new std::vector<kelv *>;
  const kelv_target *first_object = nullptr;
  kelv *first_kelv = nullptr;
  for (const char *name : o.inputs) {
    kelv *in = kelv_openr(name, nullptr);
    if (in == nullptr) return fail(name);
    if (kelv_check_format(in, kelv_object)) {
      if (first_object == nullptr) {
        first_object = in->xvec;
        first_kelv = in;
      } else if (in->xvec->flavour != first_object->flavour ||
                 in->xvec->byteorder != first_object->byteorder) {
        std::fprintf(stderr, "kelv-link: %s: %s\n", name, kelv_errmsg(kelv_error_wrong_format));
        return 1;
      }
    } else if (!kelv_check_format(in, kelv_archive)) {
      return fail(name);
    }
    inputs.push_back(in);
  }

  const char *target = o.target != nullptr ? o.target
                       : first_object != nullptr ? first_object->name : nullptr;
  unlink(o.output);
  kelv *out = kelv_openw(o.output, target);
  if (out == nullptr) return fail(o.output);
  // A failed link leaves no output behind.
  static const char *output_path = o.output;
  static kelv *output_kelv = out;
  std::atexit([] {
    if (output_kelv != nullptr) {
      kelv_close_all_done(output_kelv);
      unlink(output_path);
    }
  });
  if (!kelv_set_format(out, kelv_object)) return fail(o.output);
  if (first_kelv != nullptr &&
      !out->xvec->_kelv_set_arch_mach(out, kelv_get_arch(first_kelv), kelv_get_mach(first_kelv)))
    return fail(o.output);
  if (!o.relocatable) out->flags |= KELV_EXEC_P;

  static kelv_link_info info{};
  the_info = &info;
  info.relocatable = o.relocatable;
  info.shared = o.shared;
  info.executable = !o.relocatable && !o.shared;
  // A shared object may leave symbols to the objects it is loaded with.
  info.allow_shlib_undefined = true;
  info.emitrelocations = o.emit_relocs;
  info.eh_frame_hdr = o.eh_frame_hdr;
  info.strip_discarded = true;
  info.keep_memory = true;
  info.strip = strip_none;
  info.discard = discard_sec_merge;
  info.callbacks = &callbacks;
  info.hash = kelv_link_hash_table_create(out);
  if (info.hash == nullptr) return fail(o.output);

  for (const std::string &u : o.undefs) {
    kelv_link_hash_entry *h = lookup(&info, u.c_str(), true);
    if (h == nullptr) return fail(u.c_str());
    if (h->type == kelv_link_hash_new) {
      h->type = kelv_link_hash_undefined;
      h->u.undef.akelv = nullptr;
      kelv_link_add_undef(info.hash, h);
    }
  }
  for (const auto &d : o.defsyms) {
    kelv_link_hash_entry *h = lookup(&info, d.first.c_str(), true);
    if (h == nullptr) return fail(d.first.c_str());
    define_absolute(h, d.second);
  }

  for (kelv *in : inputs) {
    if (in->format == kelv_object) add_input(in);
    if (!kelv_link_add_symbols(in, &info)) return fail(kelv_archive_filename(in));
    if (link_failed) return 1;
  }

  // Each linked file's private header data (the MIPS e_flags) merge into
  // the output's, as a linker's front end does before combining contents.
  for (kelv *in = info.input_kelvs; in != nullptr; in = in->link_next)
    if (!out->xvec->_kelv_merge_private_kelv_data(in, out)) return fail(kelv_archive_filename(in));

  if (!o.relocatable) {
    if (!allocate_commons(&info)) return fail(o.output);
  }
  if (o.gc_sections) {
    // The collection keeps what the entry and the -u symbols reach.
    std::vector<const char *> roots{o.entry != nullptr ? o.entry : "__start", "_start"};
    for (const std::string &u : o.undefs) roots.push_back(u.c_str());
    for (const char *name : roots) {
      kelv_link_hash_entry *h = lookup(&info, name, false);
      if (h != nullptr && (h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak))
        h->u.def.section->flags |= KELV_SEC_KEEP;
    }
    if (!out->xvec->_kelv_gc_sections(out, &info)) return fail(o.output);
  }
  // Merging is an optimisation: a vector that cannot merge for this hash
  // table (the ELF one with the generic table) leaves the sections whole.
  out->xvec->_kelv_merge_sections(out, &info);
  if (info.hash->type == kelv_link_elf_hash_table) {
    elf_link_hash_table *htab = elf_hash_table(&info);
    if (o.eh_frame_hdr && !o.relocatable && htab->eh_info.hdr_sec == nullptr &&
        first_kelv != nullptr) {
      // The frame header table lives in the first input, as the dynamic
      // sections would.
      asection *s = kelv_make_section(first_kelv, ".eh_frame_hdr");
      if (s == nullptr ||
          !kelv_set_section_flags(first_kelv, s,
                                  KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY |
                                      KELV_SEC_HAS_CONTENTS | KELV_SEC_IN_MEMORY |
                                      KELV_SEC_LINKER_CREATED))
        return fail(o.output);
      s->alignment_power = 2;
      htab->eh_info.hdr_sec = s;
      if (htab->dynobj == nullptr) htab->dynobj = first_kelv;
    }
  }
  // The output sections exist before the dynamic sections are sized (a
  // shared output numbers their dynamic symbols then); the addresses come
  // after, once the dynamic sections have their sizes.
  Layout layout;
  if (!map_sections(out, &info, o, layout)) return fail(o.output);
  if (info.hash->type == kelv_link_elf_hash_table) {
    // An ELF link sizes its dynamic sections and drops the frame
    // information of removed code before the addresses are assigned.
    bool elf64 = get_elf_backend_data(out)->s->elfclass == ELFCLASS64;
    asection *sinterp = nullptr;
    if (!(elf64 ? kelv_elf64_size_dynamic_sections : kelv_elf32_size_dynamic_sections)(
            out, nullptr, nullptr, nullptr, nullptr, &info, &sinterp, nullptr))
      return fail(o.output);
    (elf64 ? kelv_elf64_discard_info : kelv_elf32_discard_info)(out, &info);
    drop_excluded(out, layout);
    if (!o.relocatable && elf_hash_table(&info)->dynamic_sections_created)
      out->flags |= KELV_D_PAGED;
  }
  if (!place_sections(out, o, layout)) return fail(o.output);
  // Relaxation may change the size of code (ECOFF branches lengthen, MIPS
  // ELF jumps become branches): the addresses are assigned again while
  // any section changed.
  for (bool again = !o.relocatable; again;) {
    again = false;
    for (kelv *in = info.input_kelvs; in != nullptr; in = in->link_next) {
      if ((in->flags & KELV_DYNAMIC) != 0) continue;
      for (asection *s = in->sections; s != nullptr; s = s->next) {
        if (s->output_section == nullptr || kelv_is_abs_section(s->output_section)) continue;
        bool changed = false;
        if (!in->xvec->_kelv_relax_section(in, s, &info, &changed))
          return fail(kelv_archive_filename(in));
        again = again || changed;
      }
    }
    if (again && !place_sections(out, o, layout)) return fail(o.output);
  }

  if (!o.relocatable) {
    define_layout_symbols(out, &info, layout);
    define_gp(out, &info, layout);
    kelv_vma start = 0;
    if (o.entry != nullptr) {
      if (!entry_value(lookup(&info, o.entry, false), &start) && !parse_address(o.entry, &start)) {
        error("cannot find entry symbol %s", o.entry);
        return 1;
      }
    } else if (!entry_value(lookup(&info, "__start", false), &start) &&
               !entry_value(lookup(&info, "_start", false), &start)) {
      const OutputSection *text = find(layout, ".text");
      start = text != nullptr ? text->sec->vma : 0;
    }
    kelv_set_start_address(out, start);
    kelv_link_hash_traverse(info.hash, report_undefined, nullptr);
    if (link_failed) return 1;
  }

  if (!kelv_final_link(out, &info) || link_failed) {
    if (!link_failed) fail(o.output);
    return 1;
  }
  // The table goes after the output, whose symbols use its names.
  const kelv_target *out_vec = out->xvec;
  output_kelv = nullptr;
  bool closed = kelv_close(out);
  out_vec->_kelv_link_hash_table_free(info.hash);
  for (kelv *in : inputs) {
    if (in->format == kelv_archive)
      close_archive(in);
    else
      kelv_close(in);
  }
  if (!closed) {
    unlink(o.output);
    return fail(o.output);
  }
  return 0;
}
