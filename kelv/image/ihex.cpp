// Intel hex files. Reading makes one section per run of data records with
// contiguous addresses (segment and linear base records applied) and
// decodes its bytes from the file on the first request; writing emits data
// records of at most 16 bytes that never cross a 64 KB boundary, with the
// base records they need, a start-address record and the end record.
#include "image/text-formats.h"

#include "libtorva.h"
#include "safe-ctype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Converts between sections and the text records of Intel hex. On reading, ihex_object_p checks
// the first record cheaply, then ihex_scan validates the records up to the end record and creates
// sections that remember only where their first record starts; ihex_read_section later goes back
// there to decode the bytes. On writing, ihex_set_section_contents only queues chunks on the list
// kept in the file's private data, and ihex_write_object_contents turns that list into records at
// the end. Both directions track a segment base and a linear base, whose sum is added to each
// record's 16-bit address.
struct ihex_data_list {
  ihex_data_list *next;
  kelv_byte *data;
  // Address of the first byte of data; the writer splits it into a base and a 16-bit record
  // address.
  kelv_vma where;
  kelv_size_type size;
};

// Both pointers start null, which is the empty list, because ihex_mkobject allocates the struct
// zeroed.
struct ihex_data_struct {
  ihex_data_list *head;
  ihex_data_list *tail;
};

namespace {

constexpr unsigned int CHUNK = 16;

ihex_data_struct *tdata(kelv *abfd) { return abfd->tdata.ihex_data; }

// hex_value works from a table that hex_init fills, so this must run before the first hex2 or hex4
// call. ihex_object_p does it on entry.
void ihex_init() {
  static bool inited = false;
  if (!inited) {
    inited = true;
    hex_init();
  }
}

bool ihex_mkobject(kelv *abfd) {
  auto *t = static_cast<ihex_data_struct *>(kelv_zalloc(abfd, sizeof(ihex_data_struct)));
  if (t == nullptr) return false;
  abfd->tdata.ihex_data = t;
  return true;
}

int ihex_get_byte(kelv *abfd, bool *errorptr) { return kelv_text_get_byte(abfd, errorptr); }

void ihex_bad_byte(kelv *abfd, unsigned int lineno, int c, bool error) {
  kelv_text_bad_byte(abfd, lineno, c, error, kelv_msg("%s:%d: unexpected character `%s' in Intel Hex file\n"));
}

// Does not check its input: the digits must have passed all_hex or ISXDIGIT first. "1A" gives
// 0x1A, and hex4 reads the high byte first.
unsigned int hex2(const kelv_byte *p) { return (hex_value(p[0]) << 4) | hex_value(p[1]); }
unsigned int hex4(const kelv_byte *p) { return (hex2(p) << 8) | hex2(p + 2); }

bool all_hex(kelv *abfd, unsigned int lineno, const kelv_byte *p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (!ISXDIGIT(p[i])) {
      ihex_bad_byte(abfd, lineno, p[i], false);
      return false;
    }
  }
  return true;
}

// fmt must take a string and then an unsigned number, in that order, for the file name and the
// line.
void record_error(kelv *abfd, const char *fmt, unsigned int lineno) {
  (*_kelv_error_handler)(kelv_msg(fmt), kelv_archive_filename(abfd), lineno);
  kelv_set_error(kelv_error_bad_value);
}

// Walks the records once, checking digits and checksums, without storing any data bytes. It
// overwrites start_address and adds sections as it goes, so after a failure the caller has to undo
// both.
bool ihex_scan(kelv *abfd) {
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return false;
  abfd->start_address = 0;
  kelv_vma segbase = 0, extbase = 0;
  asection *sec = nullptr;
  unsigned int lineno = 1;
  bool error = false;
  kelv_byte *buf = nullptr;
  size_t bufsize = 0;
  // Each failure after this point leaves through here so that buf is released; it may still be
  // null, which free accepts.
  auto fail = [&]() {
    free(buf);
    return false;
  };

  int c;
  while ((c = ihex_get_byte(abfd, &error)) != EOF) {
    if (c == '\r') continue;
    if (c == '\n') {
      ++lineno;
      continue;
    }
    if (c != ':') {
      ihex_bad_byte(abfd, lineno, c, error);
      return fail();
    }

    // The colon has already been consumed, so one is subtracted to get the position of the record
    // itself, where ihex_read_section must start.
    file_ptr pos = kelv_tell(abfd) - 1;
    kelv_byte hdr[8];
    // Eight digits follow the colon: two for the length, four for the address and two for the
    // type.
    if (kelv_bread(hdr, 8, abfd) != 8) return fail();
    if (!all_hex(abfd, lineno, hdr, 8)) return fail();
    unsigned int len = hex2(hdr);
    unsigned int addr = hex4(hdr + 2);
    unsigned int type = hex2(hdr + 6);

    // Two digits for each data byte plus two for the checksum, at most 255 * 2 + 2 = 512. The
    // buffer is kept between records and replaced only when a longer one arrives; its old content
    // is not needed.
    size_t chars = len * 2 + 2;
    if (chars > bufsize) {
      free(buf);
      buf = static_cast<kelv_byte *>(kelv_malloc(chars));
      bufsize = buf != nullptr ? chars : 0;
      if (buf == nullptr) return fail();
    }
    if (kelv_bread(buf, chars, abfd) != chars) return fail();
    if (!all_hex(abfd, lineno, buf, chars)) return fail();

    // The checksum makes all bytes of the record add up to 0 modulo 256. Adding the whole addr is
    // harmless because only the low 8 bits of the sum count. For ":0300300002337A1E" the sum is 3
    // + 0x30 + 0x02 + 0x33 + 0x7A = 0xE2, and its negation is 0x1E.
    unsigned int chksum = len + addr + (addr >> 8) + type;
    for (unsigned int i = 0; i < len; ++i) chksum += hex2(buf + 2 * i);
    unsigned int found = hex2(buf + 2 * len);
    if (((-chksum) & 0xff) != found) {
      (*_kelv_error_handler)(
          kelv_msg("%s:%u: bad checksum in Intel Hex file (expected %u, found %u)"),
          kelv_archive_filename(abfd), lineno, (-chksum) & 0xff, found);
      kelv_set_error(kelv_error_bad_value);
      return fail();
    }

    switch (type) {
      case 0:
        // A record that continues the current section only lengthens it: 16 bytes at 0x100 and 16
        // at 0x110 make one section of 32, while a following record at 0x200 opens another. An
        // empty record elsewhere is ignored, so no section is created with size 0.
        if (sec != nullptr && sec->vma + sec->_raw_size == extbase + segbase + addr) {
          sec->_raw_size += len;
        } else if (len > 0) {
          char secbuf[20];
          snprintf(secbuf, sizeof secbuf, ".sec%u", abfd->section_count + 1);
          // The name is copied out of secbuf because that buffer is gone after this block, while
          // the section goes on using its name.
          auto *secname = static_cast<char *>(kelv_alloc(abfd, strlen(secbuf) + 1));
          if (secname == nullptr) return fail();
          strcpy(secname, secbuf);
          sec = kelv_make_section(abfd, secname);
          if (sec == nullptr) return fail();
          sec->flags = KELV_SEC_HAS_CONTENTS | KELV_SEC_LOAD | KELV_SEC_ALLOC;
          sec->vma = extbase + segbase + addr;
          sec->lma = sec->vma;
          sec->_raw_size = len;
          sec->filepos = pos;
        }
        break;
      case 1:
        // The end record's address serves as the start address only if no earlier record gave a
        // nonzero one. Anything after this record is not read.
        if (abfd->start_address == 0) abfd->start_address = addr;
        free(buf);
        return true;
      case 2:
        if (len != 2) {
          record_error(abfd, "%s:%u: bad extended address record length in Intel Hex file",
                       lineno);
          return fail();
        }
        // A value of 0x1000 gives the base 0x10000. The linear base stays in force, since the two
        // are added.
        segbase = static_cast<kelv_vma>(hex4(buf)) << 4;
        // Closes the current section even if the next data happens to be adjacent.
        // ihex_read_section accepts nothing but data records, so a section must not span a record
        // of another type; the cases below do the same.
        sec = nullptr;
        break;
      case 3:
        if (len != 4) {
          record_error(abfd, "%s:%u: bad extended start address length in Intel Hex file",
                       lineno);
          return fail();
        }
        // Segment and offset: 0x1000 and 0x0020 add 0x10020 to the start address held so far.
        abfd->start_address += (static_cast<kelv_vma>(hex4(buf)) << 4) + hex4(buf + 4);
        sec = nullptr;
        break;
      case 4:
        if (len != 2) {
          record_error(abfd,
                       "%s:%u: bad extended linear address record length in Intel Hex file",
                       lineno);
          return fail();
        }
        extbase = static_cast<kelv_vma>(hex4(buf)) << 16;
        sec = nullptr;
        break;
      case 5:
        if (len != 2 && len != 4) {
          record_error(abfd,
                       "%s:%u: bad extended linear start address length in Intel Hex file",
                       lineno);
          return fail();
        }
        // The two-byte form supplies only the upper half and is added to the address held so far;
        // the four-byte form replaces it, so 0x0001 and 0x2345 give 0x12345.
        if (len == 2)
          abfd->start_address += static_cast<kelv_vma>(hex4(buf)) << 16;
        else
          abfd->start_address = (static_cast<kelv_vma>(hex4(buf)) << 16) + hex4(buf + 4);
        sec = nullptr;
        break;
      default:
        (*_kelv_error_handler)(kelv_msg("%s:%u: unrecognized ihex type %u in Intel Hex file\n"),
                               kelv_archive_filename(abfd), lineno, type);
        kelv_set_error(kelv_error_bad_value);
        return fail();
    }
  }
  // Running out of input without an end record is accepted unless the read itself failed.
  if (error) return fail();
  free(buf);
  return true;
}

// Looks at the colon and eight digits first, so most foreign files are turned away before abfd's
// state is touched. After a successful kelv_preserve_save, each path must end in either
// kelv_preserve_restore or kelv_preserve_finish.
const kelv_target *ihex_object_p(kelv *abfd) {
  ihex_init();
  if (kelv_seek(abfd, 0, SEEK_SET) != 0) return nullptr;
  kelv_byte b[9];
  if (kelv_bread(b, 9, abfd) != 9) {
    // A file too short for one record header is simply another format; other read errors are
    // passed on unchanged.
    if (kelv_get_error() == kelv_error_file_truncated) kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  if (b[0] != ':') {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }
  for (int i = 1; i < 9; ++i) {
    if (!ISXDIGIT(b[i])) {
      kelv_set_error(kelv_error_wrong_format);
      return nullptr;
    }
  }
  if (hex2(b + 7) > 5) {
    kelv_set_error(kelv_error_wrong_format);
    return nullptr;
  }

  kelv_preserve preserve;
  preserve.marker = nullptr;
  // Saved by hand because ihex_scan resets start_address; it is put back separately when the scan
  // fails.
  kelv_vma start = abfd->start_address;
  if (!kelv_preserve_save(abfd, &preserve)) return nullptr;
  if (!ihex_mkobject(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    return nullptr;
  }
  preserve.marker = abfd->tdata.any;
  if (!ihex_scan(abfd)) {
    kelv_preserve_restore(abfd, &preserve);
    abfd->start_address = start;
    return nullptr;
  }
  kelv_preserve_finish(abfd, &preserve);
  return abfd->xvec;
}

// Decodes a section's records into contents: exactly the section's size,
// however many bytes the records claim.
bool ihex_read_section(kelv *abfd, asection *section, kelv_byte *contents) {
  if (kelv_seek(abfd, section->filepos, SEEK_SET) != 0) return false;
  kelv_size_type sofar = 0;
  bool error = false;
  // The length field is one byte, so 255 data bytes, or 510 digits, is the most a record can hold.
  kelv_byte buf[2 * 255];
  int c;
  while ((c = ihex_get_byte(abfd, &error)) != EOF) {
    if (c == '\r' || c == '\n') continue;
    // The scan only starts sections at records.
    KELV_ASSERT(c == ':');

    kelv_byte hdr[8];
    if (kelv_bread(hdr, 8, abfd) != 8) return false;
    unsigned int len = hex2(hdr);
    unsigned int type = hex2(hdr + 6);
    // ihex_scan ends a section at any other record type, so meeting one before the section is full
    // means the file no longer agrees with the scan.
    if (type != 0) {
      (*_kelv_error_handler)(kelv_msg("%s: internal error in ihex_read_section"),
                             kelv_archive_filename(abfd));
      kelv_set_error(kelv_error_bad_value);
      return false;
    }
    if (kelv_bread(buf, len * 2, abfd) != len * 2) return false;
    // Digits are not checked again, since ihex_scan already did so before creating the section.
    for (unsigned int i = 0; i < len && sofar < section->_raw_size; ++i)
      contents[sofar++] = static_cast<kelv_byte>(hex2(buf + 2 * i));
    if (sofar == section->_raw_size) return true;
    // Steps over the two checksum digits so that the next pass starts at the line end. The last
    // record returns before this, as nothing after it is needed.
    if (kelv_bread(buf, 2, abfd) != 2) return false;
  }
  if (error) return false;
  (*_kelv_error_handler)(kelv_msg("%s: bad section length in ihex_read_section"),
                         kelv_archive_filename(abfd));
  kelv_set_error(kelv_error_bad_value);
  return false;
}

bool ihex_get_section_contents(kelv *abfd, asection *section, void *location, file_ptr offset,
                               kelv_size_type count) {
  return kelv_text_get_section_contents(abfd, section, location, offset, count,
                                        ihex_read_section);
}

bool ihex_set_section_contents(kelv *abfd, asection *section, const void *location,
                               file_ptr offset, kelv_size_type count) {
  // Contents that are not to be written are skipped and reported as success.
  if (!kelv_text_writes_contents(section, count)) return true;
  ihex_data_struct *t = tdata(abfd);
  return kelv_text_add_chunk(abfd, section, location, offset, count, t->head, t->tail);
}

// count must not exceed 255, the most its two digits and buf can hold. data may be null when count
// is 0, as for the end record.
bool ihex_write_record(kelv *abfd, unsigned int count, unsigned int addr, unsigned int type,
                       const kelv_byte *data) {
  // The 13 extra characters are the colon, 8 header digits, 2 checksum digits and the line end of
  // two.
  char buf[2 * 255 + 13];
  char *p = buf;
  *p++ = ':';
  p = kelv_put_hex(p, count);
  p = kelv_put_hex(p, (addr >> 8) & 0xff);
  p = kelv_put_hex(p, addr & 0xff);
  p = kelv_put_hex(p, type);
  unsigned int chksum = count + addr + (addr >> 8) + type;
  for (unsigned int i = 0; i < count; ++i) {
    p = kelv_put_hex(p, data[i]);
    chksum += data[i];
  }
  p = kelv_put_hex(p, (-chksum) & 0xff);
  *p++ = '\r';
  *p++ = '\n';
  kelv_size_type total = static_cast<kelv_size_type>(p - buf);
  return kelv_bwrite(buf, total, abfd) == total;
}

bool ihex_write_object_contents(kelv *abfd) {
  // At most one of the two bases is nonzero whenever a data record is written. Both start at 0, so
  // data below 0x10000 needs no base record at first.
  kelv_vma segbase = 0, extbase = 0;
  for (ihex_data_list *l = tdata(abfd)->head; l != nullptr; l = l->next) {
    kelv_vma where = l->where;
    const kelv_byte *p = l->data;
    kelv_size_type count = l->size;
    while (count > 0) {
      kelv_size_type now = count > CHUNK ? CHUNK : count;
      // A new base when the data leaves the current 64 KiB window, upwards
      // or, after sections that overlap, downwards.
      if (where < segbase + extbase || where > segbase + extbase + 0xffff) {
        kelv_byte addr[2];
        if (where <= 0xfffff) {
          // A reader adds both bases, so the old linear base must be cancelled with a zero record
          // before a segment base is used. The other branch cancels the segment base likewise.
          if (extbase != 0) {
            addr[0] = 0;
            addr[1] = 0;
            if (!ihex_write_record(abfd, 2, 0, 4, addr)) return false;
            extbase = 0;
          }
          // For 0x12345 the base is 0x10000, sent as the bytes 0x10 and 0x00, and the data record
          // then carries address 0x2345.
          segbase = where & 0xf0000;
          addr[0] = static_cast<kelv_byte>((segbase >> 12) & 0xff);
          addr[1] = static_cast<kelv_byte>((segbase >> 4) & 0xff);
          if (!ihex_write_record(abfd, 2, 0, 2, addr)) return false;
        } else {
          if (segbase != 0) {
            addr[0] = 0;
            addr[1] = 0;
            if (!ihex_write_record(abfd, 2, 0, 2, addr)) return false;
            segbase = 0;
          }
          // The mask keeps 32 bits only, so an address of 4 GB or more ends up beyond the window
          // and is refused: 0x100000010 gives extbase 0.
          extbase = where & 0xffff0000;
          if (where > extbase + 0xffff) {
            char text[20];
            snprintf(text, sizeof text, "%08lx%08lx", static_cast<unsigned long>(where >> 32),
                     static_cast<unsigned long>(where & 0xffffffff));
            (*_kelv_error_handler)(kelv_msg("%s: address 0x%s out of range for Intel Hex file"),
                                   kelv_archive_filename(abfd), text);
            kelv_set_error(kelv_error_bad_value);
            return false;
          }
          addr[0] = static_cast<kelv_byte>((extbase >> 24) & 0xff);
          addr[1] = static_cast<kelv_byte>((extbase >> 16) & 0xff);
          if (!ihex_write_record(abfd, 2, 0, 4, addr)) return false;
        }
      }
      kelv_vma rec_addr = where - (extbase + segbase);
      // Cuts the record at the end of the window: 16 bytes at 0xfff8 become 8, and the next pass
      // emits a new base for the rest.
      if (rec_addr + now > 0xffff) now = 0x10000 - rec_addr;
      if (!ihex_write_record(abfd, static_cast<unsigned int>(now),
                             static_cast<unsigned int>(rec_addr), 0, p))
        return false;
      where += now;
      p += now;
      count -= now;
    }
  }

  kelv_vma start = abfd->start_address;
  // Zero stands for no start address, matching the value ihex_scan begins with.
  if (start != 0) {
    kelv_byte startbuf[4];
    if (start <= 0xfffff) {
      // 0x12345 is written as segment 0x1000 and offset 0x2345, which ihex_scan joins again as
      // 0x10000 + 0x2345.
      startbuf[0] = static_cast<kelv_byte>(((start & 0xf0000) >> 12) & 0xff);
      startbuf[1] = 0;
      startbuf[2] = static_cast<kelv_byte>((start >> 8) & 0xff);
      startbuf[3] = static_cast<kelv_byte>(start & 0xff);
      if (!ihex_write_record(abfd, 4, 0, 3, startbuf)) return false;
    } else {
      startbuf[0] = static_cast<kelv_byte>((start >> 24) & 0xff);
      startbuf[1] = static_cast<kelv_byte>((start >> 16) & 0xff);
      startbuf[2] = static_cast<kelv_byte>((start >> 8) & 0xff);
      startbuf[3] = static_cast<kelv_byte>(start & 0xff);
      if (!ihex_write_record(abfd, 4, 0, 5, startbuf)) return false;
    }
  }
  // Comes last because ihex_scan stops reading here. The record is ":00000001FF".
  return ihex_write_record(abfd, 0, 0, 1, nullptr);
}

bool ihex_set_arch_mach(kelv *abfd, kelv_architecture arch, unsigned long mach) {
  // An unknown architecture is accepted even when the default handler refuses it; any other
  // refusal is passed on.
  if (!kelv_default_set_arch_mach(abfd, arch, mach)) return arch == kelv_arch_unknown;
  return true;
}

int ihex_sizeof_headers(kelv *, bool) { return 0; }

constexpr kelv_target ihex_vector() {
  kelv_target t = kelv_text_format_vector("ihex", kelv_target_ihex_flavour, 0, 0x203);
  t._kelv_check_format[kelv_object] = ihex_object_p;
  t._kelv_set_format[kelv_object] = ihex_mkobject;
  t._kelv_write_contents[kelv_object] = ihex_write_object_contents;
  t._kelv_get_section_contents = ihex_get_section_contents;
  // Intel hex carries no symbols.
  t._kelv_get_symtab_upper_bound = kelv_0l;
  t._kelv_canonicalize_symtab = kelv_0l;
  t._kelv_print_symbol = kelv_void;
  t._kelv_get_symbol_info = kelv_void;
  t._kelv_is_local_label_name = kelv_false;
  t._read_minisymbols = _kelv_n1;
  t._minisymbol_to_symbol = kelv_nullvoidptr;
  t._kelv_set_arch_mach = ihex_set_arch_mach;
  t._kelv_set_section_contents = ihex_set_section_contents;
  t._kelv_sizeof_headers = ihex_sizeof_headers;
  return t;
}

}  // namespace

constinit const kelv_target ihex_vec = ihex_vector();
