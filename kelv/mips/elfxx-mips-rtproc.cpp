// The run-time procedure table ".rtproc" built from a link's merged
// ".mdebug" procedures, and the ECOFF external records of the link's
// global symbols.
#include "mips/elfxx-mips-link.h"
#include "mips/elfxx-mips-rtproc.h"
#include "ecoff/ecoff-debug-merge.h"
#include "ecoff/ecoff-internal.h"
#include "mips/elfxx-mips-mdebug.h"
#include "core/libkelv.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the procedures and global symbols gathered by a link into MIPS debugging and run-time
// tables. One path reads the merged procedures, checks their symbol and name indexes, and hands
// descriptors and names to a writer that lays out a blank record, one record per procedure, an end
// marker and a string pool. The other path is called for one hash entry at a time and emits its
// external record. The two meet in procedure_count: the table must be built before
// _procedure_table_size is output, or that symbol gets whatever count was there earlier.
constexpr kelv_size_type RPDR_SIZE = 40;
constexpr unsigned kIndexNil = 0xfffff;
constexpr const char *NO_NAME = "static procedure (no name)";

kelv_boolean write_procedure_table(kelv *abfd, kelv_link_info *info, asection *s,
                                   const std::vector<RPDR> &rpdr,
                                   const std::vector<std::string> &names, const char *no_name,
                                   kelv_size_type sindex);

}  // namespace

// Fills bytes 0 to 31 of a 40-byte record. The reserved and exception_info fields are not written,
// so the caller must supply a zeroed buffer if the last 8 bytes are to be zero.
void ecoff_swap_rpdr_out(kelv *abfd, const RPDR *in, kelv_byte *ex) {
  const kelv_target *t = abfd->xvec;
  t->kelv_h_putx32(in->adr, ex + 0);
  t->kelv_h_putx32(static_cast<uint32_t>(in->regmask), ex + 4);
  t->kelv_h_putx32(static_cast<uint32_t>(in->regoffset), ex + 8);
  t->kelv_h_putx32(static_cast<uint32_t>(in->fregmask), ex + 12);
  t->kelv_h_putx32(static_cast<uint32_t>(in->fregoffset), ex + 16);
  t->kelv_h_putx32(static_cast<uint32_t>(in->frameoffset), ex + 20);
  t->kelv_h_putx16(static_cast<uint16_t>(in->framereg), ex + 24);
  t->kelv_h_putx16(static_cast<uint16_t>(in->pcreg), ex + 26);
  t->kelv_h_putx32(static_cast<uint32_t>(in->irpss), ex + 28);
}

kelv_boolean mips_elf_create_procedure_table(accumulate *handle, kelv *abfd,
                                             kelv_link_info *info, asection *s,
                                             ecoff_debug_info *debug) {
  const ecoff_debug_swap *swap = get_elf_backend_data(abfd)->elf_backend_ecoff_debug_swap;
  // A backend without its own swap routines gets the standard set for its ELF class. Record sizes
  // and decoding below both come from this one choice, so they agree.
  if (swap == nullptr)
    swap = mips_elf_class(abfd) == ELFCLASS64 ? &mips_elf64_ecoff_debug_swap : &mips_elf32_ecoff_debug_swap;
  const HDRR &hdr = debug->symbolic_header;
  // A negative count is treated as no procedures. The table is still written, with just its first
  // and last records and the no-name string.
  const int32_t n = hdr.ipdMax < 0 ? 0 : hdr.ipdMax;
  const char *no_name = kelv_msg(NO_NAME);
  // Offset 0 of the string pool belongs to the no-name text, so procedure names begin after it.
  // Untranslated, the text has 26 characters and a NUL: the first procedure gets irpss 27, and if
  // its name is "main" the next gets 32.
  kelv_size_type sindex = std::strlen(no_name) + 1;

  std::vector<RPDR> rpdr(static_cast<std::size_t>(n));
  std::vector<std::string> names(static_cast<std::size_t>(n));
  if (n != 0) {
    const kelv_size_type nsym = hdr.isymMax < 0 ? 0 : static_cast<kelv_size_type>(hdr.isymMax);
    const kelv_size_type nss = hdr.issMax < 0 ? 0 : static_cast<kelv_size_type>(hdr.issMax);
    std::vector<kelv_byte> epdr(n * swap->external_pdr_size);
    // The extra byte keeps the buffer from being empty when the link has no local symbols.
    std::vector<kelv_byte> esym(nsym * swap->external_sym_size + 1);
    // One more byte than the table so that every name ends inside it.
    std::vector<kelv_byte> ss(nss + 1, 0);
    if (!_kelv_ecoff_get_accumulated_pdr(handle, epdr.data()) ||
        !_kelv_ecoff_get_accumulated_sym(handle, esym.data()) ||
        !_kelv_ecoff_get_accumulated_ss(handle, ss.data()))
      return false;
    for (int32_t i = 0; i < n; ++i) {
      PDR pdr;
      SYMR sym;
      swap->swap_pdr_in(abfd, &epdr[i * swap->external_pdr_size], &pdr);
      // isym comes from input data and indexes esym directly, so it must be proved in range before
      // the symbol is decoded.
      if (pdr.isym < 0 || static_cast<kelv_size_type>(pdr.isym) >= nsym) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      swap->swap_sym_in(abfd, &esym[pdr.isym * swap->external_sym_size], &sym);
      // The name has to start inside the string table proper; the zero byte added after the table
      // then guarantees that it ends.
      if (sym.iss < 0 || static_cast<kelv_size_type>(sym.iss) >= nss) {
        kelv_set_error(kelv_error_bad_value);
        return false;
      }
      RPDR &r = rpdr[i];
      // The run-time address is taken from the procedure's symbol, while masks, offsets and
      // registers come from its PDR.
      r.adr = sym.value;
      r.regmask = pdr.regmask;
      r.regoffset = pdr.regoffset;
      r.fregmask = pdr.fregmask;
      r.fregoffset = pdr.fregoffset;
      r.frameoffset = pdr.frameoffset;
      r.framereg = pdr.framereg;
      r.pcreg = pdr.pcreg;
      r.irpss = static_cast<int32_t>(sindex);
      r.reserved = 0;
      r.exception_info = nullptr;
      // Copied into a string because ss is gone by the time the names are written. The size plus
      // NUL added to sindex must match what the writer copies, in the same order, or later irpss
      // offsets would point into the wrong name.
      names[i] = reinterpret_cast<const char *>(&ss[sym.iss]);
      sindex += names[i].size() + 1;
    }
  }
  return write_procedure_table(abfd, info, s, rpdr, names, no_name, sindex);
}

namespace {

// Lays out n + 2 records followed by the strings and attaches the result to s. With three
// procedures and 50 bytes of strings, 40 * 5 + 50 is 250, rounded up to 256.
kelv_boolean write_procedure_table(kelv *abfd, kelv_link_info *info, asection *s,
                                            const std::vector<RPDR> &rpdr,
                                            const std::vector<std::string> &names,
                                            const char *no_name, kelv_size_type sindex) {
  const kelv_size_type n = rpdr.size();
  kelv_size_type size = RPDR_SIZE * (n + 2) + sindex;
  size = (size + 15) & ~kelv_size_type{15};
  mips_elf_link_hash_table *htab = mips_elf_hash_table(info);
  // Cleared, so that the fields and the padding that nothing writes read
  // the same from link to link.
  auto *rtproc = static_cast<kelv_byte *>(kelv_zalloc(abfd, size));
  // On failure the count is zeroed and the section is left as it was.
  if (rtproc == nullptr) {
    htab->procedure_count = 0;
    return false;
  }
  htab->procedure_count = n + 2;
  kelv_byte *str = rtproc + RPDR_SIZE * (n + 2);
  std::size_t len = std::strlen(no_name) + 1;
  std::memcpy(str, no_name, len);
  str += len;
  for (kelv_size_type i = 0; i < n; ++i) {
    // Record 0 is skipped and stays all zero, so its name offset of 0 selects the no-name string
    // at the start of the pool.
    ecoff_swap_rpdr_out(abfd, &rpdr[i], rtproc + RPDR_SIZE * (i + 1));
    std::memcpy(str, names[i].c_str(), names[i].size() + 1);
    str += names[i].size() + 1;
  }
  // The closing record is recognised by an address of all ones; its other fields stay zero.
  abfd->xvec->kelv_h_putx32(0xffffffffu, rtproc + RPDR_SIZE * (n + 1));
  s->_raw_size = size;
  s->contents = rtproc;
  // The contents are complete here, so the section keeps no list of input pieces to be placed into
  // it.
  s->link_order_head = nullptr;
  s->link_order_tail = nullptr;
  return true;
}

}  // namespace

// Walk callback: true continues, including for a symbol that is stripped, and false stops after
// setting einfo->failed.
kelv_boolean mips_elf_output_extsym(mips_elf_link_hash_entry *h, extsym_info *einfo) {
  if (h->root.root.type == kelv_link_hash_warning)
    h = reinterpret_cast<mips_elf_link_hash_entry *>(h->root.root.u.i.link);
  kelv_link_info *info = einfo->info;
  kelv *abfd = einfo->akelv;
  const uint16_t flags = h->root.elf_link_hash_flags;
  bool strip;
  // An indx of -2 forces the symbol out whatever the strip setting. A symbol known only from
  // dynamic objects is dropped; for the others strip_some keeps just the names found in keep_hash,
  // and a null keep_hash keeps none.
  if (h->root.indx == -2) strip = false;
  else if ((flags & (ELF_LINK_REFD_REGULAR | ELF_LINK_DEFD_REGULAR)) != 0 ||
           (flags & (ELF_LINK_REFD_DYNAMIC | ELF_LINK_DEFD_DYNAMIC)) == 0)
    strip = info->strip == strip_all ||
            (info->strip == strip_some &&
             (info->keep_hash == nullptr ||
              kelv_hash_lookup(info->keep_hash, h->root.root.root.string, false, false) == nullptr));
  else strip = true;
  if (strip) return true;

  const kelv_link_hash_type type = h->root.root.type;
  const char *name = h->root.root.root.string;
  // An ifd of -2 means the entry has no usable ECOFF record, so one is built from the link's view
  // of the symbol. Other entries keep their record and have only class and value adjusted below.
  if (h->esym.ifd == -2) {
    h->esym.jmptbl = 0;
    h->esym.cobol_main = 0;
    h->esym.weakext = 0;
    h->esym.reserved = 0;
    h->esym.ifd = -1;
    h->esym.asym.value = 0;
    h->esym.asym.st = stGlobal;
    if (type == kelv_link_hash_undefined || type == kelv_link_hash_undefweak) {
      h->esym.asym.sc = scUndefined;
      if (std::strcmp(name, "_procedure_table") == 0 ||
          std::strcmp(name, "_procedure_string_table") == 0) {
        h->esym.asym.sc = scData;
        h->esym.asym.st = stLabel;
        h->esym.asym.value = 0;
      } else if (std::strcmp(name, "_procedure_table_size") == 0) {
        h->esym.asym.sc = scAbs;
        h->esym.asym.st = stLabel;
        h->esym.asym.value = mips_elf_hash_table(info)->procedure_count;
      } else if (std::strcmp(name, "_gp_disp") == 0 && !mips_elf_new_abi_p(abfd)) {
        h->esym.asym.sc = scAbs;
        h->esym.asym.st = stLabel;
        h->esym.asym.value = _kelv_get_gp_value(abfd);
      }
    } else if (type == kelv_link_hash_defined || type == kelv_link_hash_defweak) {
      asection *out = h->root.root.u.def.section->output_section;
      static constexpr struct {
        const char *name;
        unsigned sc;
      } classes[] = {{".text", scText},   {".data", scData},  {".sdata", scSData},
                     {".rodata", scRData}, {".rdata", scRData}, {".bss", scBss},
                     {".sbss", scSBss},   {".init", scInit},  {".fini", scFini}};
      if (out == nullptr) {
        h->esym.asym.sc = scUndefined;
      } else {
        // Absolute is the starting class, and it remains for an output section whose name is not
        // in the list.
        h->esym.asym.sc = scAbs;
        for (const auto &c : classes)
          if (std::strcmp(out->name, c.name) == 0) {
            h->esym.asym.sc = c.sc;
            break;
          }
      }
    } else {
      h->esym.asym.sc = scAbs;
    }
    h->esym.asym.reserved = 0;
    h->esym.asym.index = kIndexNil;
  }

  if (type == kelv_link_hash_common) {
    h->esym.asym.value = h->root.root.u.c.size;
  } else if (type == kelv_link_hash_defined || type == kelv_link_hash_defweak) {
    // A symbol recorded as common but since defined has been given space, so its class moves to
    // the matching bss kind.
    if (h->esym.asym.sc == scCommon) h->esym.asym.sc = scBss;
    else if (h->esym.asym.sc == scSCommon) h->esym.asym.sc = scSBss;
    asection *sec = h->root.root.u.def.section;
    asection *out = sec->output_section;
    // The final address: value 0x10 in a section placed 0x200 into an output section at 0x400000
    // gives 0x400210. Without an output section the value is 0.
    h->esym.asym.value =
        out != nullptr ? h->root.root.u.def.value + sec->output_offset + out->vma : 0;
  } else if ((flags & ELF_LINK_WANTS_PLT) != 0) {
    mips_elf_link_hash_entry *hd = h;
    // One no_fn_stub anywhere along the indirect chain is enough to deny the stub address, so the
    // flag is gathered while the links are followed.
    bool no_fn_stub = h->no_fn_stub;
    while (hd->root.root.type == kelv_link_hash_indirect) {
      hd = reinterpret_cast<mips_elf_link_hash_entry *>(hd->root.root.u.i.link);
      no_fn_stub = no_fn_stub || hd->no_fn_stub;
    }
    if (!no_fn_stub) {
      // An undefined function with a lazy-binding stub: its address is the
      // stub's.
      h->esym.asym.st = stProc;
      kelv *dynobj = elf_hash_table(info)->dynobj;
      asection *stubs = dynobj != nullptr ? kelv_get_section_by_name(dynobj, ".MIPS.stubs") : nullptr;
      if (stubs != nullptr && stubs->output_section != nullptr)
        h->esym.asym.value = hd->root.plt.offset + stubs->output_offset + stubs->output_section->vma;
      else h->esym.asym.value = 0;
    }
  }

  if (!kelv_ecoff_debug_one_external(abfd, einfo->debug, einfo->swap, name, &h->esym)) {
    einfo->failed = true;
    return false;
  }
  return true;
}
