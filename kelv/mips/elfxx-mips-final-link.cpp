// The MIPS ELF final link: the gp value, the merged register information,
// the ".mdebug" of all inputs, the ".gptab." tables and the IRIX procedure
// table are prepared around the generic ELF final link, which relocates
// the input sections through the MIPS relocation hook.
#include "mips/elfxx-mips-link.h"
#include "mips/elfxx-mips-mdebug.h"
#include "mips/elfxx-mips-rtproc.h"
#include "ecoff/ecoff-internal.h"
#include "ecoff/ecoff-debug-merge.h"
#include "core/libkelv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t SHF_MIPS_GPREL = 0x10000000;
constexpr unsigned stLocal = 4;

// Chooses the routines that translate ECOFF debug records. A backend that supplies its own table
// takes precedence, otherwise an EM_MIPS backend gets the 32-bit or 64-bit table by ELF class.
// Null means the debug format is unknown, and callers then leave the ".mdebug" alone instead of
// failing.
const ecoff_debug_swap *debug_swap(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  if (bed == nullptr) return nullptr;
  if (bed->elf_backend_ecoff_debug_swap != nullptr) return bed->elf_backend_ecoff_debug_swap;
  if (bed->elf_machine_code != EM_MIPS) return nullptr;
  return mips_elf_class(abfd) == ELFCLASS64 ? &mips_elf64_ecoff_debug_swap : &mips_elf32_ecoff_debug_swap;
}

// The compatibility hook is optional, and a backend without it counts as not IRIX compatible.
bool irix_compatible(kelv *abfd) {
  const elf_backend_data *bed = get_elf_backend_data(abfd);
  return bed->elf_backend_mips_irix_compat != nullptr &&
         bed->elf_backend_mips_irix_compat(abfd) != ict_none;
}

// With no link orders left, the generic final link finds no input to copy into o. The merged
// contents are written separately once that link is done.
void drop_link_orders(asection *o) {
  o->link_order_head = nullptr;
  o->link_order_tail = nullptr;
}

// An input-section order, a data order (skipped) or an internal error.
asection *input_of(const kelv_link_order *p, const char *fn) {
  // Callers must skip a null result. Only indirect orders carry an input section in the union, so
  // u.indirect must not be read for another type.
  if (p->type == kelv_data_link_order) return nullptr;
  if (p->type != kelv_indirect_link_order) _kelv_abort("elfxx-mips.c", __LINE__, fn);
  return p->u.indirect.section;
}

// Combines the register masks of all inputs by OR: inputs using 0x00000010 and 0x80000000 give
// 0x80000010. The result stays in *reginfo, because the output section can only be written after
// the generic final link.
bool merge_reginfo(asection *o, Elf32_RegInfo *reginfo) {
  std::memset(reginfo, 0, sizeof *reginfo);
  for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
    asection *input_section = input_of(p, "_kelv_mips_elf_final_link");
    if (input_section == nullptr) continue;
    kelv *input_kelv = input_section->owner;
    // A section recorded with size zero is given the size of one record, so that the fixed-size
    // read below lies within its bounds.
    if (input_section->_raw_size == 0) input_section->_raw_size = sizeof_Elf32_External_RegInfo;
    // The record read when the input was recognised, or else from the file.
    unsigned char ext[sizeof_Elf32_External_RegInfo];
    // The ELF private data exists only for ELF inputs, so the flavour is tested before elf_tdata
    // is used. Other inputs have their record read from the file.
    elf_obj_tdata *t = input_kelv->xvec->flavour == kelv_target_elf_flavour ? elf_tdata(input_kelv) : nullptr;
    if (t != nullptr && t->reginfo_section == input_section)
      std::memcpy(ext, t->reginfo, sizeof ext);
    else if (!kelv_get_section_contents(input_kelv, input_section, ext, 0, sizeof ext))
      return false;
    Elf32_RegInfo sub;
    kelv_mips_elf32_swap_reginfo_in(input_kelv, ext, &sub);
    reginfo->ri_gprmask |= sub.ri_gprmask;
    for (int i = 0; i < 4; ++i) reginfo->ri_cprmask[i] |= sub.ri_cprmask[i];
    // Clearing the flag makes the generic final link ignore this input section, whose data is
    // already merged.
    input_section->flags &= ~KELV_SEC_HAS_CONTENTS;
  }
  // One merged record, however many inputs the section was laid out for.
  o->_raw_size = sizeof_Elf32_External_RegInfo;
  drop_link_orders(o);
  return true;
}

void free_debug_tables(ecoff_debug_info *d) {
  for (void *p : {static_cast<void *>(d->line), d->external_dnr, d->external_pdr, d->external_sym,
                  d->external_opt, d->external_aux, static_cast<void *>(d->ss),
                  static_cast<void *>(d->ssext), d->external_fdr, d->external_rfd,
                  d->external_ext})
    std::free(p);
}

// Builds the output's debug information in *debug and sets the size of o, without writing
// anything. The order matters: section symbols first, then each input's tables, then the procedure
// table that is derived from them, and last the global symbols, whose records were collected from
// the inputs. The caller frees the handle, on failure too, which is why *handlep is set as soon as
// the handle exists.
bool merge_mdebug(kelv *abfd, kelv_link_info *info, asection *o, ecoff_debug_info *debug,
                  const ecoff_debug_swap *swap, accumulate **handlep) {
  std::memset(debug, 0, sizeof *debug);
  debug->symbolic_header.magic = static_cast<int16_t>(swap->sym_magic);
  accumulate *handle = kelv_ecoff_debug_init(abfd, debug, swap, info);
  if (handle == nullptr) return false;
  *handlep = handle;

  // One external symbol per standard section.
  static constexpr struct {
    const char *name;
    unsigned sc;
  } sections[] = {{".text", scText},   {".init", scInit},   {".fini", scFini},
                  {".data", scData},   {".rodata", scRData}, {".sdata", scSData},
                  {".sbss", scSBss},   {".bss", scBss}};
  // End address of the last section found, used as the value for a section the output lacks. With
  // ".text" at 0x400000 of size 0x1000 and no ".init", the ".init" symbol gets 0x401000. Before
  // any section is found the value is 0.
  kelv_vma last = 0;
  for (const auto &row : sections) {
    EXTR esym;
    std::memset(&esym, 0, sizeof esym);
    // These symbols belong to no source file, hence the -1. The name is passed separately to
    // kelv_ecoff_debug_one_external, so no string offset is known here.
    esym.ifd = -1;
    esym.asym.iss = -1;
    esym.asym.st = stLocal;
    esym.asym.sc = row.sc;
    esym.asym.index = 0xfffff;
    asection *s = kelv_get_section_by_name(abfd, row.name);
    if (s != nullptr) {
      esym.asym.value = s->vma;
      last = s->vma + s->_raw_size;
    } else {
      esym.asym.value = last;
    }
    if (!kelv_ecoff_debug_one_external(abfd, debug, swap, row.name, &esym)) return false;
  }

  for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
    asection *input_section = input_of(p, "_kelv_mips_elf_final_link");
    if (input_section == nullptr) continue;
    kelv *input_kelv = input_section->owner;
    // The input's own swap table is used, since its record layout may differ from the output's. An
    // input without one cannot be decoded and is passed over.
    const ecoff_debug_swap *input_swap =
        input_kelv->xvec->flavour == kelv_target_elf_flavour ? debug_swap(input_kelv) : nullptr;
    if (input_swap == nullptr) continue;
    KELV_ASSERT(p->size == input_section->_raw_size, "elfxx-mips.c", __LINE__);
    ecoff_debug_info input_debug;
    if (!_kelv_mips_elf_read_ecoff_info(input_kelv, input_section, &input_debug)) return false;
    // This must come before the loop over external symbols, because accumulating the input is what
    // fills ifdmap, the map from its file indexes to those of the output.
    if (!kelv_ecoff_debug_accumulate(handle, abfd, debug, swap, input_kelv, &input_debug,
                                     input_swap, info)) {
      free_debug_tables(&input_debug);
      return false;
    }
    // The inputs' external records of the link's global symbols.
    const HDRR &ih = input_debug.symbolic_header;
    const char *eraw = static_cast<const char *>(input_debug.external_ext);
    for (int32_t i = 0; i < ih.iextMax; ++i) {
      EXTR ext;
      input_swap->swap_ext_in(input_kelv, eraw + i * input_swap->external_ext_size, &ext);
      // Nil and undefined records describe no definition, so they must not take the place of a
      // useful record from a later input.
      if (ext.asym.sc == scNil || ext.asym.sc == scUndefined || ext.asym.sc == scSUndefined)
        continue;
      // The string offset comes from the input file, so it is checked before it is used to form a
      // pointer into ssext.
      if (ext.asym.iss < 0 || ext.asym.iss >= ih.issExtMax) continue;
      const char *name = input_debug.ssext + ext.asym.iss;
      auto *h = reinterpret_cast<mips_elf_link_hash_entry *>(
          elf_link_hash_lookup(elf_hash_table(info), name, false, false, true));
      // An ifd of -2 marks a hash entry that has no debug record yet. Storing one below replaces
      // the -2, so the first input with a usable record wins and later ones are ignored.
      if (h == nullptr || h->esym.ifd != -2) continue;
      if (ext.ifd != -1) {
        bool inside = ext.ifd >= 0 && ext.ifd < ih.ifdMax;
        KELV_ASSERT(inside, "elfxx-mips.c", __LINE__);
        // File indexes are local to an input and have to be renumbered for the output. An index
        // outside the input's file table becomes -1, meaning no file.
        ext.ifd = inside ? input_debug.ifdmap[ext.ifd] : -1;
      }
      h->esym = ext;
    }
    // The tables can go only now, since the names looked up above point into ssext.
    free_debug_tables(&input_debug);
    input_section->flags &= ~KELV_SEC_HAS_CONTENTS;
  }

  // The procedure table is made from the accumulated debug data, so all inputs must have been
  // read. An existing ".rtproc" is reused, and its contents are written at the end of the final
  // link.
  if (irix_compatible(abfd) && info->shared) {
    asection *rtproc = kelv_get_section_by_name(abfd, ".rtproc");
    if (rtproc == nullptr) {
      rtproc = kelv_make_section(abfd, ".rtproc");
      if (rtproc == nullptr || !kelv_set_section_flags(abfd, rtproc, 0x820210)) return false;
      rtproc->alignment_power = 4;
    }
    if (!mips_elf_create_procedure_table(handle, abfd, info, rtproc, debug)) return false;
  }

  // The traversal's callback reports errors through einfo.failed, which therefore has to be tested
  // afterwards. The entries can be cast because this link's hash table holds MIPS entries.
  extsym_info einfo{abfd, info, debug, swap, false};
  elf_link_hash_traverse(elf_hash_table(info),
                         +[](elf_link_hash_entry *h, extsym_info *e) {
                           return mips_elf_output_extsym(
                               reinterpret_cast<mips_elf_link_hash_entry *>(h), e);
                         },
                         &einfo);
  if (einfo.failed) return false;
  // The size is taken after the last symbol has been added, and before the generic final link
  // assigns file positions from it.
  o->_raw_size = kelv_ecoff_debug_size(abfd, debug, swap);
  drop_link_orders(o);
  return true;
}

// Merges the ".gptab." tables of the inputs of o (a relocatable link).
bool merge_gptab(kelv *abfd, asection *o, std::vector<Elf32_gptab> *tab) {
  // Slot 0 holds the header, with the output's own gp size. The loops over entries therefore start
  // at 1.
  Elf32_gptab header{};
  header.gt_header.gt_current_g_value = elf_tdata(abfd)->gp_size;
  header.gt_header.gt_unused = 0;
  tab->assign(1, header);
  for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next) {
    asection *input_section = input_of(p, "_kelv_mips_elf_final_link");
    if (input_section == nullptr) continue;
    if (input_section->reloc_done) _kelv_abort("elfxx-mips.c", __LINE__, "_kelv_mips_elf_final_link");
    kelv *input_kelv = input_section->owner;
    // The byte counts in a table are cumulative: each entry gives the total for its g value and
    // all smaller ones. last holds the previous count of this input, so that the difference is
    // what the current g value adds on its own.
    uint32_t last = 0;
    // Starts behind the input's header record and stops before an incomplete trailing entry.
    for (kelv_size_type gpentry = sizeof_Elf32_External_gptab;
         gpentry + sizeof_Elf32_External_gptab <= input_section->_raw_size;
         gpentry += sizeof_Elf32_External_gptab) {
      unsigned char ext[sizeof_Elf32_External_gptab];
      if (!kelv_get_section_contents(input_kelv, input_section, ext, gpentry, sizeof ext))
        return false;
      Elf32_gptab in;
      kelv_mips_elf32_swap_gptab_in(input_kelv, ext, &in);
      uint32_t val = in.gt_entry.gt_g_value;
      uint32_t add = in.gt_entry.gt_bytes - last;
      bool exact = false;
      // The added bytes count for each g value at or above val. Suppose the table holds 4:100 and
      // 8:250 and an input's first entry is 6:40. Entry 8 grows to 290, and the new entry 6 gets
      // 40 plus the 100 of entry 4, giving 4:100, 6:140, 8:290.
      for (std::size_t i = 1; i < tab->size(); ++i) {
        if ((*tab)[i].gt_entry.gt_g_value >= val) (*tab)[i].gt_entry.gt_bytes += add;
        if ((*tab)[i].gt_entry.gt_g_value == val) exact = true;
      }
      if (!exact) {
        Elf32_gptab e{};
        e.gt_entry.gt_g_value = val;
        e.gt_entry.gt_bytes = add;
        // Index of the largest g value below val. Zero can stand for none because slot 0 is the
        // header.
        std::size_t best = 0;
        for (std::size_t i = 1; i < tab->size(); ++i)
          if ((*tab)[i].gt_entry.gt_g_value < val &&
              (best == 0 || (*tab)[i].gt_entry.gt_g_value > (*tab)[best].gt_entry.gt_g_value))
            best = i;
        if (best != 0) e.gt_entry.gt_bytes += (*tab)[best].gt_entry.gt_bytes;
        tab->push_back(e);
      }
      last = in.gt_entry.gt_bytes;
    }
    input_section->flags &= ~KELV_SEC_HAS_CONTENTS;
  }
  // New entries were appended in order of arrival, so they are sorted by g value here. The header
  // stays in front, and a table with fewer than two entries needs no sorting.
  if (tab->size() > 2)
    std::stable_sort(tab->begin() + 1, tab->end(), [](const Elf32_gptab &a, const Elf32_gptab &b) {
      return static_cast<int32_t>(a.gt_entry.gt_g_value - b.gt_entry.gt_g_value) < 0;
    });
  return true;
}

// Removes o from the output's section list.
void unlink_section(kelv *abfd, asection *o) {
  // pp points at the link that leads to the current section, so the first section needs no special
  // case. section_tail holds the address of the last next field, and must move back to pp when the
  // last section is removed.
  for (asection **pp = &abfd->sections; *pp != nullptr; pp = &(*pp)->next)
    if (*pp == o) {
      *pp = o->next;
      if (abfd->section_tail == &o->next) abfd->section_tail = pp;
      --abfd->section_count;
      return;
    }
}

// Dynamic symbols in their final order: the local dynamic symbols (a
// shared output's section symbols) keep the indexes they were numbered
// with, the globals follow in GOT order.
bool sort_dynamic_symbols(kelv *abfd, kelv_link_info *info) {
  elf_link_hash_table *htab = elf_hash_table(info);
  kelv *dynobj = htab->dynobj;
  if (!htab->dynamic_sections_created) return true;
  // One past the highest index used by local dynamic symbols, which is where the globals may
  // begin. It starts at 1 because index 0 is the reserved null symbol. Section symbols up to 3 and
  // a local symbol at 5 give 6.
  unsigned long max_local = 1;
  if (info->shared)
    for (asection *o = abfd->sections; o != nullptr; o = o->next)
      if (elf_section_data(o) != nullptr && elf_section_data(o)->dynindx > 0)
        max_local = std::max(max_local, static_cast<unsigned long>(elf_section_data(o)->dynindx) + 1);
  for (auto *p = htab->dynlocal; p != nullptr; p = p->next)
    max_local = std::max(max_local, static_cast<unsigned long>(p->dynindx) + 1);
  if (!mips_elf_sort_hash_table(info, max_local)) return false;
  if (dynobj != nullptr && mips_elf_got_section(dynobj, true) != nullptr) {
    // In the MIPS ABI the global GOT entries match the dynamic symbols from global_gotsym to the
    // end of the table. With 20 dynamic symbols and global_gotsym at index 15, at least 5 global
    // entries are needed.
    mips_got_info *g = mips_elf_got_info(dynobj, nullptr);
    if (g != nullptr && g->global_gotsym != nullptr)
      KELV_ASSERT(htab->dynsymcount - g->global_gotsym->dynindx <= g->global_gotno,
                  "elfxx-mips.c", __LINE__);
  }
  return true;
}

// The output's gp when none is set: "_gp" where defined, else in a
// relocatable link 0x7ff0 past the lowest gp-relative section.
void find_gp(kelv *abfd, kelv_link_info *info) {
  // A gp value of 0 means not set, and any other value is kept.
  if (_kelv_get_gp_value(abfd) != 0) return;
  kelv_link_hash_entry *h = kelv_link_hash_lookup(info->hash, "_gp", false, false, true);
  if (h != nullptr && h->type == kelv_link_hash_defined) {
    asection *s = h->u.def.section;
    // A symbol's value is relative to its input section. A value of 0x10 in a section placed 0x200
    // into an output section at 0x10000000 gives a gp of 0x10000210.
    kelv_vma base = s->output_section != nullptr ? s->output_section->vma + s->output_offset : 0;
    _kelv_set_gp_value(abfd, h->u.def.value + base);
  } else if (info->relocatable) {
    // MINUS_ONE serves as the mark for no section found. With gp-relative sections at 0x1000 and
    // 0x3000 the gp becomes 0x8ff0. The lowest section start then lies within reach of a signed
    // 16-bit offset, which goes down to -0x8000.
    kelv_vma lo = MINUS_ONE;
    for (asection *o = abfd->sections; o != nullptr; o = o->next)
      if (elf_section_data(o) != nullptr &&
          (elf_section_data(o)->this_hdr.sh_flags & SHF_MIPS_GPREL) != 0 && o->vma < lo)
        lo = o->vma;
    // Without a gp-relative section there is no gp to find.
    if (lo != MINUS_ONE) _kelv_set_gp_value(abfd, lo + 0x7ff0);
  }
}

}  // namespace

// Sections computed here are handled in two halves. Before the generic final link their inputs are
// merged, their sizes fixed and their link orders dropped; afterwards, when the output has file
// positions, their contents are written. Every failure after the merge state is set up has to
// leave through fail().
kelv_boolean _kelv_mips_elf_final_link(kelv *abfd, kelv_link_info *info) {
  if (!is_elf_hash_table(info)) {
    kelv_set_error(kelv_error_wrong_format);
    return false;
  }

  // 1. Dynamic symbols in their final order. 2. gp.
  if (!sort_dynamic_symbols(abfd, info)) return false;
  // The gp has to be known before the generic final link, because gp-relative relocations are
  // computed from it.
  find_gp(abfd, info);

  // 3. The sections computed here.
  asection *reginfo_sec = nullptr, *mdebug_sec = nullptr, *abiflags_sec = nullptr;
  kelv_byte abiflags[mips_abiflags_size];
  asection *gptab_data_sec = nullptr, *gptab_bss_sec = nullptr;
  Elf32_RegInfo reginfo{};
  ecoff_debug_info debug{};
  const ecoff_debug_swap *swap = debug_swap(abfd);
  accumulate *mdebug_handle = nullptr;
  std::vector<Elf32_gptab> gptab_data, gptab_bss;
  kelv_link_info *linfo = info;
  // Works at any stage: debug starts zeroed, so freeing its buffers before they exist does
  // nothing, and the handle is freed only while it is set.
  auto fail = [&]() {
    if (mdebug_handle != nullptr) kelv_ecoff_debug_free(mdebug_handle, abfd, &debug, swap, linfo);
    std::free(debug.ssext);
    std::free(debug.external_ext);
    return false;
  };

  // If no merge is done, abiflags_sec stays null and the write after the generic final link is
  // skipped.
  if (info->relocatable && kelv_get_section_by_name(abfd, ".MIPS.abiflags") == nullptr &&
      !_kelv_mips_elf_merge_abiflags(abfd, info, &abiflags_sec, abiflags))
    return fail();
  // next is read before the body runs, because o may be taken off the list there.
  for (asection *o = abfd->sections, *next; o != nullptr; o = next) {
    next = o->next;
    if (std::strcmp(o->name, ".reginfo") == 0) {
      if (!merge_reginfo(o, &reginfo)) return fail();
      reginfo_sec = o;
    } else if (std::strcmp(o->name, ".mdebug") == 0 && swap != nullptr) {
      if (!merge_mdebug(abfd, info, o, &debug, swap, &mdebug_handle)) return fail();
      mdebug_sec = o;
    } else if (std::strncmp(o->name, ".gptab.", 7) == 0) {
      // The tables are kept only in relocatable output. In any other link the inputs are marked as
      // handled and the section disappears from the output.
      if (!info->relocatable) {
        for (kelv_link_order *p = o->link_order_head; p != nullptr; p = p->next)
          if (asection *in = input_of(p, "_kelv_mips_elf_final_link"))
            in->flags &= ~KELV_SEC_HAS_CONTENTS;
        drop_link_orders(o);
        unlink_section(abfd, o);
        continue;
      }
      std::vector<Elf32_gptab> *tab;
      const char *small;
      if (std::strcmp(o->name, ".gptab.sdata") == 0) {
        gptab_data_sec = o;
        tab = &gptab_data;
        small = ".sdata";
      } else if (std::strcmp(o->name, ".gptab.sbss") == 0) {
        gptab_bss_sec = o;
        tab = &gptab_bss;
        small = ".sbss";
      } else {
        _kelv_error_handler(kelv_msg("%s: illegal section name `%s'"), abfd->filename,
                            o->name);
        kelv_set_error(kelv_error_nonrepresentable_section);
        return fail();
      }
      // Without the small data section the table describes the ordinary one, so the output section
      // is renamed to match. The choice of tab was made from the old name and stays valid.
      if (kelv_get_section_by_name(abfd, small) == nullptr) {
        const char *plain = tab == &gptab_data ? ".data" : ".bss";
        o->name = tab == &gptab_data ? ".gptab.data" : ".gptab.bss";
        KELV_ASSERT(kelv_get_section_by_name(abfd, plain) != nullptr, "elfxx-mips.c", __LINE__);
      }
      if (!merge_gptab(abfd, o, tab)) return fail();
      // The buffer belongs to abfd, so neither fail() nor the normal exit frees it. It has to last
      // until the contents are written after the generic final link.
      auto *ext = static_cast<unsigned char *>(
          kelv_alloc(abfd, tab->size() * sizeof_Elf32_External_gptab));
      if (ext == nullptr) return fail();
      // Slot 0 can go through the same routine as the entries, because header and entry are both
      // two 32-bit words. A header with three entries fills four records.
      for (std::size_t i = 0; i < tab->size(); ++i)
        kelv_mips_elf32_swap_gptab_out(abfd, &(*tab)[i], ext + i * sizeof_Elf32_External_gptab);
      o->_raw_size = tab->size() * sizeof_Elf32_External_gptab;
      o->contents = ext;
      drop_link_orders(o);
    }
  }

  // 4. The generic final link relocates and writes everything else.
  bool ok = mips_elf_class(abfd) == ELFCLASS64 ? kelv_elf64_kelv_final_link(abfd, info)
                                      : kelv_elf32_kelv_final_link(abfd, info);
  if (!ok) return fail();

  // 5. The sections computed here.
  if (reginfo_sec != nullptr) {
    unsigned char ext[sizeof_Elf32_External_RegInfo];
    kelv_mips_elf32_swap_reginfo_out(abfd, &reginfo, ext);
    if (!kelv_set_section_contents(abfd, reginfo_sec, ext, 0, sizeof ext)) return fail();
  }
  if (abiflags_sec != nullptr &&
      !kelv_set_section_contents(abfd, abiflags_sec, abiflags, 0, sizeof abiflags))
    return fail();
  if (mdebug_sec != nullptr) {
    KELV_ASSERT(abfd->output_has_begun, "elfxx-mips.c", __LINE__);
    // The debug data is written directly at the section's file position, which is known only once
    // output has begun.
    if (!kelv_ecoff_write_accumulated_debug(mdebug_handle, abfd, &debug, swap, info,
                                            mdebug_sec->filepos))
      return fail();
    kelv_ecoff_debug_free(mdebug_handle, abfd, &debug, swap, info);
    // Cleared so that a failure in one of the later writes does not make fail() free the handle a
    // second time.
    mdebug_handle = nullptr;
  }
  for (asection *s : {gptab_data_sec, gptab_bss_sec})
    if (s != nullptr && !kelv_set_section_contents(abfd, s, s->contents, 0, s->_raw_size))
      return fail();
  if (irix_compatible(abfd)) {
    // Found by name because merge_mdebug may have created it. It is written only when contents
    // were attached to it.
    asection *rtproc = kelv_get_section_by_name(abfd, ".rtproc");
    if (rtproc != nullptr && rtproc->contents != nullptr &&
        !kelv_set_section_contents(abfd, rtproc, rtproc->contents, 0, rtproc->_raw_size))
      return fail();
  }
  // These two buffers are not released with the handle, and are needed until the debug data has
  // been written.
  std::free(debug.ssext);
  std::free(debug.external_ext);
  return true;
}
