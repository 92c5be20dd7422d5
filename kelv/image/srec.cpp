// Motorola S-record files, plain ("srec") and preceded by a symbol block
// ("symbolsrec"). Reading makes one section per run of data records with
// contiguous addresses and decodes its bytes from the file on the first
// request; writing collects the loadable contents sorted by address and
// writes them as records of one type chosen by the highest address.
#include "image/text-formats.h"

#include "libtorva.h"
#include "safe-ctype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// One run of bytes waiting to be written. The size counts octets, while the address counts target
// bytes, so srec_write_section divides by the octets per byte when it steps through the data.
struct srec_data_list_struct {
  srec_data_list_struct *next;
  kelv_byte *data;
  kelv_vma where;
  kelv_size_type size;
};

struct srec_symbol {
  srec_symbol *next;
  const char *name;
  kelv_vma val;
};

// Per-file state reached through tdata. Reading fills the symbol list and later csymbols; writing
// uses head, tail and type. The type is the number 1, 2 or 3 of the data records to write, not a
// character.
struct srec_data_struct {
  srec_data_list_struct *head;
  srec_data_list_struct *tail;
  unsigned int type;
  srec_symbol *symbols;
  srec_symbol *symtail;
  // Built from the symbol list by the first srec_get_symtab call and kept, so that later calls
  // hand out pointers to the same symbols.
  asymbol *csymbols;
};

namespace {

// Data bytes per written record, and whether S3 records are forced.
unsigned int Chunk = 16;
bool S3Forced = false;

// The largest value the two-digit count of a record can hold. Address, data and checksum bytes
// together must stay within it.
constexpr int MAXCHUNK = 0xff;

srec_data_struct *tdata(kelv *abfd) { return abfd->tdata.srec_data; }

// Sets up the hex tables once per process. It has to run before hex_value is used, which is why
// both format probes and srec_mkobject call it.
void srec_init() {
  static bool inited = false;
  if (!inited) {
    inited = true;
    hex_init();
  }
}

// The zeroed allocation gives empty lists. The type starts at 1, the narrowest address form,
// because srec_set_section_contents only ever raises it.
bool srec_mkobject(kelv *abfd) {
  srec_init();
  auto *t = static_cast<srec_data_struct *>(kelv_zalloc(abfd, sizeof(srec_data_struct)));
  if (t == nullptr) return false;
  t->type = 1;
  abfd->tdata.srec_data = t;
  return true;
}

int srec_get_byte(kelv *abfd, bool *errorptr) { return kelv_text_get_byte(abfd, errorptr); }

void srec_bad_byte(kelv *abfd, unsigned int lineno, int c, bool error) {
  kelv_text_bad_byte(abfd, lineno, c, error, kelv_msg("%s:%d: Unexpected character `%s' in S-record file\n"));
}

// Appends at the tail, so symbols keep their file order. The name pointer is stored as it is and
// must live as long as the descriptor. The list and symcount grow together, and srec_get_symtab
// relies on that when it sizes its array.
bool srec_new_symbol(kelv *abfd, const char *name, kelv_vma val) {
  auto *n = static_cast<srec_symbol *>(kelv_alloc(abfd, sizeof(srec_symbol)));
  if (n == nullptr) return false;
  n->name = name;
  n->val = val;
  n->next = nullptr;
  if (tdata(abfd)->symbols == nullptr)
    tdata(abfd)->symbols = n;
  else
    tdata(abfd)->symtail->next = n;
  tdata(abfd)->symtail = n;
  ++abfd->symcount;
  return true;
}

// Joins two digit characters into one byte: '4' and 'F' give 0x4F.
unsigned int hex2(const kelv_byte *p) { return (hex_value(p[0]) << 4) | hex_value(p[1]); }

// Takes the type as the character found in the file, unlike srec_write_record, which takes a
// number. Types without an address used here, such as '0' and '5', give 0, so read_record then
// asks only for the checksum byte.
unsigned int address_bytes(int type) {
  switch (type) {
    case '1': case '9': return 2;
    case '2': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

// Reads the most significant byte first: the characters "0100" with nbytes 2 give 0x01, then
// 0x0100. The caller must have at least 2 * nbytes characters in the buffer.
kelv_vma get_address(const kelv_byte *p, unsigned int nbytes) {
  kelv_vma a = 0;
  for (unsigned int i = 0; i < nbytes; ++i) a = (a << 8) | hex2(p + 2 * i);
  return a;
}

// The record buffer of a scan or section read: grows as records need.
struct record_buffer {
  kelv_byte *buf = nullptr;
  kelv_size_type size = 0;
  ~record_buffer() { free(buf); }
  // Growing throws the old contents away, which is fine because each record is read afresh. After
  // a failed allocation the size is 0, so a later call cannot mistake the null buffer for a usable
  // one.
  bool reserve(kelv_size_type n) {
    if (n <= size) return true;
    free(buf);
    buf = static_cast<kelv_byte *>(kelv_malloc(n));
    size = buf != nullptr ? n : 0;
    return buf != nullptr;
  }
};

// Reads the type and count of a record whose 'S' was just read, then its
// body. On success *body holds the count's characters (address, data and
// checksum) and *bytes the count less the checksum byte.
bool read_record(kelv *abfd, unsigned int lineno, record_buffer &rb, kelv_byte hdr[3],
                 unsigned int *bytes) {
  // The three characters are the type and the two count digits. For "S113" the count is 0x13, or
  // 19, so 38 more characters are read and *bytes becomes 18; the caller takes off the 2 address
  // bytes and is left with 16 data bytes.
  if (kelv_bread(hdr, 3, abfd) != 3) return false;
  if (!ISXDIGIT(hdr[1]) || !ISXDIGIT(hdr[2])) {
    srec_bad_byte(abfd, lineno, ISXDIGIT(hdr[1]) ? hdr[2] : hdr[1], false);
    return false;
  }
  unsigned int count = hex2(hdr + 1);
  if (!rb.reserve(static_cast<kelv_size_type>(count) * 2)) return false;
  if (kelv_bread(rb.buf, count * 2, abfd) != count * 2) return false;
  // The count covers the address and the checksum: a record too short for
  // them does not decode.
  unsigned int abytes = address_bytes(hdr[0]);
  // Without this check the callers' subtraction of the address bytes from *bytes could wrap below
  // zero and give a huge length.
  if (count < abytes + 1) {
    srec_bad_byte(abfd, lineno, hdr[2], false);
    return false;
  }
  *bytes = count - 1;
  return true;
}

// A symbol line (after its first space): one or more "NAME $VALUE"
// pairs up to the line's end.
bool scan_symbol_line(kelv *abfd, unsigned int &lineno, bool &error) {
  int c;
  for (;;) {
    while ((c = srec_get_byte(abfd, &error)) != EOF && (c == ' ' || c == '\t')) {
    }
    if (c == '\n') {
      ++lineno;
      return true;
    }
    // The line is not counted here: the '\n' that follows a '\r' is left for srec_scan, which
    // counts it.
    if (c == '\r') return true;
    if (c == EOF) {
      srec_bad_byte(abfd, lineno, c, error);
      return false;
    }

    // The allocation is always one larger than alc, which leaves room for the terminator. An
    // eleventh character finds len at 10, so alc doubles to 20 and the block to 21 bytes.
    size_t alc = 10;
    std::unique_ptr<char, decltype(&free)> symbuf(static_cast<char *>(kelv_malloc(alc + 1)), free);
    if (symbuf == nullptr) return false;
    size_t len = 0;
    symbuf.get()[len++] = static_cast<char>(c);
    while ((c = srec_get_byte(abfd, &error)) != EOF && !ISSPACE(c)) {
      if (len == alc) {
        alc *= 2;
        auto *n = static_cast<char *>(kelv_realloc(symbuf.get(), alc + 1));
        if (n == nullptr) return false;
        // After a successful realloc the old block is already gone, so the pointer must be
        // released before reset, or it would be freed twice. On failure the old block still
        // belongs to symbuf.
        symbuf.release();
        symbuf.reset(n);
      }
      symbuf.get()[len++] = static_cast<char>(c);
    }
    if (c == EOF) {
      srec_bad_byte(abfd, lineno, c, error);
      return false;
    }
    symbuf.get()[len] = '\0';
    // The finished name moves to the descriptor's memory, since the symbol list keeps the pointer
    // after the temporary buffer is freed.
    auto *symname = static_cast<char *>(kelv_alloc(abfd, len + 1));
    if (symname == nullptr) return false;
    memcpy(symname, symbuf.get(), len + 1);
    symbuf.reset();

    while (c == ' ' || c == '\t') c = srec_get_byte(abfd, &error);
    // The '$' is optional, and a name with no digits after it gets the value 0. For "$1F" the
    // value goes from 1 to 0x1F.
    if (c == '$') c = srec_get_byte(abfd, &error);
    kelv_vma symval = 0;
    while (c != EOF && ISXDIGIT(c)) {
      symval = (symval << 4) + hex_value(c);
      c = srec_get_byte(abfd, &error);
    }
    if (!srec_new_symbol(abfd, symname, symval)) return false;

    // Another pair may follow. If only blanks remain, the top of the loop skips them and ends the
    // line without adding a symbol.
    if (c == ' ' || c == '\t') continue;
    if (c == '\n') {
      ++lineno;
      return true;
    }
    if (c == '\r') return true;
    srec_bad_byte(abfd, lineno, c, error);
    return false;
  }
}

// What an S record tells the scan: go on, the file ended at a start
// address record, or the record is bad.
enum class record_end { more, done, bad };

// One S record (its 'S' read): a data record grows the current section or
// starts one, a start address record ends the scan.
record_end scan_s_record(kelv *abfd, unsigned int lineno, record_buffer &rb, asection *&sec) {
  // The 'S' has already been consumed, so one is subtracted to get its position. srec_read_section
  // seeks there and expects to read the 'S' again.
  file_ptr pos = kelv_tell(abfd) - 1;
  kelv_byte hdr[3];
  unsigned int bytes;
  if (!read_record(abfd, lineno, rb, hdr, &bytes)) return record_end::bad;
  const kelv_byte *data = rb.buf;
  switch (hdr[0]) {
    case '0':
    case '5':
      // Header and count records break a run: the next data record starts a new section even if
      // its address would continue the old one.
      sec = nullptr;
      return record_end::more;
    case '1':
    case '2':
    case '3': {
      unsigned int ab = address_bytes(hdr[0]);
      kelv_vma address = get_address(data, ab);
      data += 2 * ab;
      bytes -= ab;
      // Data digits must decode, or the section's bytes cannot.
      for (unsigned int i = 0; i < 2 * bytes; ++i) {
        if (!ISXDIGIT(data[i])) {
          srec_bad_byte(abfd, lineno, data[i], false);
          return record_end::bad;
        }
      }
      // A section at 0x100 holding 16 bytes is extended by a record at 0x110, while one at 0x120
      // starts a new section. Only the size changes here; the bytes are decoded later.
      if (sec != nullptr && sec->vma + sec->_raw_size == address) {
        sec->_raw_size += bytes;
        return record_end::more;
      }
      char secbuf[20];
      // Names count from the sections already present, so the first is ".sec1". The name is then
      // copied to the descriptor's memory because secbuf is gone on return.
      snprintf(secbuf, sizeof secbuf, ".sec%u", abfd->section_count + 1);
      auto *secname = static_cast<char *>(kelv_alloc(abfd, strlen(secbuf) + 1));
      if (secname == nullptr) return record_end::bad;
      strcpy(secname, secbuf);
      sec = kelv_make_section(abfd, secname);
      if (sec == nullptr) return record_end::bad;
      sec->flags = KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC;
      sec->vma = address;
      sec->lma = address;
      sec->_raw_size = bytes;
      // Marks the section's first record. The later records need no positions of their own,
      // because they follow it with nothing but line ends between them.
      sec->filepos = pos;
      return record_end::more;
    }
    case '7':
    case '8':
    case '9':
      // The start address is the only thing taken from this record, and the scan stops here, so
      // whatever follows in the file is not looked at.
      abfd->start_address = get_address(data, address_bytes(hdr[0]));
      return record_end::done;
    default:
      return record_end::more;
  }
}

bool srec_scan(kelv *abfd) {
  unsigned int lineno = 1;
  bool error = false;
  asection *sec = nullptr;
  record_buffer rb;
  // The format probes have already read the signature, so the scan goes back to the start to see
  // those characters as part of a record or comment line.
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return false;

  int c;
  while ((c = srec_get_byte(abfd, &error)) != EOF) {
    // Anything but a record or a line end closes the current section. srec_read_section walks from
    // record to record and accepts only line ends between them, so a section must not span a
    // comment or symbol line.
    if (c != 'S' && c != '\r' && c != '\n') sec = nullptr;
    switch (c) {
      case '\n':
        ++lineno;
        break;
      case '\r':
        break;
      case '$':
        // A comment line: skipped to its end.
        while ((c = srec_get_byte(abfd, &error)) != '\n' && c != EOF) {
        }
        if (c == EOF) {
          srec_bad_byte(abfd, lineno, c, error);
          return false;
        }
        ++lineno;
        break;
      case ' ':
        if (!scan_symbol_line(abfd, lineno, error)) return false;
        break;
      case 'S':
        switch (scan_s_record(abfd, lineno, rb, sec)) {
          case record_end::bad: return false;
          case record_end::done: return true;
          case record_end::more: break;
        }
        break;
      default:
        srec_bad_byte(abfd, lineno, c, error);
        return false;
    }
  }
  // End of file without a start address record is accepted. The flag tells a real end from a
  // failed read, as both arrive as EOF.
  return !error;
}

// Shared by both probes once the signature matches. The scan overwrites start_address and
// symcount, so their old values are held in locals and put back if it fails; a descriptor that is
// turned down looks as it did before.
const kelv_target *srec_recognise(kelv *abfd) {
  kelv_preserve preserve;
  preserve.marker = nullptr;
  kelv_vma start = abfd->start_address;
  unsigned int symcount = abfd->symcount;
  if (!kelv_preserve_save(abfd, &preserve)) return nullptr;
  if (!srec_mkobject(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    return nullptr;
  }
  preserve.marker = abfd->tdata.any;
  abfd->symcount = 0;
  if (!srec_scan(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    abfd->start_address = start;
    abfd->symcount = symcount;
    return nullptr;
  }
  if (abfd->symcount > 0) abfd->flags |= KELV_HAS_SYMS;
  kelv_preserve_finish(abfd, &preserve);
  return abfd->xvec;
}

// A file too short for the signature is not of this format.
const kelv_target *short_signature() {
  // Only truncation is turned into a wrong format. Other read errors keep their own code, so the
  // caller can tell them apart.
  if (kelv_get_error() == kelv_error_file_truncated) kelv_set_error(kelv_error_wrong_format);
  return nullptr;
}

// Needs four characters: 'S', the type and the two count digits. This is only a quick filter, and
// srec_scan still has to accept the whole file.
const kelv_target *srec_object_p(kelv *abfd) {
  srec_init();
  kelv_byte b[4];
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  if (kelv_bread(b, 4, abfd) != 4) return short_signature();
  if (b[0] != 'S' || !ISXDIGIT(b[1]) || !ISXDIGIT(b[2]) || !ISXDIGIT(b[3])) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  return srec_recognise(abfd);
}

// The two dollar signs open the block that srec_write_symbols puts ahead of the records. From
// there on the scan is the same as for the plain format.
const kelv_target *symbolsrec_object_p(kelv *abfd) {
  srec_init();
  char b[2];
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  if (kelv_bread(b, 2, abfd) != 2) return short_signature();
  if (b[0] != '$' || b[1] != '$') {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  return srec_recognise(abfd);
}

// Decodes a section's records into contents (exactly the section's size:
// whatever the file says, nothing is stored past it).
bool srec_read_section(kelv *abfd, asection *section, kelv_byte *contents) {
  // Starts at the 'S' recorded by scan_s_record. Each record must then continue at vma plus the
  // bytes decoded so far: for a section at 0x100, after 16 bytes the next record has to be at
  // 0x110.
  if (kelv_seek(abfd, section->filepos, SEEK_SET) != 0) return false;
  unsigned int lineno = 1;
  bool error = false;
  kelv_size_type sofar = 0;
  record_buffer rb;
  int c;
  while ((c = srec_get_byte(abfd, &error)) != EOF) {
    if (c == '\r') continue;
    if (c == '\n') {
      ++lineno;
      continue;
    }
    // The scan only starts sections at records.
    KELV_ASSERT(c == 'S');
    if (c != 'S') break;
    kelv_byte hdr[3];
    unsigned int bytes;
    if (!read_record(abfd, lineno, rb, hdr, &bytes)) return false;
    unsigned int ab = address_bytes(hdr[0]);
    // A record that carries no data, or one at another address, ends the run. The amount decoded
    // is then checked against the section's size below.
    if (hdr[0] < '1' || hdr[0] > '3') break;
    kelv_vma address = get_address(rb.buf, ab);
    if (address != section->vma + sofar) break;
    bytes -= ab;
    // A record longer than the scan saw (the file changed) fills the rest.
    if (bytes > section->_raw_size - sofar)
      bytes = static_cast<unsigned int>(section->_raw_size - sofar);
    const kelv_byte *data = rb.buf + 2 * ab;
    for (unsigned int i = 0; i < bytes; ++i) {
      // Digits are checked again because the file is being read a second time, and hex2 only makes
      // sense on hex characters.
      if (!ISXDIGIT(data[2 * i]) || !ISXDIGIT(data[2 * i + 1])) {
        srec_bad_byte(abfd, lineno, ISXDIGIT(data[2 * i]) ? data[2 * i + 1] : data[2 * i], false);
        return false;
      }
      contents[sofar++] = static_cast<kelv_byte>(hex2(data + 2 * i));
    }
    // Stops as soon as the section is full, so the records of the next section are not read.
    if (sofar == section->_raw_size) return true;
  }
  if (error) return false;
  KELV_ASSERT(sofar == section->_raw_size);
  return true;
}

bool srec_get_section_contents(kelv *abfd, asection *section, void *location, file_ptr offset,
                               kelv_size_type count) {
  return kelv_text_get_section_contents(abfd, section, location, offset, count,
                                        srec_read_section);
}

// An unknown architecture is accepted and given the default description, since the records have no
// place to name one. A known one goes through the usual check.
bool srec_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long mach) {
  if (arch != kelv_arch_unknown) return kelv_default_set_arch_mach(abfd, arch, mach);
  abfd->arch_info = &kelv_default_arch_struct;
  return true;
}

bool srec_set_section_contents(kelv *abfd, asection *section, const void *location,
                               file_ptr offset, kelv_size_type count) {
  if (!kelv_text_writes_contents(section, count)) return true;
  srec_data_struct *t = tdata(abfd);
  // The address of the last byte decides the record type. Sixteen bytes at 0xFFF0 end at 0xFFFF
  // and still fit type 1; one more byte reaches 0x10000 and needs type 2.
  kelv_vma top = section->lma + offset + count - 1;
  // The type never goes down, whatever order the contents arrive in: every data record uses the
  // same type, so it must suit the highest address seen. A later low chunk leaves a type of 2 or 3
  // alone.
  if (S3Forced)
    t->type = 3;
  else if (top <= 0xffff)
    ;
  else if (top <= 0xffffff && t->type < 3)
    t->type = 2;
  else if (top > 0xffffff)
    t->type = 3;
  return kelv_text_add_chunk(abfd, section, location, offset, count, t->head, t->tail);
}

bool srec_write_record(kelv *abfd, unsigned int type, kelv_vma address, const kelv_byte *data,
                       const kelv_byte *end) {
  // A full record takes 4 leading characters, 2 * 255 for the counted bytes and 2 for the line
  // end, 516 in all, and the buffer has 532. Callers must keep data, address and checksum within
  // 255 bytes.
  char buffer[2 * MAXCHUNK + 6 + 16];
  unsigned int check_sum = 0;
  char *dst = buffer;
  *dst++ = 'S';
  *dst++ = kelv_hex_digits[type];
  // The count's two digits are skipped for now and filled in once the data length has been added
  // up.
  char *length = dst;
  dst += 2;
  unsigned int abytes = type == 0 || type == 1 || type == 9 ? 2 : type == 2 || type == 8 ? 3 : 4;
  for (int i = static_cast<int>(abytes) - 1; i >= 0; --i) {
    unsigned int b = static_cast<unsigned int>(address >> (8 * i)) & 0xff;
    dst = kelv_put_hex(dst, b);
    check_sum += b;
  }
  for (const kelv_byte *src = data; src < end; ++src) {
    dst = kelv_put_hex(dst, *src);
    check_sum += *src;
  }
  unsigned int count = static_cast<unsigned int>(end - data) + abytes + 1;
  kelv_put_hex(length, count);
  check_sum += count;
  // The checksum is the complement of the low byte of the sum of count, address and data. A type 9
  // record for address 0 has count 3 and no data, so the sum is 3 and the checksum is 0xFC.
  dst = kelv_put_hex(dst, ~check_sum & 0xff);
  *dst++ = '\r';
  *dst++ = '\n';
  kelv_size_type wrlen = static_cast<kelv_size_type>(dst - buffer);
  return kelv_bwrite(buffer, wrlen, abfd) == wrlen;
}

bool srec_write_header(kelv *abfd) {
  const char *name = abfd->filename != nullptr ? abfd->filename : "";
  size_t len = strlen(name);
  // Long file names are cut to 40 characters, which keeps the count at 43 or less. A missing name
  // gives a header with no data.
  if (len > 40) len = 40;
  auto *p = reinterpret_cast<const kelv_byte *>(name);
  return srec_write_record(abfd, 0, 0, p, p + len);
}

bool srec_write_section(kelv *abfd, srec_data_struct *t, srec_data_list_struct *list) {
  // A chunk of 0 would keep the loop below from advancing. The upper limit leaves room for type +
  // 1 address bytes and the checksum: type 3 allows 250 data bytes, and 250 + 4 + 1 is exactly
  // 255.
  if (Chunk == 0)
    Chunk = 1;
  else if (Chunk > MAXCHUNK - t->type - 2)
    Chunk = MAXCHUNK - t->type - 2;
  unsigned int octets = kelv_octets_per_byte(abfd);
  kelv_size_type written = 0;
  while (written < list->size) {
    kelv_size_type todo = list->size - written;
    if (todo > Chunk) todo = Chunk;
    // With two octets per byte, 16 octets written move the address on by 8, so a block at 0x100
    // continues at 0x108.
    kelv_vma address = list->where + written / octets;
    if (!srec_write_record(abfd, t->type, address, list->data + written,
                           list->data + written + todo))
      return false;
    written += todo;
  }
  return true;
}

bool srec_write_terminator(kelv *abfd, srec_data_struct *t) {
  // The ending record pairs with the data type: 1 gives 9, 2 gives 8 and 3 gives 7, each pair
  // having the same address width. The null range means no data bytes.
  return srec_write_record(abfd, 10 - t->type, abfd->start_address, nullptr, nullptr);
}

bool srec_write_symbols(kelv *abfd) {
  unsigned int count = abfd->symcount;
  if (count == 0) return true;
  const char *name = abfd->filename != nullptr ? abfd->filename : "";
  if (kelv_bwrite("$$ ", 3, abfd) != 3 || kelv_bwrite(name, strlen(name), abfd) != strlen(name) ||
      kelv_bwrite("\r\n", 2, abfd) != 2)
    return false;
  for (unsigned int i = 0; i < count; ++i) {
    asymbol *s = abfd->outsymbols[i];
    // Local labels and debugging symbols are left out, so the block can hold fewer names than
    // symcount.
    if (kelv_is_local_label(abfd, s) || (s->flags & KELV_SYM_DEBUGGING) != 0) continue;
    // The value is relative to its input section; adding that section's offset and the output
    // section's load address gives the final address.
    kelv_vma v = s->value + s->section->output_section->lma + s->section->output_offset;
    char buf[24];
    // Printed as two 32-bit halves because unsigned long may be only 32 bits wide. Leading zeros
    // are then skipped, but the last digit stays: 0x1000 prints as "1000" and zero as "0".
    snprintf(buf, sizeof buf, "%08lx%08lx", static_cast<unsigned long>(v >> 32),
             static_cast<unsigned long>(v & 0xffffffff));
    const char *p = buf;
    while (p[0] == '0' && p[1] != '\0') ++p;
    size_t nl = strlen(s->name);
    // The leading spaces matter for reading back: the first one sends srec_scan to
    // scan_symbol_line, which skips the second.
    if (kelv_bwrite("  ", 2, abfd) != 2 || kelv_bwrite(s->name, nl, abfd) != nl ||
        kelv_bwrite(" $", 2, abfd) != 2 || kelv_bwrite(p, strlen(p), abfd) != strlen(p) ||
        kelv_bwrite("\r\n", 2, abfd) != 2)
      return false;
  }
  return kelv_bwrite("$$ \r\n", 5, abfd) == 5;
}

// The order is fixed by the reader: srec_scan stops at the terminator, so symbols and data must
// come before it. All contents must have been set by now, because the record type depends on the
// highest address.
bool internal_srec_write_object_contents(kelv *abfd, bool symbols) {
  srec_data_struct *t = tdata(abfd);
  if (symbols && !srec_write_symbols(abfd)) return false;
  if (!srec_write_header(abfd)) return false;
  for (srec_data_list_struct *list = t->head; list != nullptr; list = list->next)
    if (!srec_write_section(abfd, t, list)) return false;
  return srec_write_terminator(abfd, t);
}

bool srec_write_object_contents(kelv *abfd) {
  return internal_srec_write_object_contents(abfd, false);
}

bool symbolsrec_write_object_contents(kelv *abfd) {
  return internal_srec_write_object_contents(abfd, true);
}

int srec_sizeof_headers(kelv *, bool) { return 0; }

// The extra entry is for the null pointer that srec_get_symtab stores after the last symbol.
long srec_get_symtab_upper_bound(kelv *abfd) {
  return static_cast<long>((abfd->symcount + 1) * sizeof(asymbol *));
}

long srec_get_symtab(kelv *abfd, asymbol **alocation) {
  unsigned int symcount = abfd->symcount;
  srec_data_struct *t = tdata(abfd);
  asymbol *csymbols = t->csymbols;
  if (csymbols == nullptr && symcount != 0) {
    csymbols = static_cast<asymbol *>(kelv_alloc(abfd, symcount * sizeof(asymbol)));
    if (csymbols == nullptr) return 0;
    t->csymbols = csymbols;
    asymbol *c = csymbols;
    // The list has exactly symcount entries, so this walk fills the array to its end and no
    // further.
    for (srec_symbol *s = t->symbols; s != nullptr; s = s->next, ++c) {
      c->the_kelv = abfd;
      c->name = s->name;
      c->value = s->val;
      c->flags = KELV_SYM_GLOBAL;
      // Symbol lines give plain addresses and name no section, so the symbols are absolute and the
      // value needs no adjustment.
      c->section = &kelv_abs_section;
      c->udata.p = nullptr;
    }
  }
  for (unsigned int i = 0; i < symcount; ++i) alocation[i] = &csymbols[i];
  alocation[symcount] = nullptr;
  return symcount;
}

void srec_print_symbol(kelv *abfd, void *afile, asymbol *symbol, kelv_print_symbol_type how) {
  auto *file = static_cast<FILE *>(afile);
  if (how == kelv_print_symbol_name) {
    fprintf(file, "%s", symbol->name);
  } else {
    kelv_print_symbol_vandf(abfd, file, symbol);
    fprintf(file, " %-5s %s", symbol->section->name, symbol->name);
  }
}

// The two formats differ only in how they are recognised and whether a symbol block is written.
// Reading sections and symbols goes through the same functions for both.
constexpr kelv_target srec_vector(const char *name, bool symbols) {
  kelv_target t = kelv_text_format_vector(name, kelv_target_srec_flavour, 0x1bf, 0x2e7);
  t._kelv_check_format[kelv_object] = symbols ? symbolsrec_object_p : srec_object_p;
  // Gives a file opened for writing its empty lists and starting type, which must exist before any
  // contents are set.
  t._kelv_set_format[kelv_object] = srec_mkobject;
  t._kelv_write_contents[kelv_object] =
      symbols ? symbolsrec_write_object_contents : srec_write_object_contents;
  t._kelv_get_section_contents = srec_get_section_contents;
  t._kelv_get_symtab_upper_bound = srec_get_symtab_upper_bound;
  t._kelv_canonicalize_symtab = srec_get_symtab;
  t._kelv_print_symbol = srec_print_symbol;
  t._kelv_set_arch_mach = srec_set_arch_mach;
  t._kelv_set_section_contents = srec_set_section_contents;
  t._kelv_sizeof_headers = srec_sizeof_headers;
  return t;
}

}  // namespace

// With constinit the tables are ready before any dynamic initialisation runs, so other static
// objects can use them at once.
constinit const kelv_target srec_vec = srec_vector("srec", false);
constinit const kelv_target symbolsrec_vec = srec_vector("symbolsrec", true);
