// kelv-link: a linker front end over the library, for the tests.
//
//   kelv-link -o OUT [options] INPUT...
//
// Inputs are objects, archives and shared objects, in order; an archive is
// searched where it stands. The output's vector (-O, else the first
// object's) creates the link hash table and does the final link; each
// input's vector adds its symbols. A final link lays its output sections
// out by kind, as a system linker does: a dynamic output's headers and
// dynamic sections, the code (.init, .text with .text.start first, the
// stubs, .fini), the read-only data; then the writable part (at -Tdata, or
// in a dynamic output from a new page at the offset within the page that
// the file has there): .tdata and .tbss, the constructor arrays, .data,
// the GOT and the small data, the zero-filled data; what is not allocated
// goes last (images leave it out). The first section is at -Ttext, or in a
// dynamic output after the headers, from 0x400000 for an executable and 0
// for a shared object. -init/-fini name DT_INIT and DT_FINI (_init and
// _fini by default); --dynamic-linker, -soname and --version-script go to
// the sizing of the dynamic sections.
// Errors print "kelv-link: ..." and exit 1; bad usage exits 2; --help
// prints the usage and exits 0.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "core/libkelv.h"
#include "elf/elf-kelv.h"
#include "elflink/elf-link-front.h"
#include "kelv-link.h"
#include "kelv-syms.h"
#include "output-file.h"
#include "version-script.h"

namespace {

// --defsym NAME=VALUE: a number, or another symbol whose value NAME takes.
struct Defsym {
  std::string name;
  kelv_vma value = 0;
  std::string symbol;
};

struct Options {
  const char *output = nullptr;
  const char *target = nullptr;
  bool relocatable = false;
  bool shared = false;
  bool have_ttext = false, have_tdata = false;
  kelv_vma ttext = 0, tdata = 0;
  const char *entry = nullptr;
  std::vector<Defsym> defsyms;
  std::vector<std::string> undefs;
  bool gc_sections = false;
  bool eh_frame_hdr = false;
  bool emit_relocs = false;
  const char *init = "_init", *fini = "_fini";
  const char *interpreter = nullptr;
  const char *soname = nullptr;
  const char *version_script = nullptr;
  std::vector<const char *> inputs;
};

constexpr const char usage_text[] =
    "Usage: kelv-link -o OUT [-O TARGET] [-r] [-shared] [-Ttext ADDR] [-Tdata ADDR]\n"
    "                 [-e SYM] [--defsym SYM=ADDR|SYM=SYMBOL]... [-u SYM]... [--gc-sections]\n"
    "                 [--eh-frame-hdr] [--emit-relocs] [-init SYM] [-fini SYM]\n"
    "                 [--dynamic-linker PATH] [-soname NAME] [--version-script FILE]\n"
    "                 INPUT...\n";

int usage(const char *why) {
  std::fprintf(stderr, "kelv-link: %s\n", why);
  std::fputs(usage_text, stderr);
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

// 0: parsed; -1: --help, done; otherwise the exit status of a usage error.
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
      Defsym d;
      if (eq == nullptr || eq == v || eq[1] == '\0')
        return usage((std::string("bad --defsym: ") + v).c_str());
      d.name.assign(v, eq);
      // A value that does not read as a number names a symbol.
      if (!parse_address(eq + 1, &d.value)) {
        if (std::isdigit(static_cast<unsigned char>(eq[1])))
          return usage((std::string("bad --defsym: ") + v).c_str());
        d.symbol = eq + 1;
      }
      o.defsyms.push_back(d);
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
    } else if (a == "-init") {
      if ((o.init = value("-init")) == nullptr) return 2;
    } else if (a == "-fini") {
      if ((o.fini = value("-fini")) == nullptr) return 2;
    } else if (a == "--dynamic-linker") {
      if ((o.interpreter = value("--dynamic-linker")) == nullptr) return 2;
    } else if (a == "-soname") {
      if ((o.soname = value("-soname")) == nullptr) return 2;
    } else if (a == "--version-script") {
      if ((o.version_script = value("--version-script")) == nullptr) return 2;
    } else if (a == "--help") {
      std::fputs(usage_text, stdout);
      return -1;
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

// What a link opens stays reachable until the process ends, also on the
// error paths; kelv_link_release closes it for a caller that links again.
std::vector<kelv *> &inputs = *new std::vector<kelv *>;
const char *output_path = nullptr;
kelv *output_kelv = nullptr;

// A failure of the link, as the tool's own line on the error stream.
void verror(const char *fmt, va_list ap) {
  std::fputs("kelv-link: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  link_failed = true;
}

void error(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  verror(fmt, ap);
  va_end(ap);
}

const char *file_name(kelv *abfd) {
  return abfd != nullptr ? kelv_archive_filename(abfd) : "kelv-link";
}

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The members of an ELF section group in the order of its ring, at most
// as many as its file has sections, whatever the ring holds.
std::vector<asection *> group_members(asection *group) {
  std::vector<asection *> members;
  asection *first = elf_next_in_group(group);
  for (asection *m = first; m != nullptr && members.size() < group->owner->section_count;) {
    members.push_back(m);
    m = elf_next_in_group(m);
    if (m == first) break;
  }
  return members;
}

// The first copy of each COMDAT group (by signature) and of each
// .gnu.linkonce section (by name) that the link meets.
std::map<std::string, asection *> kept_groups, kept_linkonce;

// One copy of each COMDAT group and .gnu.linkonce section, as a system
// linker keeps: a later copy goes nowhere (a group through its vector's
// discard-group operation) before its file's symbols are added, so
// references to its symbols reach the kept copy, and each discarded
// section names its kept twin for the relocations of debugging sections.
// (The MIPS .reginfo is link-once too; its copies are merged instead.)
void discard_duplicate_copies(kelv *abfd) {
  if (abfd->xvec->flavour != kelv_target_elf_flavour) return;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_LINK_ONCE) == 0) continue;
    const bool group = (s->flags & KELV_SEC_GROUP) != 0;
    if (!group && !starts_with(s->name, ".gnu.linkonce")) continue;
    auto [kept, first] = (group ? kept_groups : kept_linkonce).emplace(s->name, s);
    if (first) continue;
    s->output_section = &kelv_abs_section;
    s->kept_section = kept->second;
    if (!group) continue;
    const std::vector<asection *> twins = group_members(kept->second);
    for (asection *m : group_members(s))
      for (asection *t : twins)
        if (std::strcmp(m->name, t->name) == 0) m->kept_section = t;
    abfd->xvec->_kelv_discard_group(abfd, s);
  }
}

void add_input(kelv *abfd) {
  if ((abfd->flags & KELV_DYNAMIC) == 0) discard_duplicate_copies(abfd);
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
    if (d.name == name) return true;
  return false;
}

// Whether a section is a discarded copy of one linked once.
bool discarded(const asection *s) {
  return s != nullptr && !kelv_is_abs_section(s) && s->output_section == &kelv_abs_section;
}

bool multiple_definition(kelv_link_info *, const char *name, kelv *obfd, asection *osec,
                         kelv_vma, kelv *nbfd, asection *nsec, kelv_vma) {
  if (is_defsym(name)) return true;  // --defsym wins over the inputs
  // A definition in a discarded copy is none: the kept copy defines it.
  if (discarded(osec) || discarded(nsec)) return true;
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
  va_list ap;
  va_start(ap, fmt);
  verror(fmt, ap);
  va_end(ap);
}

constexpr kelv_link_callbacks callbacks = {
    add_archive_element, multiple_definition, multiple_common, add_to_set, constructor,
    warning,             undefined_symbol,    reloc_overflow,  reloc_dangerous,
    unattached_reloc,    notice,              link_error_handler,
};

// The library's reports go to the handler in place through this one, which
// notes that a failure after them has been explained (warnings explain
// none).
kelv_error_handler_type previous_handler = nullptr;
bool library_reported = false;

void note_library_report(const char *fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (std::strncmp(text, "warning", 7) != 0) library_reported = true;
  previous_handler("%s", text);
}

// A library failure: its message, exit status 1.
int fail(const char *what) {
  std::fprintf(stderr, "kelv-link: %s: %s\n", what, kelv_errmsg(kelv_get_error()));
  return 1;
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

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

// The parts of a final link's address space, in address order: the
// read-only part (a dynamic output's headers and dynamic sections, code,
// read-only data), then, from a new page, the writable part (thread-local
// data, data, the GOT and small data that gp reaches, zero-filled data),
// and last what is not loaded.
enum class Kind { headers, code, rodata, tls, data, small_data, bss, unallocated };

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

struct OutputSection {
  std::string name;
  asection *sec = nullptr;
  std::vector<asection *> inputs;
  Kind kind = Kind::unallocated;
  size_t slot = no_slot;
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

// The flags an output section takes from its inputs.
flagword output_flags(const OutputSection &os) {
  flagword flags = 0;
  for (const asection *s : os.inputs)
    flags |= s->flags & (KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_READONLY | KELV_SEC_CODE |
                         KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS | KELV_SEC_DEBUGGING |
                         KELV_SEC_SMALL_DATA | KELV_SEC_THREAD_LOCAL);
  return flags;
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

  // Puts the output sections in address order: by kind, the fixed ones
  // first, the others in the order they came.
  void sort() {
    std::stable_sort(outs.begin(), outs.end(), [](const OutputSection &a, const OutputSection &b) {
      return std::pair(a.kind, a.slot) < std::pair(b.kind, b.slot);
    });
    index.clear();
    for (size_t i = 0; i < outs.size(); ++i) index[outs[i].name] = i;
  }
};

// Places every input section of every input (in link order) in its output
// section and makes the output sections, before the dynamic sections are
// sized (a shared output numbers its sections' dynamic symbols then).
// False with the error set when the library refuses a step.
bool map_sections(kelv *out, kelv_link_info *info, const Options &o, Layout &layout) {
  const bool dynamic = !o.relocatable && kelv_elf_dynamic_sections_created(info);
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
  if (!text_start.empty()) {
    auto &text = layout.get(".text").inputs;
    text.insert(text.begin(), text_start.begin(), text_start.end());
  }

  std::erase_if(layout.outs, [](const OutputSection &os) { return os.inputs.empty(); });
  for (OutputSection &os : layout.outs)
    std::tie(os.kind, os.slot) = place_of(os.name, output_flags(os), dynamic);
  layout.sort();
  for (OutputSection &os : layout.outs) {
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

// Where the first section of a final link goes: at -Ttext, else, in an
// output loaded by pages (a dynamic one), after the file and program
// headers that the first load segment maps with it, from 0x400000 for an
// executable and from 0 for a shared object.
kelv_vma first_address(kelv *out, const Options &o) {
  if (o.have_ttext || (out->flags & KELV_D_PAGED) == 0) return o.ttext;
  const kelv_vma base = o.shared ? 0 : 0x400000;
  return base + static_cast<kelv_vma>(out->xvec->_kelv_sizeof_headers(out, false));
}

// The address of the writable part after the read-only part that ends at
// `end`: in an output loaded by pages, the next page, at the offset within
// the page that the file has there, so that the file goes on without a gap
// and no page is mapped both read-only and writable.
kelv_vma writable_start(kelv *out, kelv_vma end) {
  if ((out->flags & KELV_D_PAGED) == 0 || out->xvec->flavour != kelv_target_elf_flavour) return end;
  const kelv_vma page = get_elf_backend_data(out)->maxpagesize;
  if (page <= 1) return end;
  return (end + page - 1) / page * page + end % page;
}

// Assigns offsets in the output sections, their link orders and addresses;
// run again after relaxation grew a section. False with the error set when
// the library refuses a step.
bool place_sections(kelv *out, const Options &o, Layout &layout) {
  kelv_vma cursor = first_address(out, o);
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

    // The writable part starts at -Tdata, else on a page of its own.
    bool alloc = (flags & KELV_SEC_ALLOC) != 0 && !o.relocatable;
    if (alloc && !past_data && os.kind >= Kind::tls) {
      past_data = true;
      cursor = o.have_tdata ? o.tdata : writable_start(out, cursor);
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
// not defined: the start of .text, the end of the code, the start of .data
// (else of the writable part), the end of the writable data with contents,
// the start and the end of the zero-filled data (without any, both at the
// next word past the data, where start-up code that clears it by words
// may begin).
void define_layout_symbols(kelv *out, kelv_link_info *info, const Layout &layout) {
  const OutputSection *text = find(layout, ".text");
  const OutputSection *data = find(layout, ".data");
  const asection *last_code = nullptr, *first_writable = nullptr, *last_data = nullptr,
                 *first_bss = nullptr, *last_bss = nullptr;
  for (const OutputSection &os : layout.outs) {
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
  for (size_t i = 0; !found && i < layout.outs.size() && layout.outs[i].kind < Kind::small_data; ++i) {
    const asection *s = layout.outs[i].sec;
    if (s != nullptr && (s->flags & KELV_SEC_ALLOC) != 0)
      base = std::max<kelv_vma>(base, s->vma + s->_raw_size);
  }
  if (h == nullptr && (h = lookup(info, "_gp", true)) == nullptr) return;
  define_absolute(h, ((base + 15) & ~kelv_vma{15}) + 0x7ff0);
}

// Each --defsym NAME=SYMBOL takes SYMBOL's place: its section and value.
bool resolve_defsyms(kelv_link_info *info, const Options &o) {
  for (const Defsym &d : o.defsyms) {
    if (d.symbol.empty()) continue;
    kelv_link_hash_entry *target = lookup(info, d.symbol.c_str(), false);
    if (target == nullptr ||
        (target->type != kelv_link_hash_defined && target->type != kelv_link_hash_defweak)) {
      error("--defsym %s: undefined symbol `%s'", d.name.c_str(), d.symbol.c_str());
      return false;
    }
    kelv_link_hash_entry *h = lookup(info, d.name.c_str(), false);
    h->u.def = target->u.def;
  }
  return true;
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

// ---------------------------------------------------------------------------
// The link's parameters and its first symbols
// ---------------------------------------------------------------------------

void set_link_parameters(kelv_link_info &info, const Options &o) {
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
  // The dynamic section runs these at load and at exit (DT_INIT, DT_FINI).
  info.init_function = o.init;
  info.fini_function = o.fini;
}

// The -u symbols, undefined, and the --defsym ones, defined ahead of the
// inputs (a --defsym of a symbol gets its value once the layout is done).
// 0, or the exit status of a failure.
int enter_command_line_symbols(kelv_link_info *info, const Options &o) {
  for (const std::string &u : o.undefs) {
    kelv_link_hash_entry *h = lookup(info, u.c_str(), true);
    if (h == nullptr) return fail(u.c_str());
    if (h->type == kelv_link_hash_new) {
      h->type = kelv_link_hash_undefined;
      h->u.undef.akelv = nullptr;
      kelv_link_add_undef(info->hash, h);
    }
  }
  for (const Defsym &d : o.defsyms) {
    kelv_link_hash_entry *h = lookup(info, d.name.c_str(), true);
    if (h == nullptr) return fail(d.name.c_str());
    define_absolute(h, d.value);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Dynamic sections
// ---------------------------------------------------------------------------

// Reads --version-script FILE; false after the message.
bool read_version_script(const char *path, VersionScript &versions) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    error("%s: %s", path, std::strerror(errno));
    return false;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  const bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  std::string why;
  if (read_failed) {
    error("%s: read error", path);
    return false;
  }
  if (!versions.parse(text, &why)) {
    error("%s: %s", path, why.c_str());
    return false;
  }
  return true;
}

// Sizes an ELF link's dynamic sections with the soname and the version
// trees, then gives the interpreter section --dynamic-linker's path (else
// it keeps the back end's default). False with the error set.
bool size_dynamic_sections(kelv *out, kelv_link_info *info, const Options &o,
                           kelv_elf_version_tree *verdefs) {
  asection *sinterp = nullptr;
  if (!kelv_elf_size_dynamic_sections(out, o.soname, nullptr, nullptr, nullptr, info, &sinterp,
                                      verdefs))
    return false;
  if (sinterp == nullptr || o.interpreter == nullptr) return true;
  const kelv_size_type size = std::strlen(o.interpreter) + 1;
  auto *contents = static_cast<kelv_byte *>(kelv_alloc(sinterp->owner, size));
  if (contents == nullptr) return false;
  std::memcpy(contents, o.interpreter, size);
  sinterp->contents = contents;
  sinterp->_raw_size = size;
  sinterp->_cooked_size = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Addresses and symbols of a final link
// ---------------------------------------------------------------------------

// Relaxation may change the size of code (ECOFF branches lengthen, MIPS ELF
// jumps become branches): the addresses are assigned again while any
// section changed. 0, or the exit status of a failure.
int relax(kelv *out, kelv_link_info *info, const Options &o, Layout &layout) {
  for (bool again = true; again;) {
    again = false;
    for (kelv *in = info->input_kelvs; in != nullptr; in = in->link_next) {
      if ((in->flags & KELV_DYNAMIC) != 0) continue;
      for (asection *s = in->sections; s != nullptr; s = s->next) {
        if (s->output_section == nullptr || kelv_is_abs_section(s->output_section)) continue;
        bool changed = false;
        if (!in->xvec->_kelv_relax_section(in, s, info, &changed))
          return fail(kelv_archive_filename(in));
        again = again || changed;
      }
    }
    if (again && !place_sections(out, o, layout)) return fail(o.output);
  }
  return 0;
}

// The symbols the layout defines, gp, the --defsym values of symbols, the
// start address (-e, else __start or _start, else .text), then the
// undefined references; false after the messages.
bool finish_symbols(kelv *out, kelv_link_info *info, const Options &o, const Layout &layout) {
  define_layout_symbols(out, info, layout);
  define_gp(out, info, layout);
  if (!resolve_defsyms(info, o)) return false;
  kelv_vma start = 0;
  if (o.entry != nullptr) {
    if (!entry_value(lookup(info, o.entry, false), &start) && !parse_address(o.entry, &start)) {
      error("cannot find entry symbol %s", o.entry);
      return false;
    }
  } else if (!entry_value(lookup(info, "__start", false), &start) &&
             !entry_value(lookup(info, "_start", false), &start)) {
    const OutputSection *text = find(layout, ".text");
    start = text != nullptr ? text->sec->vma : 0;
  }
  kelv_set_start_address(out, start);
  kelv_link_hash_traverse(info->hash, report_undefined, nullptr);
  return !link_failed;
}

// Closes the inputs of the last link. An archive goes with every member
// the link opened in it: its cache holds them all, also those that a walk
// of its member headers would no longer reach.
void close_inputs() {
  for (kelv *in : inputs) {
    if (in->format != kelv_archive) {
      kelv_close(in);
      continue;
    }
    std::vector<kelv *> members;
    for (const ar_cache *c = kelv_ardata(in)->cache; c != nullptr; c = c->next)
      members.push_back(c->arelt);
    kelv_close(in);
    for (kelv *m : members) kelv_close(m);
  }
  inputs.clear();
}

}  // namespace

void kelv_link_release() {
  if (output_kelv != nullptr) {
    // The output was never written: its format's data goes with it.
    const kelv_target *out_vec = output_kelv->xvec;
    out_vec->_close_and_cleanup(output_kelv);
    kelv_close_all_done(output_kelv);
    output_kelv = nullptr;
    if (the_info != nullptr && the_info->hash != nullptr) {
      out_vec->_kelv_link_hash_table_free(the_info->hash);
      the_info->hash = nullptr;
    }
  }
  close_inputs();
}

namespace {

// Opens the inputs and recognises them, in order: objects of one flavour
// and byte order, and archives. 0, or the exit status of a failure; the
// first object is left in `*first`.
int open_inputs(const Options &o, kelv **first) {
  *first = nullptr;
  for (const char *name : o.inputs) {
    kelv *in = kelv_openr(name, nullptr);
    if (in == nullptr) return fail(name);
    inputs.push_back(in);
    if (kelv_check_format(in, kelv_object)) {
      if (*first == nullptr) {
        *first = in;
      } else if (in->xvec->flavour != (*first)->xvec->flavour ||
                 in->xvec->byteorder != (*first)->xvec->byteorder) {
        std::fprintf(stderr, "kelv-link: %s: %s\n", name, kelv_errmsg(kelv_error_wrong_format));
        return 1;
      }
    } else if (!kelv_check_format(in, kelv_archive)) {
      return fail(name);
    }
  }
  return 0;
}

// Opens the output in the vector of -O, else of the first object, with
// that object's architecture; a failed link removes it again. Null with the
// error set.
kelv *open_output(const Options &o, kelv *first) {
  const char *target = o.target != nullptr ? o.target
                       : first != nullptr    ? first->xvec->name
                                             : nullptr;
  remove_output(o.output);
  kelv *out = kelv_openw(o.output, target);
  if (out == nullptr) return nullptr;
  output_path = o.output;
  output_kelv = out;
  static const bool cleanup_registered = std::atexit([] {
    if (output_kelv != nullptr) {
      kelv_close_all_done(output_kelv);
      remove_output(output_path);
    }
  }) == 0;
  (void)cleanup_registered;
  if (!kelv_set_format(out, kelv_object)) return nullptr;
  if (first != nullptr &&
      !out->xvec->_kelv_set_arch_mach(out, kelv_get_arch(first), kelv_get_mach(first)))
    return nullptr;
  if (!o.relocatable) out->flags |= KELV_EXEC_P;
  return out;
}

// Makes the link hash table and adds the command line's symbols and every
// input's, then merges each linked file's private header data (the MIPS
// e_flags) into the output's, as a linker's front end does before
// combining contents. 0, or the exit status of a failure.
int add_inputs(kelv *out, kelv_link_info &info, const Options &o) {
  set_link_parameters(info, o);
  info.hash = kelv_link_hash_table_create(out);
  if (info.hash == nullptr) return fail(o.output);
  if (int status = enter_command_line_symbols(&info, o); status != 0) return status;

  for (kelv *in : inputs) {
    if (in->format == kelv_object) add_input(in);
    if (!kelv_link_add_symbols(in, &info)) return fail(kelv_archive_filename(in));
    if (link_failed) return 1;
  }
  // The dynamic sections of a shared output are made in a regular object;
  // shared objects alone give it none to fill.
  if (o.shared) {
    bool regular = false;
    for (kelv *in = info.input_kelvs; in != nullptr; in = in->link_next)
      regular = regular || (in->flags & KELV_DYNAMIC) == 0;
    if (!regular) {
      error("a shared output needs a relocatable object among its inputs");
      return 1;
    }
  }

  for (kelv *in = info.input_kelvs; in != nullptr; in = in->link_next)
    if (!out->xvec->_kelv_merge_private_kelv_data(in, out)) {
      // A mismatch is between this input and the first, whose flags the
      // output took: both are named.
      std::fprintf(stderr, "kelv-link: %s: %s (merging its header flags with those of %s)\n",
                   kelv_archive_filename(in), kelv_errmsg(kelv_get_error()),
                   kelv_archive_filename(info.input_kelvs));
      return 1;
    }
  return 0;
}

// Allocates the commons, collects unused sections, merges mergeable ones
// and gives a final link that asks for it a frame header table in the
// first object. False with the error set.
bool prepare_sections(kelv *out, kelv_link_info &info, const Options &o, kelv *first) {
  if (!o.relocatable && !allocate_commons(&info)) return false;
  if (o.gc_sections) {
    // The collection keeps what the entry and the -u symbols reach.
    std::vector<const char *> roots{o.entry != nullptr ? o.entry : "__start", "_start"};
    for (const std::string &u : o.undefs) roots.push_back(u.c_str());
    for (const char *name : roots) {
      kelv_link_hash_entry *h = lookup(&info, name, false);
      if (h != nullptr && (h->type == kelv_link_hash_defined || h->type == kelv_link_hash_defweak))
        h->u.def.section->flags |= KELV_SEC_KEEP;
    }
    if (!out->xvec->_kelv_gc_sections(out, &info)) return false;
  }
  // Merging is an optimisation: a vector that cannot merge for this hash
  // table (the ELF one with the generic table) leaves the sections whole.
  out->xvec->_kelv_merge_sections(out, &info);
  return !o.eh_frame_hdr || o.relocatable || first == nullptr ||
         kelv_elf_make_eh_frame_hdr(first, &info);
}

// Makes the output sections, then (in an ELF link) sizes the dynamic
// sections and drops the frame information of removed code, and assigns
// the addresses. The output sections exist before the dynamic sections are
// sized (a shared output numbers their dynamic symbols then); the addresses
// come after, once the dynamic sections have their sizes. 0, or the exit
// status of a failure.
int lay_out(kelv *out, kelv_link_info &info, const Options &o, Layout &layout) {
  if (!map_sections(out, &info, o, layout)) return fail(o.output);
  static VersionScript &versions = *new VersionScript;
  if (o.version_script != nullptr && !read_version_script(o.version_script, versions)) return 1;
  if (info.hash->type == kelv_link_elf_hash_table) {
    if (!size_dynamic_sections(out, &info, o, versions.trees())) return fail(o.output);
    kelv_elf_discard_info(out, &info);
    drop_excluded(out, layout);
    if (!o.relocatable && kelv_elf_dynamic_sections_created(&info)) out->flags |= KELV_D_PAGED;
  }
  if (!place_sections(out, o, layout)) return fail(o.output);
  return 0;
}

// Relaxes a final link and gives its symbols their values, writes the
// output and closes it, the link hash table and the inputs. 0, or the exit
// status of a failure.
int write_output(kelv *out, kelv_link_info &info, const Options &o, Layout &layout) {
  if (!o.relocatable) {
    if (int status = relax(out, &info, o, layout); status != 0) return status;
    if (!finish_symbols(out, &info, o, layout)) return 1;
  }

  library_reported = false;
  if (!kelv_final_link(out, &info) || link_failed) {
    if (!link_failed && !library_reported) fail(o.output);
    return 1;
  }
  // The table goes after the output, whose symbols use its names.
  const kelv_target *out_vec = out->xvec;
  output_kelv = nullptr;
  bool closed = kelv_close(out);
  if (!closed) {
    // A failed write leaves the descriptor open: its format's data and the
    // descriptor go here, keeping the error that stopped the write.
    kelv_error_type error = kelv_get_error();
    out_vec->_close_and_cleanup(out);
    kelv_close_all_done(out);
    kelv_set_error(error);
  }
  out_vec->_kelv_link_hash_table_free(info.hash);
  info.hash = nullptr;
  close_inputs();
  if (!closed) {
    remove_output(o.output);
    return fail(o.output);
  }
  return 0;
}

int link_program(int argc, char **argv) {
  Options o;
  if (int status = parse(argc, argv, o); status != 0) return status < 0 ? 0 : status;
  options = &o;
  kelv_set_error_program_name("kelv-link");
  if (kelv_get_error_handler() != note_library_report) {
    previous_handler = kelv_get_error_handler();
    kelv_set_error_handler(note_library_report);
  }
  kelv_link_release();
  link_failed = false;
  input_list_tail = nullptr;
  kept_groups.clear();
  kept_linkonce.clear();

  kelv *first = nullptr;
  if (int status = open_inputs(o, &first); status != 0) return status;
  kelv *out = open_output(o, first);
  if (out == nullptr) return fail(o.output);
  static kelv_link_info info;
  info = kelv_link_info{};
  the_info = &info;
  if (int status = add_inputs(out, info, o); status != 0) return status;
  if (!prepare_sections(out, info, o, first)) return fail(o.output);
  Layout layout;
  if (int status = lay_out(out, info, o, layout); status != 0) return status;
  return write_output(out, info, o, layout);
}

}  // namespace

int main(int argc, char **argv) {
  int status = link_program(argc, argv);
  // A failed link releases what it made (the unwritten output's tables, the
  // link hash table with its dynamic names, the inputs) and leaves no
  // output behind.
  if (status != 0 && output_kelv != nullptr) {
    kelv_link_release();
    remove_output(output_path);
  }
  return status;
}
