// Raw binary images: the whole file is one ".data" section at address 0;
// writing places every loaded section at its load address relative to the
// lowest one. Any file would match, so the format is used only when named.
#include "image/text-formats.h"

#include "safe-ctype.h"

#include <cstdio>
#include <cstring>

// Architecture given to binary files whose architecture is unknown (0: none).
kelv_architecture kelv_external_binary_architecture = kelv_arch_unknown;

namespace {

// Needs no private data for writing: the layout is kept in each section's filepos and in
// output_has_begun.
bool binary_mkobject(kelv *) { return true; }

const kelv_target *binary_object_p(kelv *abfd) {
  if (abfd->target_defaulted) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  // Must match the three rows binary_get_symtab builds and the count in
  // binary_get_symtab_upper_bound.
  abfd->symcount = 3;

  struct stat statbuf;
  if (kelv_stat(abfd, &statbuf) < 0) {
    kelv_set_error(kelv_error_system_call);
    return nullptr;
  }

  asection *sec = kelv_make_section(abfd, ".data");
  if (sec == nullptr) return nullptr;
  sec->flags = KELV_SEC_ALLOC | KELV_SEC_LOAD | KELV_SEC_DATA | KELV_SEC_HAS_CONTENTS;
  sec->vma = 0;
  sec->_raw_size = static_cast<kelv_size_type>(statbuf.st_size);
  sec->filepos = 0;
  // binary_get_symtab takes the section back from here and reads its size without a null check.
  abfd->tdata.any = sec;

  // The external setting only fills a gap: an architecture already known for the file is kept.
  if (kelv_get_arch_info(abfd) != nullptr && kelv_get_arch_info(abfd)->arch == kelv_arch_unknown &&
      kelv_external_binary_architecture != kelv_arch_unknown)
    kelv_set_arch_info(abfd, kelv_lookup_arch(kelv_external_binary_architecture, 0));

  return abfd->xvec;
}

bool binary_get_section_contents(kelv *abfd, asection *section, void *location,
                                 file_ptr offset, kelv_size_type count) {
  // The file's one section starts at 0.
  return _kelv_read_at(abfd, static_cast<kelv_vma>(section->filepos + offset), location, count);
}

long binary_get_symtab_upper_bound(kelv *) {
  return static_cast<long>((3 + 1) * sizeof(asymbol *));
}

// "_binary_<file name>_<suffix>", every character of the file name that is
// not a letter or digit replaced by '_'.
const char *mangle_name(kelv *abfd, const char *suffix) {
  const char *fname = abfd->filename != nullptr ? abfd->filename : "";
  // Ten covers the 8 characters of "_binary_", the second underscore and the terminator: "a.b"
  // with "start" needs 3 + 5 + 10 = 18 bytes for "_binary_a_b_start".
  size_t size = strlen(fname) + strlen(suffix) + 10;
  auto *buf = static_cast<char *>(kelv_alloc(abfd, size));
  if (buf == nullptr) return "";
  snprintf(buf, size, "_binary_%s_%s", fname, suffix);
  // Starts after the prefix. Different file names can end up alike: "a.b" and "a-b" both become
  // "a_b".
  for (char *p = buf + 8; *p != '\0'; ++p)
    if (!ISALNUM(*p)) *p = '_';
  return buf;
}

// alocation must hold four pointers. For a 100-byte file the values are start 0, end 100 and size
// 100; size sits in the absolute section because it is a length and must not move with .data.
long binary_get_symtab(kelv *abfd, asymbol **alocation) {
  auto *syms = static_cast<asymbol *>(kelv_alloc(abfd, 3 * sizeof(asymbol)));
  if (syms == nullptr) return 0;
  auto *sec = static_cast<asection *>(abfd->tdata.any);
  struct row {
    const char *suffix;
    asection *section;
    kelv_vma value;
  } rows[3] = {{"start", sec, 0},
               {"end", sec, sec->_raw_size},
               {"size", &kelv_abs_section, sec->_raw_size}};
  for (int i = 0; i < 3; ++i) {
    syms[i].the_kelv = abfd;
    syms[i].name = mangle_name(abfd, rows[i].suffix);
    syms[i].value = rows[i].value;
    syms[i].section = rows[i].section;
    syms[i].flags = KELV_SYM_GLOBAL;
    syms[i].udata.p = nullptr;
    alocation[i] = &syms[i];
  }
  alocation[3] = nullptr;
  return 3;
}

bool binary_set_section_contents(kelv *abfd, asection *sec, const void *data, file_ptr offset,
                                 kelv_size_type size) {
  // Returns before the layout step, so an empty write does not fix the file positions.
  if (size == 0) return true;

  // The first non-empty write lays out all sections at once. Load addresses must be final by then,
  // as later changes are not picked up.
  if (!abfd->output_has_begun) {
    constexpr flagword loadable = KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC;
    bool found_low = false;
    kelv_vma low = 0;
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      // Only non-empty sections that are really loaded set the base. With load addresses 0x8000
      // and 0x8100, low is 0x8000 and the file positions become 0 and 0x100.
      if ((s->flags & (loadable | KELV_SEC_NEVER_LOAD)) == loadable && s->_raw_size > 0 &&
          (!found_low || s->lma < low)) {
        low = s->lma;
        found_low = true;
      }
    }
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      // Sections passed over above get a position too. One with contents and KELV_SEC_ALLOC but no
      // KELV_SEC_LOAD can lie below low: at 0x800 with low 0x1000 it gets -0x800, which is warned
      // about as 0xfffff800 but does not stop the write.
      s->filepos = static_cast<file_ptr>(s->lma - low);
      if ((s->flags & (KELV_SEC_HAS_CONTENTS | KELV_SEC_ALLOC | KELV_SEC_NEVER_LOAD)) ==
              (KELV_SEC_HAS_CONTENTS | KELV_SEC_ALLOC) &&
          s->_raw_size > 0 && s->filepos < 0)
        (*_kelv_error_handler)(
            kelv_msg("Warning: Writing section `%s' to huge (ie negative) file offset 0x%lx."),
            s->name, static_cast<unsigned long>(s->filepos & 0xffffffff));
    }
    abfd->output_has_begun = true;
  }

  // Sections outside the image are dropped yet reported as success, so a caller may pass them like
  // the others.
  if ((sec->flags & (KELV_SEC_LOAD | KELV_SEC_ALLOC)) == 0 ||
      (sec->flags & KELV_SEC_NEVER_LOAD) != 0)
    return true;
  return _kelv_generic_set_section_contents(abfd, sec, data, offset, size);
}

int binary_sizeof_headers(kelv *, bool) { return 0; }

constexpr kelv_target binary_vector() {
  kelv_target t =
      kelv_text_format_vector("binary", kelv_target_unknown_flavour, KELV_EXEC_P, 0x2f3);
  t._kelv_check_format[kelv_object] = binary_object_p;
  t._kelv_set_format[kelv_object] = binary_mkobject;
  t._kelv_set_format[kelv_archive] = kelv_false;
  // The contents are written as they are set.
  t._kelv_write_contents[kelv_object] = kelv_true;
  t._kelv_get_section_contents = binary_get_section_contents;
  t._kelv_get_symtab_upper_bound = binary_get_symtab_upper_bound;
  t._kelv_canonicalize_symtab = binary_get_symtab;
  t._kelv_print_symbol = kelv_void;
  t._kelv_set_section_contents = binary_set_section_contents;
  t._kelv_sizeof_headers = binary_sizeof_headers;
  return t;
}

}  // namespace

constinit const kelv_target binary_vec = binary_vector();
