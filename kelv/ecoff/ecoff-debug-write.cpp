// Layout and writing of ECOFF symbolic debug information: the symbolic
// header and its eleven tables in their fixed order, from an in-memory
// debug record or from an accumulator's pieces, and the collectors that
// hand accumulated tables to the MIPS procedure-table builder.
#include "ecoff/ecoff-debug-merge.h"
#include "core/libkelv.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Raises a count to a multiple of unit. A table's buffer may end at its
// count, or be lent by another descriptor (a copy writes its input's
// tables, packed one after the other): the padded table is a copy in the
// output's memory with the added room zeroed, and the lender's bytes stay
// as they are.
template <typename Count, typename Buffer>
bool align_count(kelv *abfd, Count *count, kelv_size_type unit, kelv_size_type elem,
                 Buffer **buffer) {
  if (unit <= 1 || *count <= 0) return true;
  kelv_size_type c = static_cast<kelv_size_type>(*count);
  kelv_size_type add = (unit - c % unit) % unit;
  if (add == 0) return true;
  if (*buffer != nullptr) {
    auto *padded = static_cast<char *>(kelv_alloc(abfd, (c + add) * elem));
    if (padded == nullptr) return false;
    std::memcpy(padded, *buffer, c * elem);
    std::memset(padded + c * elem, 0, add * elem);
    *buffer = static_cast<Buffer *>(static_cast<void *>(padded));
  }
  *count = static_cast<Count>(c + add);
  return true;
}

bool ecoff_align_debug(kelv *abfd, ecoff_debug_info *debug, const ecoff_debug_swap *swap) {
  HDRR *h = &debug->symbolic_header;
  const kelv_size_type a = swap->debug_align;
  // The external strings are the writer's own heap buffer, whose end is
  // known: it grows in place.
  if (debug->ssext != nullptr && debug->ssext_end != nullptr && h->issExtMax > 0) {
    kelv_size_type count = static_cast<kelv_size_type>(h->issExtMax);
    kelv_size_type padded = (count + a - 1) / a * a;
    kelv_size_type have = static_cast<kelv_size_type>(debug->ssext_end - debug->ssext);
    if (have < padded) {
      char *grown = static_cast<char *>(kelv_realloc(debug->ssext, padded));
      if (grown == nullptr) return false;
      debug->ssext = grown;
      debug->ssext_end = grown + padded;
    }
    std::memset(debug->ssext + count, 0, padded - count);
    h->issExtMax = static_cast<decltype(h->issExtMax)>(padded);
  }
  return align_count(abfd, &h->cbLine, a, 1, &debug->line) &&
         align_count(abfd, &h->issMax, a, 1, &debug->ss) &&
         align_count(abfd, &h->issExtMax, a, 1, &debug->ssext) &&
         align_count(abfd, &h->iauxMax, a / 4, 4, &debug->external_aux) &&
         align_count(abfd, &h->crfd, a / swap->external_rfd_size, swap->external_rfd_size,
                     &debug->external_rfd);
}

// Sets the magic and the table offsets from where and writes the header.
bool ecoff_write_symhdr(kelv *abfd, ecoff_debug_info *debug, const ecoff_debug_swap *swap,
                        file_ptr where) {
  if (!ecoff_align_debug(abfd, debug, swap)) return false;
  HDRR *h = &debug->symbolic_header;
  if (kelv_seek(abfd, where, SEEK_SET) != 0) return false;
  h->magic = static_cast<int16_t>(swap->sym_magic);
  kelv_vma pos = static_cast<kelv_vma>(where) + swap->external_hdr_size;
  // The tables follow the header in their fixed order; an empty one has
  // offset 0.
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) {
    kelv_size_type bytes = ecoff_table_bytes(t, *h, swap);
    h->*t.offset = bytes == 0 ? 0 : pos;
    pos += bytes;
  }
  std::vector<kelv_byte> buff(swap->external_hdr_size);
  swap->swap_hdr_out(abfd, h, buff.data());
  return kelv_bwrite(buff.data(), buff.size(), abfd) == buff.size();
}

bool write_zeros(kelv *abfd, kelv_size_type count) {
  if (count == 0) return true;
  std::vector<kelv_byte> zeros(count, 0);
  return kelv_bwrite(zeros.data(), count, abfd) == count;
}

// Reads a file piece into buffer.
bool read_piece(const shuffle *l, kelv_byte *buffer) {
  return _kelv_read_at(l->u.file.input_kelv, static_cast<kelv_vma>(l->u.file.offset), buffer,
                       l->size);
}

bool ecoff_write_shuffle(kelv *abfd, const ecoff_debug_swap *swap, const shuffle *list,
                         kelv_byte *space) {
  kelv_size_type total = 0;
  for (const shuffle *l = list; l != nullptr; l = l->next) {
    if (!l->filep) {
      if (kelv_bwrite(l->u.memory, l->size, abfd) != l->size) return false;
    } else {
      if (!read_piece(l, space) || kelv_bwrite(space, l->size, abfd) != l->size) return false;
    }
    total += l->size;
  }
  kelv_size_type a = swap->debug_align;
  return write_zeros(abfd, (a - total % a) % a);
}

bool ecoff_collect_shuffle(const shuffle *list, kelv_byte *buff) {
  for (const shuffle *l = list; l != nullptr; l = l->next) {
    if (!l->filep) std::memcpy(buff, l->u.memory, l->size);
    else if (!read_piece(l, buff)) return false;
    buff += l->size;
  }
  return true;
}

bool at_offset(kelv *abfd, kelv_vma offset) {
  return offset == 0 || static_cast<kelv_vma>(kelv_tell(abfd)) == offset;
}

}  // namespace

kelv_size_type kelv_ecoff_debug_size(kelv *abfd, ecoff_debug_info *debug,
                                     const ecoff_debug_swap *swap) {
  // Without room for the padding the counts stay as they are; the write
  // reports the failure.
  (void)ecoff_align_debug(abfd, debug, swap);
  kelv_size_type size = swap->external_hdr_size;
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables)
    size += ecoff_table_bytes(t, debug->symbolic_header, swap);
  return size;
}

bool kelv_ecoff_write_debug(kelv *abfd, ecoff_debug_info *debug, const ecoff_debug_swap *swap,
                            file_ptr where) {
  if (!ecoff_write_symhdr(abfd, debug, swap, where)) return false;
  const HDRR &h = debug->symbolic_header;
  for (const ecoff_symbolic_table &t : ecoff_symbolic_tables) {
    kelv_size_type bytes = ecoff_table_bytes(t, h, swap);
    if (bytes == 0) continue;
    KELV_ASSERT(at_offset(abfd, h.*t.offset), "ecofflink");
    // A count without its buffer would read nothing valid: refuse it.
    if (t.data(*debug) == nullptr) {
      kelv_set_error(kelv_error_invalid_operation);
      return false;
    }
    if (kelv_bwrite(t.data(*debug), bytes, abfd) != bytes) return false;
  }
  return true;
}

bool kelv_ecoff_write_accumulated_debug(accumulate *ainfo, kelv *abfd,
                                        ecoff_debug_info *debug, const ecoff_debug_swap *swap,
                                        kelv_link_info *info, file_ptr where) {
  if (!ecoff_write_symhdr(abfd, debug, swap, where)) return false;
  const HDRR &h = debug->symbolic_header;
  std::unique_ptr<kelv_byte[]> space(new (std::nothrow)
                                         kelv_byte[ainfo->largest_file_shuffle + 1]);
  if (!space) {
    kelv_set_error(kelv_error_no_memory);
    return false;
  }
  for (const shuffle *list : {ainfo->line, ainfo->pdr, ainfo->sym, ainfo->opt, ainfo->aux})
    if (!ecoff_write_shuffle(abfd, swap, list, space.get())) return false;

  const kelv_size_type a = swap->debug_align;
  if (info->relocatable) {
    KELV_ASSERT(ainfo->ss_hash == nullptr, "ecofflink");
    if (!ecoff_write_shuffle(abfd, swap, ainfo->ss, space.get())) return false;
  } else {
    KELV_ASSERT(ainfo->ss == nullptr, "ecofflink");
    KELV_ASSERT(ainfo->ss_hash == nullptr || ainfo->ss_hash->val == 1, "ecofflink");
    const kelv_byte nul = 0;
    if (kelv_bwrite(&nul, 1, abfd) != 1) return false;
    kelv_size_type total = 1;
    for (const string_hash_entry *sh = ainfo->ss_hash; sh != nullptr; sh = sh->next) {
      kelv_size_type len = std::strlen(sh->root.string) + 1;
      if (kelv_bwrite(sh->root.string, len, abfd) != len) return false;
      total += len;
    }
    if (!write_zeros(abfd, (a - total % a) % a)) return false;
  }

  kelv_size_type ext_bytes = h.issExtMax < 0 ? 0 : static_cast<kelv_size_type>(h.issExtMax);
  if (ext_bytes != 0 && (debug->ssext == nullptr ||
                         kelv_bwrite(debug->ssext, ext_bytes, abfd) != ext_bytes))
    return false;
  if (!write_zeros(abfd, (a - ext_bytes % a) % a)) return false;

  if (!ecoff_write_shuffle(abfd, swap, ainfo->fdr, space.get()) ||
      !ecoff_write_shuffle(abfd, swap, ainfo->rfd, space.get()))
    return false;

  KELV_ASSERT(at_offset(abfd, h.cbExtOffset), "ecofflink");
  kelv_size_type ext_syms =
      static_cast<kelv_size_type>(h.iextMax < 0 ? 0 : h.iextMax) * swap->external_ext_size;
  if (ext_syms != 0 && (debug->external_ext == nullptr ||
                        kelv_bwrite(debug->external_ext, ext_syms, abfd) != ext_syms))
    return false;
  return true;
}

bool _kelv_ecoff_get_accumulated_pdr(accumulate *ainfo, kelv_byte *buff) {
  return ecoff_collect_shuffle(ainfo->pdr, buff);
}

bool _kelv_ecoff_get_accumulated_sym(accumulate *ainfo, kelv_byte *buff) {
  return ecoff_collect_shuffle(ainfo->sym, buff);
}

bool _kelv_ecoff_get_accumulated_ss(accumulate *ainfo, kelv_byte *buff) {
  KELV_ASSERT(ainfo->ss == nullptr, "ecofflink");
  KELV_ASSERT(ainfo->ss_hash == nullptr || ainfo->ss_hash->val == 1, "ecofflink");
  *buff++ = 0;
  for (const string_hash_entry *sh = ainfo->ss_hash; sh != nullptr; sh = sh->next) {
    std::size_t len = std::strlen(sh->root.string) + 1;
    std::memcpy(buff, sh->root.string, len);
    buff += len;
  }
  return true;
}
