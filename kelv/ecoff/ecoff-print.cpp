// ECOFF symbol printing in three levels of detail, and readable
// descriptions of ECOFF types (a chain of auxiliary entries: qualifiers,
// array bounds, a basic type, aggregate references).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ecoff/ecoff-internal.h"

namespace {

// An index with all 20 bits set points nowhere: aggregate_name answers "<no name>" for it, and
// _kelv_ecoff_print_symbol stops before the detail lines.
constexpr unsigned indexNil = 0xfffff;
constexpr unsigned tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqFar = 4, tqVol = 5;
constexpr unsigned btStruct = 12, btUnion = 13, btEnum = 14;
constexpr unsigned stBlock = 7, stEnd = 8, stFile = 11, stStruct = 26, stUnion = 27, stEnum = 28;
constexpr unsigned scInfo = 11;
constexpr uint32_t STAB_CODE_MASK = 0x8f300;
// ecoff_emit_aggregate takes this as the size of the buffer its caller passes, so raising it means
// enlarging those buffers too.
constexpr std::size_t type_buffer_size = 1024;

// Indexed by a TIR's bt. The null slots 12 to 14 are btStruct, btUnion and btEnum, which
// ecoff_type_to_string handles before it looks here; a new null slot would need the same
// treatment, since the text goes straight to "%s".
constexpr const char *basic_type_names[] = {
    "nil",         "address",       "char",         "unsigned char",
    "short",       "unsigned short", "int",         "unsigned int",
    "long",        "unsigned long", "float",        "double",
    nullptr,       nullptr,         nullptr,        "typedef",
    "subrange",    "set",           "complex",      "double complex",
    "forward/unamed typedef", "fixed decimal", "float decimal", "string",
    "bit",         "picture",       "void",
};
static_assert(sizeof basic_type_names / sizeof basic_type_names[0] == 27);

// Text appended to a fixed buffer: a description longer than the buffer
// is cut, never written past its end.
class Text {
 public:
  // Terminates the buffer at once, so str() is a valid string even if nothing is added. The buffer
  // stays the caller's and needs room for at least one byte.
  Text(char *buf, std::size_t cap) : buf_(buf), cap_(cap) { buf_[0] = '\0'; }
  // vsnprintf returns the length the whole text would have had, so len_ is capped at cap_ - 1.
  // With cap_ 1024 and len_ 1020, a text of 10 characters stores 3 and the terminator, len_
  // becomes 1023, and later calls return at once. The format is argument 2 in the attribute
  // because the object itself counts as argument 1.
  void add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (len_ + 1 >= cap_) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf_ + len_, cap_ - len_, fmt, ap);
    va_end(ap);
    if (n > 0) len_ = std::min(cap_ - 1, len_ + static_cast<std::size_t>(n));
  }
  const char *str() const { return buf_; }

 private:
  char *buf_;
  std::size_t cap_;
  std::size_t len_ = 0;
};

// A stab keeps its code in the low byte of the index and the marker above it: 0x8f324 & 0xfff00 is
// 0x8f300. Such an index must not be followed as a symbol or auxiliary number.
bool is_stab(const SYMR &sym) { return (sym.index & 0xfff00) == STAB_CODE_MASK; }

// The auxiliary entries of a file: entry i of the FDR, when it lies in the
// auxiliary table.
struct AuxEntries {
  const ecoff_debug_info &d;
  const FDR *fdr;
  // The index counts from the file's iauxBase: base 100 and entry 5 give record 105 of the table.
  // The bound is the whole table's iauxMax, not the file's own caux.
  const unsigned char *entry(kelv_vma i) const {
    int64_t at = static_cast<int64_t>(fdr->iauxBase) + static_cast<int64_t>(i);
    if (d.external_aux == nullptr || fdr->iauxBase < 0 || at < 0 || at >= d.symbolic_header.iauxMax)
      return nullptr;
    return static_cast<const unsigned char *>(d.external_aux) + at * ECOFF_AUX_SIZE;
  }
  // A 32-bit word in the FDR's byte order; `ok` is cleared for an entry
  // outside the table.
  int32_t word(kelv_vma i, bool *ok) const {
    // A failed read returns 0, which is also a valid word, so callers must look at ok. It is not
    // set back to true here, which lets a caller make several reads and test the flag once.
    const unsigned char *p = entry(i);
    if (p == nullptr) {
      *ok = false;
      return 0;
    }
    return static_cast<int32_t>(fdr->fBigendian ? kelv_getb32(p) : kelv_getl32(p));
  }
};

// The name of the symbol an aggregate reference points at, or a text
// saying why there is none.
const char *aggregate_name(kelv *abfd, const FDR *fdr, const RNDXR &rndx, unsigned ifd,
                           unsigned long *indx) {
  // The ifd compared with 0xffffffff is an auxiliary word of -1 turned unsigned by emit_aggregate.
  if (ifd == 0xffffffffu || (rndx.rfd == 0xfff && *indx == 0)) return "<undefined>";
  if (*indx == indexNil) return "<no name>";
  const ecoff_debug_info &d = ecoff_data(abfd)->debug_info;
  const ecoff_debug_swap *swap = &ecoff_backend(abfd)->debug_swap;
  const HDRR &h = d.symbolic_header;
  const char *bad = "<bad reference>";
  int64_t target = ifd;
  // With a relative file table, ifd counts within this file's part of it and the entry found there
  // is the real descriptor number: rfdBase 40 and ifd 2 read entry 42. Without that table, ifd is
  // the descriptor number itself.
  if (d.external_rfd != nullptr) {
    int64_t at = static_cast<int64_t>(fdr->rfdBase) + ifd;
    if (fdr->rfdBase < 0 || at >= h.crfd) return bad;
    RFDT rfd;
    swap->swap_rfd_in(abfd, static_cast<const char *>(d.external_rfd) + at * swap->external_rfd_size,
                      &rfd);
    target = rfd;
  }
  if (d.fdr == nullptr || target < 0 || target >= h.ifdMax) return bad;
  const FDR *tfdr = &d.fdr[target];
  // The symbol index is relative to the target file, not to the file that holds the reference.
  // Once it is in range, *indx is replaced by the table-wide number for the caller to print; the
  // earlier returns leave it as it was.
  int64_t isym = static_cast<int64_t>(*indx) + tfdr->isymBase;
  if (tfdr->isymBase < 0 || isym >= h.isymMax || d.external_sym == nullptr) return bad;
  *indx = static_cast<unsigned long>(isym);
  SYMR sym;
  swap->swap_sym_in(abfd, static_cast<const char *>(d.external_sym) + isym * swap->external_sym_size,
                    &sym);
  int64_t iss = static_cast<int64_t>(tfdr->issBase) + sym.iss;
  if (d.ss == nullptr || tfdr->issBase < 0 || sym.iss < 0 || iss >= h.issMax) return bad;
  // The string table is NUL-terminated by the reader's checks of its end.
  return d.ss + iss;
}

void emit_aggregate(kelv *abfd, const FDR *fdr, Text *out, const RNDXR &rndx, long isym,
                    const char *which) {
  // An rfd of 0xfff means the file number did not fit in the reference and stands in the next
  // auxiliary word, passed here as isym.
  unsigned ifd = rndx.rfd == 0xfff ? static_cast<unsigned>(isym) : rndx.rfd;
  unsigned long indx = rndx.index;
  // This must run before the text is added, since it rewrites indx. Externals are numbered before
  // locals, so iextMax is added when printing: index 3 in a file with isymBase 200, with 50
  // externals, prints as 253.
  const char *name = aggregate_name(abfd, fdr, rndx, ifd, &indx);
  out->add("%s %s { ifd = %u, index = %lu }", which, name,
           ifd, indx + static_cast<unsigned long>(ecoff_data(abfd)->debug_info.symbolic_header.iextMax));
}

// The bounds and stride are filled in just for tqArray and stay 0 for other qualifiers.
struct qualifier {
  unsigned type;
  int32_t low_bound, high_bound, stride;
};

}  // namespace

// The string must have room for type_buffer_size bytes; it is written from its start, replacing
// what it held.
void ecoff_emit_aggregate(kelv *abfd, FDR *fdr, char *string, RNDXR *rndx, long isym,
                          const char *which) {
  Text out(string, type_buffer_size);
  emit_aggregate(abfd, fdr, &out, *rndx, isym, which);
}

// Walks the auxiliary entries from indx with the cursor `at`: the TIR, an aggregate reference if
// there is one, a bit-field width, then the array bounds. The basic type is built apart in buffer2
// because it is read first but printed last. The answer is a literal or the static buffer1, so the
// next call overwrites it and the caller must not free it.
const char *ecoff_type_to_string(kelv *abfd, FDR *fdr, unsigned int indx) {
  static char buffer1[type_buffer_size];
  char buffer2[type_buffer_size];
  Text result(buffer1, sizeof buffer1), basic(buffer2, sizeof buffer2);
  AuxEntries aux{ecoff_data(abfd)->debug_info, fdr};
  int bigendian = fdr->fBigendian;
  bool ok = true;

  const unsigned char *first = aux.entry(indx);
  if (first == nullptr) return "(bad type index)";
  if (aux.word(indx, &ok) == -1) return "-1 (no type)";
  TIR u;
  _kelv_ecoff_swap_tir_in(bigendian, first, &u);
  kelv_vma at = indx + 1;

  qualifier q[7] = {{u.tq0, 0, 0, 0}, {u.tq1, 0, 0, 0}, {u.tq2, 0, 0, 0}, {u.tq3, 0, 0, 0},
                    {u.tq4, 0, 0, 0}, {u.tq5, 0, 0, 0}, {tqNil, 0, 0, 0}};

  if (u.bt == btStruct || u.bt == btUnion || u.bt == btEnum) {
    const char *which = u.bt == btStruct ? "struct" : u.bt == btUnion ? "union" : "enum";
    const unsigned char *r = aux.entry(at);
    // This word matters to the result when the reference's rfd is 0xfff; otherwise emit_aggregate
    // ignores it.
    int32_t isym = aux.word(at + 1, &ok);
    if (r == nullptr || !ok) return "(bad type index)";
    RNDXR rndx;
    _kelv_ecoff_swap_rndx_in(bigendian, r, &rndx);
    emit_aggregate(abfd, fdr, &basic, rndx, isym, which);
    at++;
  } else if (u.bt < sizeof basic_type_names / sizeof basic_type_names[0]) {
    basic.add("%s", basic_type_names[u.bt]);
  } else {
    basic.add(kelv_msg("Unknown basic type %d"), static_cast<int>(u.bt));
  }

  // The width comes before the array bounds, so it has to be consumed here for `at` to reach them.
  if (u.fBitfield) {
    int32_t width = aux.word(at, &ok);
    if (!ok) return "(bad type index)";
    basic.add(" : %d", width);
    at++;
  }

  if (q[0].type == tqNil) {
    result.add("%s", basic.str());
    return result.str();
  }

  // Each array takes five words, in qualifier order: two that are skipped here, then low bound,
  // high bound and stride in bits.
  for (qualifier &qi : q) {
    if (qi.type != tqArray) continue;
    qi.low_bound = aux.word(at + 2, &ok);
    qi.high_bound = aux.word(at + 3, &ok);
    qi.stride = aux.word(at + 4, &ok);
    at += 5;
  }
  if (!ok) return "(bad type index)";

  for (int i = 0; i < 6; i++) {
    switch (q[i].type) {
      case tqPtr: result.add("ptr to "); break;
      case tqProc: result.add("func. ret. "); break;
      case tqFar: result.add("far "); break;
      case tqVol: result.add("volatile "); break;
      case tqArray: {
        // The bounds read as the C programmer writes them: last first.
        int first_array = i;
        while (i < 5 && q[i + 1].type == tqArray) i++;
        for (int j = i; j >= first_array; j--) {
          result.add("array [");
          // A low bound of 0 prints as a count: bounds 0 and 9 with stride 32 give "array [10 {32
          // bits}] of ". Bounds 1 and 5 print as "1:5", and 0 with -1 prints no size.
          if (q[j].low_bound != 0)
            result.add("%ld:%ld {%ld bits}", static_cast<long>(q[j].low_bound),
                       static_cast<long>(q[j].high_bound), static_cast<long>(q[j].stride));
          else if (q[j].high_bound != -1)
            result.add("%ld {%ld bits}", static_cast<long>(q[j].high_bound) + 1,
                       static_cast<long>(q[j].stride));
          else
            result.add(" {%ld bits}", static_cast<long>(q[j].stride));
          result.add("] of ");
        }
        break;
      }
      default: break;
    }
  }
  result.add("%s", basic.str());
  return result.str();
}

void _kelv_ecoff_print_symbol(kelv *abfd, void *filep, asymbol *symbol, kelv_print_symbol_type how) {
  auto file = static_cast<FILE *>(filep);
  // The cast needs the asymbol to sit at the very start of its ecoff_symbol_type.
  auto *esym = reinterpret_cast<ecoff_symbol_type *>(symbol);
  const ecoff_debug_swap *swap = &ecoff_backend(abfd)->debug_swap;
  if (how != kelv_print_symbol_name && how != kelv_print_symbol_more && how != kelv_print_symbol_all)
    return;
  if (how == kelv_print_symbol_name || esym->native == nullptr || ecoff_data(abfd) == nullptr) {
    // A symbol that did not come from this file's table has no record.
    std::fprintf(file, "%s", symbol->name);
    return;
  }

  EXTR ext;
  // A local has a bare SYMR record. It is read into ext.asym, with the external-only fields
  // cleared, so that the code below can treat both kinds alike.
  if (esym->local) {
    ext.jmptbl = ext.cobol_main = ext.weakext = 0;
    ext.ifd = 0;
    swap->swap_sym_in(abfd, esym->native, &ext.asym);
  } else {
    swap->swap_ext_in(abfd, esym->native, &ext);
  }
  // Two 32-bit halves print as 16 digits even where long has 32 bits.
  auto high = static_cast<unsigned long>((ext.asym.value >> 32) & 0xffffffff);
  auto low = static_cast<unsigned long>(ext.asym.value & 0xffffffff);

  if (how == kelv_print_symbol_more) {
    std::fprintf(file, esym->local ? "ecoff local " : "ecoff extern ");
    std::fprintf(file, "%08lx%08lx", high, low);
    std::fprintf(file, " %x %x", static_cast<unsigned>(ext.asym.st), static_cast<unsigned>(ext.asym.sc));
    return;
  }

  const ecoff_debug_info &d = ecoff_data(abfd)->debug_info;
  const HDRR &h = d.symbolic_header;
  char type;
  long pos;
  char jmptbl = ' ', cobol_main = ' ', weakext = ' ';
  // The number comes from the record's place in the raw table, so native must point into it. With
  // 50 externals, the third local record is number 52.
  if (esym->local) {
    type = 'l';
    pos = static_cast<long>((static_cast<const char *>(esym->native) -
                             static_cast<const char *>(d.external_sym)) /
                            static_cast<long>(swap->external_sym_size)) +
          h.iextMax;
  } else {
    type = 'e';
    pos = static_cast<long>((static_cast<const char *>(esym->native) -
                             static_cast<const char *>(d.external_ext)) /
                            static_cast<long>(swap->external_ext_size));
    if (ext.jmptbl) jmptbl = 'j';
    if (ext.cobol_main) cobol_main = 'c';
    if (ext.weakext) weakext = 'w';
  }
  std::fprintf(file, "[%3d] %c ", static_cast<int>(pos), type);
  std::fprintf(file, "%08lx%08lx", high, low);
  std::fprintf(file, " st %x sc %x indx %x %c%c%c %s", static_cast<unsigned>(ext.asym.st),
               static_cast<unsigned>(ext.asym.sc), static_cast<unsigned>(ext.asym.index), jmptbl,
               cobol_main, weakext, symbol->name);

  FDR *fdr = esym->fdr;
  // Without a file there is no base to count from.
  if (fdr == nullptr || ext.asym.index == indexNil) return;
  AuxEntries aux{d, fdr};
  // Makes a file-relative index the number printed in brackets: for a local, isymBase 200, 50
  // externals and index 7 give 257. For an external iextMax is left out, so the stProc case adds
  // it itself.
  long sym_base = fdr->isymBase + (esym->local ? h.iextMax : 0);
  long index = static_cast<long>(ext.asym.index);
  bool ok = true;
  switch (ext.asym.st) {
    case stNil:
    case stLabel: break;
    case stFile:
    case stBlock: std::fprintf(file, kelv_msg("\n      End+1 symbol: %ld"), index + sym_base); break;
    case stEnd:
      // For these two classes the index is a symbol number; for others it is an auxiliary entry
      // that holds one.
      if (ext.asym.sc == scText || ext.asym.sc == scInfo) {
        std::fprintf(file, kelv_msg("\n      First symbol: %ld"), index + sym_base);
      } else {
        long isym = aux.word(static_cast<kelv_vma>(index), &ok);
        if (ok) std::fprintf(file, kelv_msg("\n      First symbol: %ld"), isym + sym_base);
      }
      break;
    case stProc:
    case stStaticProc:
      if (is_stab(ext.asym)) break;
      // A local procedure's index leads to an auxiliary word with its end symbol, and its type
      // follows in the next entry. An external's index names its local symbol directly.
      if (esym->local) {
        long isym = aux.word(static_cast<kelv_vma>(index), &ok);
        if (ok)
          std::fprintf(file, kelv_msg("\n      End+1 symbol: %-7ld   Type:  %s"), isym + sym_base,
                       ecoff_type_to_string(abfd, fdr, static_cast<unsigned>(index + 1)));
      } else {
        std::fprintf(file, kelv_msg("\n      Local symbol: %ld"), index + sym_base + h.iextMax);
      }
      break;
    case stStruct: std::fprintf(file, kelv_msg("\n      struct; End+1 symbol: %ld"), index + sym_base); break;
    case stUnion: std::fprintf(file, kelv_msg("\n      union; End+1 symbol: %ld"), index + sym_base); break;
    case stEnum: std::fprintf(file, kelv_msg("\n      enum; End+1 symbol: %ld"), index + sym_base); break;
    default:
      if (!is_stab(ext.asym))
        std::fprintf(file, kelv_msg("\n      Type: %s"),
                     ecoff_type_to_string(abfd, fdr, static_cast<unsigned>(index)));
      break;
  }
}
