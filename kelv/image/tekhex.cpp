// Tektronix extended hex files. The whole file is decoded at recognition:
// data records fill a sparse memory image kept in 8 KB chunks, symbol
// records define sections (by name, with an address range) and symbols.
// Section contents come from the chunks (bytes never set read as 0);
// writing turns the chunks back into 32-byte data records, then one record
// per section and per symbol, and the fixed termination record.
#include "image/text-formats.h"

#include "libtorva.h"
#include "safe-ctype.h"

#include <array>
#include <cstdio>
#include <cstring>

struct tekhex_data_list_struct {
  kelv_byte *data;
  kelv_vma where;
  kelv_size_type size;
  tekhex_data_list_struct *next;
};

inline constexpr kelv_vma CHUNK_SPAN = 8192;

struct data_struct {
  char chunk_data[CHUNK_SPAN];
  char chunk_init[CHUNK_SPAN];
  kelv_vma vma;
  data_struct *next;
};

struct tekhex_symbol_struct {
  asymbol symbol;
  tekhex_symbol_struct *prev;
};
typedef tekhex_symbol_struct tekhex_symbol_type;

struct tekhex_data_struct {
  tekhex_data_list_struct *head;
  unsigned int type;
  tekhex_symbol_type *symbols;
  data_struct *data;
};

namespace {

std::array<unsigned char, 256> sum_block;

tekhex_data_struct *tdata(kelv *abfd) { return abfd->tdata.tekhex_data; }

void tekhex_init() {
  static bool inited = false;
  if (inited) return;
  inited = true;
  hex_init();
  sum_block.fill(0);
  int val = 0;
  for (int i = '0'; i <= '9'; ++i) sum_block[i] = static_cast<unsigned char>(val++);
  for (int i = 'A'; i <= 'Z'; ++i) sum_block[i] = static_cast<unsigned char>(val++);
  sum_block['$'] = static_cast<unsigned char>(val++);
  sum_block['%'] = static_cast<unsigned char>(val++);
  sum_block['.'] = static_cast<unsigned char>(val++);
  sum_block['_'] = static_cast<unsigned char>(val++);
  for (int i = 'a'; i <= 'z'; ++i) sum_block[i] = static_cast<unsigned char>(val++);
}

bool tekhex_mkobject(kelv *abfd) {
  auto *t = static_cast<tekhex_data_struct *>(kelv_zalloc(abfd, sizeof(tekhex_data_struct)));
  if (t == nullptr) return false;
  t->type = 1;
  abfd->tdata.tekhex_data = t;
  return true;
}

data_struct *find_chunk(kelv *abfd, kelv_vma vma) {
  vma &= ~(CHUNK_SPAN - 1);
  data_struct *d = tdata(abfd)->data;
  while (d != nullptr && d->vma != vma) d = d->next;
  if (d == nullptr) {
    d = static_cast<data_struct *>(kelv_zalloc(abfd, sizeof(data_struct)));
    if (d == nullptr) return nullptr;
    d->next = tdata(abfd)->data;
    d->vma = vma;
    tdata(abfd)->data = d;
  }
  return d;
}

bool insert_byte(kelv *abfd, int value, kelv_vma addr) {
  data_struct *d = find_chunk(abfd, addr);
  if (d == nullptr) return false;
  d->chunk_data[addr & (CHUNK_SPAN - 1)] = static_cast<char>(value);
  d->chunk_init[addr & (CHUNK_SPAN - 1)] = 1;
  return true;
}

// A record body being decoded. Every read is checked against the body's
// end: the digit counts inside a record never take the decoder past it.
struct body_reader {
  const char *p;
  const char *end;

  bool at_end() const { return p >= end; }

  // A value: one hex digit giving the number of digits (0 meaning 16),
  // then the digits.
  bool getvalue(kelv_vma *value) {
    if (at_end() || !ISXDIGIT(*p)) return false;
    unsigned int len = hex_value(*p++);
    if (len == 0) len = 16;
    if (static_cast<size_t>(end - p) < len) return false;
    kelv_vma v = 0;
    for (unsigned int i = 0; i < len; ++i, ++p) {
      if (!ISXDIGIT(*p)) return false;
      v = (v << 4) | hex_value(*p);
    }
    *value = v;
    return true;
  }

  // A name: one hex digit giving its length (0 meaning 16), then the
  // characters.
  bool getsym(char *dst, unsigned int *lenp) {
    if (at_end() || !ISXDIGIT(*p)) return false;
    unsigned int len = hex_value(*p++);
    if (len == 0) len = 16;
    if (static_cast<size_t>(end - p) < len) return false;
    memcpy(dst, p, len);
    dst[len] = '\0';
    p += len;
    *lenp = len;
    return true;
  }
};

char *pool_copy(kelv *abfd, const char *s, size_t len) {
  auto *n = static_cast<char *>(kelv_alloc(abfd, len + 1));
  if (n == nullptr) _kelv_abort(__func__);
  memcpy(n, s, len + 1);
  return n;
}

// One record's contents. False when the body does not decode.
bool first_phase(kelv *abfd, int type, const char *src, const char *end) {
  body_reader r{src, end};
  switch (type) {
    case '6': {
      kelv_vma addr;
      if (!r.getvalue(&addr)) return false;
      while (end - r.p >= 2) {
        if (!ISXDIGIT(r.p[0]) || !ISXDIGIT(r.p[1])) return false;
        if (!insert_byte(abfd, static_cast<int>((hex_value(r.p[0]) << 4) | hex_value(r.p[1])),
                         addr))
          return false;
        r.p += 2;
        ++addr;
      }
      return r.at_end();
    }
    case '3': {
      char sym[17];
      unsigned int len;
      if (!r.getsym(sym, &len)) return false;
      // Absolute symbols are written under the absolute section's name,
      // which names no section of the file and cannot be made as one.
      asection *section = strcmp(sym, "*ABS*") == 0 ? &kelv_abs_section
                                                    : kelv_get_section_by_name(abfd, sym);
      if (section == nullptr) {
        section = kelv_make_section(abfd, pool_copy(abfd, sym, len));
        if (section == nullptr) return false;
      }
      while (!r.at_end()) {
        char field = *r.p++;
        switch (field) {
          case '1': {
            // The absolute section is shared by every descriptor: no file
            // gives it a range.
            if (kelv_is_abs_section(section)) return false;
            kelv_vma low, high;
            // A range that ends before it starts does not describe a section.
            if (!r.getvalue(&low) || !r.getvalue(&high) || high < low) return false;
            section->vma = low;
            section->_raw_size = high - low;
            section->flags = KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC;
            break;
          }
          case '0': case '2': case '3': case '4': case '6': case '7': case '8': {
            auto *s = static_cast<tekhex_symbol_type *>(
                kelv_zalloc(abfd, sizeof(tekhex_symbol_type)));
            if (s == nullptr) _kelv_abort(__func__);
            s->symbol.the_kelv = abfd;
            s->prev = tdata(abfd)->symbols;
            tdata(abfd)->symbols = s;
            ++abfd->symcount;
            abfd->flags |= KELV_HAS_SYMS;
            if (!r.getsym(sym, &len)) return false;
            s->symbol.name = pool_copy(abfd, sym, len);
            s->symbol.section = section;
            s->symbol.flags = field <= '4' ? KELV_SYM_GLOBAL : KELV_SYM_LOCAL;
            kelv_vma val;
            if (!r.getvalue(&val)) return false;
            s->symbol.value = val - section->vma;
            break;
          }
          default:
            // A field this format does not define: the rest of the record
            // cannot be walked.
            return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

// Reads every record. A record that is cut short or does not decode stops
// the read and fails it.
bool pass_over(kelv *abfd) {
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return false;
  for (;;) {
    char c;
    do {
      if (kelv_bread(&c, 1, abfd) != 1) return true;
    } while (c != '%');

    char hdr[5];
    if (kelv_bread(hdr, 5, abfd) != 5) {
      kelv_set_error(kelv_error_file_truncated);
      return false;
    }
    if (!ISXDIGIT(hdr[0]) || !ISXDIGIT(hdr[1])) return true;
    unsigned int len = (hex_value(hdr[0]) << 4) | hex_value(hdr[1]);
    if (len < 5) {
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    len -= 5;
    char body[256];
    if (kelv_bread(body, len, abfd) != len) {
      kelv_set_error(kelv_error_file_truncated);
      return false;
    }
    body[len] = '\0';
    if (!first_phase(abfd, hdr[2], body, body + len)) {
      if (kelv_get_error() != kelv_error_no_memory) kelv_set_error(kelv_error_bad_value);
      return false;
    }
  }
}

const kelv_target *tekhex_object_p(kelv *abfd) {
  tekhex_init();
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  char b[4];
  if (kelv_bread(b, 4, abfd) != 4) {
    // A file too short for the signature is not of this format.
    if (kelv_get_error() == kelv_error_file_truncated) kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (b[0] != '%' || !ISXDIGIT(b[1]) || !ISXDIGIT(b[2]) || !ISXDIGIT(b[3])) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }

  kelv_preserve preserve;
  preserve.marker = nullptr;
  unsigned int symcount = abfd->symcount;
  if (!kelv_preserve_save(abfd, &preserve)) return nullptr;
  if (!tekhex_mkobject(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    return nullptr;
  }
  preserve.marker = abfd->tdata.any;
  abfd->symcount = 0;
  if (!pass_over(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    abfd->symcount = symcount;
    return nullptr;
  }
  kelv_preserve_finish(abfd, &preserve);
  return abfd->xvec;
}

// Moves count bytes between the chunks and a buffer, starting offset bytes
// into the section. Written zero bytes stay unset and are not written out.
bool move_section_contents(kelv *abfd, asection *section, const void *locationp,
                           file_ptr offset, kelv_size_type count, bool get) {
  auto *location = static_cast<char *>(const_cast<void *>(locationp));
  kelv_vma addr = section->vma + static_cast<kelv_vma>(offset);
  data_struct *d = nullptr;
  for (kelv_size_type i = 0; i < count; ++i, ++addr) {
    kelv_vma chunk_number = addr & ~(CHUNK_SPAN - 1);
    kelv_vma low = addr & (CHUNK_SPAN - 1);
    if (get) {
      // Reading makes no chunks: bytes of a chunk never written read as 0.
      if (d == nullptr || d->vma != chunk_number) {
        d = tdata(abfd)->data;
        while (d != nullptr && d->vma != chunk_number) d = d->next;
      }
      location[i] = d != nullptr && d->chunk_init[low] ? d->chunk_data[low] : 0;
      continue;
    }
    if (d == nullptr || d->vma != chunk_number) {
      d = find_chunk(abfd, addr);
      if (d == nullptr) return false;
    }
    if (location[i] != 0) {
      d->chunk_data[low] = location[i];
      d->chunk_init[low] = 1;
    }
  }
  return true;
}

bool tekhex_get_section_contents(kelv *abfd, asection *section, void *location,
                                 file_ptr offset, kelv_size_type count) {
  if ((section->flags & (KELV_SEC_LOAD | KELV_SEC_ALLOC)) == 0) return false;
  return move_section_contents(abfd, section, location, offset, count, true);
}

bool tekhex_set_section_contents(kelv *abfd, asection *section, const void *location,
                                 file_ptr offset, kelv_size_type bytes_to_do) {
  if (!abfd->output_has_begun) {
    // Chunks for every loaded section first, so that the records come out
    // in the same order whatever order the contents arrive in.
    for (asection *s = abfd->sections; s != nullptr; s = s->next) {
      if ((s->flags & KELV_SEC_LOAD) == 0) continue;
      // The walk stops at the last chunk of the address space: a section
      // that ends at its top would otherwise wrap round and never end.
      const kelv_vma end = s->vma + s->_raw_size;
      for (kelv_vma vma = s->vma & ~(CHUNK_SPAN - 1); vma < end; vma += CHUNK_SPAN) {
        if (find_chunk(abfd, vma) == nullptr) return false;
        if (vma > ~kelv_vma{0} - CHUNK_SPAN) break;
      }
    }
  }
  if ((section->flags & (KELV_SEC_LOAD | KELV_SEC_ALLOC)) == 0) return false;
  return move_section_contents(abfd, section, location, offset, bytes_to_do, false);
}

constexpr char digs[] = "0123456789ABCDEF";

void writevalue(char **dst, kelv_vma value) {
  char *p = *dst;
  int len = 8;
  for (int shift = 28; shift > 0 && ((value >> shift) & 0xf) == 0; shift -= 4) --len;
  *p++ = digs[len & 0xf];
  for (int shift = (len - 1) * 4; shift >= 0; shift -= 4) *p++ = digs[(value >> shift) & 0xf];
  *dst = p;
}

void writesym(char **dst, const char *sym) {
  char *p = *dst;
  size_t len = sym != nullptr ? strlen(sym) : 0;
  if (len == 0) {
    *p++ = '1';
    *p++ = '$';
  } else {
    if (len > 16) len = 16;
    *p++ = digs[len & 0xf];
    memcpy(p, sym, len);
    p += len;
  }
  *dst = p;
}

void out(kelv *abfd, int type, const char *start, const char *end) {
  char front[6];
  unsigned int sum = 0;
  front[0] = '%';
  unsigned int len = static_cast<unsigned int>(end - start) + 5;
  front[1] = digs[(len >> 4) & 0xf];
  front[2] = digs[len & 0xf];
  front[3] = static_cast<char>(type);
  for (int i = 1; i <= 3; ++i) sum += sum_block[static_cast<unsigned char>(front[i])];
  for (const char *s = start; s < end; ++s) sum += sum_block[static_cast<unsigned char>(*s)];
  front[4] = digs[(sum >> 4) & 0xf];
  front[5] = digs[sum & 0xf];
  if (kelv_bwrite(front, 6, abfd) != 6 ||
      kelv_bwrite(start, static_cast<kelv_size_type>(end - start), abfd) !=
          static_cast<kelv_size_type>(end - start) ||
      kelv_bwrite("\n", 1, abfd) != 1)
    _kelv_abort(__func__);
}

// Type character of a symbol record by class letter; 0 for classes the
// format cannot express.
char symbol_type_char(int symclass) {
  switch (symclass) {
    case 'A': return '2';
    case 'a': return '6';
    case 'D': case 'B': case 'O': return '4';
    case 'd': case 'b': case 'o': return '8';
    case 'T': return '3';
    case 't': return '7';
    default: return 0;
  }
}

bool tekhex_write_object_contents(kelv *abfd) {
  tekhex_init();
  char buffer[100];

  for (data_struct *d = tdata(abfd)->data; d != nullptr; d = d->next) {
    for (kelv_vma addr = 0; addr < CHUNK_SPAN; addr += 32) {
      bool need = false;
      for (int i = 0; i < 32; ++i) need |= d->chunk_init[addr + i] != 0;
      if (!need) continue;
      char *dst = buffer;
      writevalue(&dst, addr + d->vma);
      for (int i = 0; i < 32; ++i) {
        auto b = static_cast<unsigned char>(d->chunk_data[addr + i]);
        *dst++ = digs[b >> 4];
        *dst++ = digs[b & 0xf];
      }
      out(abfd, '6', buffer, dst);
    }
  }

  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    char *dst = buffer;
    writesym(&dst, s->name);
    *dst++ = '1';
    writevalue(&dst, s->vma);
    writevalue(&dst, s->vma + s->_raw_size);
    out(abfd, '3', buffer, dst);
  }

  if (abfd->outsymbols != nullptr) {
    for (asymbol **p = abfd->outsymbols; *p != nullptr; ++p) {
      int section_code = kelv_decode_symclass(*p);
      if (section_code == '?') continue;
      if (section_code == 'C' || section_code == 'U') {
        kelv_set_error(kelv_error_wrong_format);
        return false;
      }
      // Classes without a record type (weak, indirect, small data) would be
      // misread; they are left out.
      char type = symbol_type_char(section_code);
      if (type == 0) continue;
      asymbol *sym = *p;
      char *dst = buffer;
      writesym(&dst, sym->section->name);
      *dst++ = type;
      writesym(&dst, sym->name);
      writevalue(&dst, sym->value + sym->section->vma);
      out(abfd, '3', buffer, dst);
    }
  }

  if (kelv_bwrite("%0781010\n", 9, abfd) != 9) _kelv_abort(__func__);
  return true;
}

long tekhex_get_symtab_upper_bound(kelv *abfd) {
  return static_cast<long>((abfd->symcount + 1) * sizeof(asymbol *));
}

long tekhex_get_symtab(kelv *abfd, asymbol **table) {
  unsigned int c = abfd->symcount;
  table[c] = nullptr;
  for (tekhex_symbol_type *p = tdata(abfd)->symbols; p != nullptr && c > 0; p = p->prev)
    table[--c] = &p->symbol;
  return abfd->symcount;
}

asymbol *tekhex_make_empty_symbol(kelv *abfd) {
  auto *n = static_cast<tekhex_symbol_type *>(kelv_zalloc(abfd, sizeof(tekhex_symbol_type)));
  if (n == nullptr) return nullptr;
  n->symbol.the_kelv = abfd;
  n->prev = nullptr;
  return &n->symbol;
}

void tekhex_print_symbol(kelv *abfd, void *filep, asymbol *symbol,
                         kelv_print_symbol_type how) {
  auto *file = static_cast<FILE *>(filep);
  switch (how) {
    case kelv_print_symbol_name:
      fprintf(file, "%s", symbol->name);
      break;
    case kelv_print_symbol_more:
      break;
    case kelv_print_symbol_all:
      kelv_print_symbol_vandf(abfd, file, symbol);
      fprintf(file, " %-5s %s", symbol->section->name, symbol->name);
      break;
  }
}

int tekhex_sizeof_headers(kelv *, bool) { return 0; }

constexpr kelv_target tekhex_vector() {
  kelv_target t = kelv_text_format_vector("tekhex", kelv_target_tekhex_flavour, 0x1bf, 0x2e7);
  t._kelv_check_format[kelv_object] = tekhex_object_p;
  t._kelv_set_format[kelv_object] = tekhex_mkobject;
  t._kelv_write_contents[kelv_object] = tekhex_write_object_contents;
  t._kelv_get_section_contents = tekhex_get_section_contents;
  t._kelv_get_symtab_upper_bound = tekhex_get_symtab_upper_bound;
  t._kelv_canonicalize_symtab = tekhex_get_symtab;
  t._kelv_make_empty_symbol = tekhex_make_empty_symbol;
  t._kelv_print_symbol = tekhex_print_symbol;
  t._get_reloc_upper_bound = _kelv_n1;
  t._kelv_canonicalize_reloc = _kelv_n1;
  t._kelv_set_section_contents = tekhex_set_section_contents;
  t._kelv_sizeof_headers = tekhex_sizeof_headers;
  return t;
}

}  // namespace

constinit const kelv_target tekhex_vec = tekhex_vector();
