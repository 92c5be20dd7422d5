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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "elflink/elf-link-front.h"
#include "kelv-link.h"
#include "link-session.h"
#include "link-symbols.h"
#include "output-file.h"

namespace {

// The link's parameters: the kind of output and what the back ends do.
void set_link_parameters(kelv_link_info &info, const LinkOptions &o) {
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
  info.callbacks = &link_callbacks;
  // The dynamic section runs these at load and at exit (DT_INIT, DT_FINI).
  info.init_function = o.init;
  info.fini_function = o.fini;
}

// Reads --version-script FILE into the session; false after the message.
bool read_version_script(LinkSession &s) {
  const char *path = s.options.version_script;
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    s.error("%s: %s", path, std::strerror(errno));
    return false;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  const bool read_failed = std::ferror(f) != 0;
  std::fclose(f);
  std::string why;
  if (read_failed) {
    s.error("%s: read error", path);
    return false;
  }
  if (!s.versions.parse(text, &why)) {
    s.error("%s: %s", path, why.c_str());
    return false;
  }
  return true;
}

// Relaxation may change the size of code (ECOFF branches lengthen, MIPS ELF
// jumps become branches): the addresses are assigned again while any
// section changed. 0, or the exit status of a failure.
int relax(LinkSession &s) {
  for (bool again = true; again;) {
    again = false;
    for (kelv *in = s.info.input_kelvs; in != nullptr; in = in->link_next) {
      if ((in->flags & KELV_DYNAMIC) != 0) continue;
      for (asection *sec = in->sections; sec != nullptr; sec = sec->next) {
        if (sec->output_section == nullptr || kelv_is_abs_section(sec->output_section)) continue;
        bool changed = false;
        if (!in->xvec->_kelv_relax_section(in, sec, &s.info, &changed))
          return fail(kelv_archive_filename(in));
        again = again || changed;
      }
    }
    if (again && !s.layout.place_sections(s.out, s.options)) return fail(s.options.output);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The phases of a link: each returns 0, or the exit status of its failure
// after the message.
// ---------------------------------------------------------------------------

// Opens the inputs and recognises them, in order.
int open_inputs(LinkSession &s) {
  if (const char *bad = s.inputs.open(s.options.inputs)) return fail(bad);
  return 0;
}

// Opens the output in the vector of -O, else of the first object, with
// that object's architecture; a failed link removes it again.
int open_output(LinkSession &s) {
  const LinkOptions &o = s.options;
  kelv *first = s.inputs.first_object();
  const char *target = o.target != nullptr ? o.target
                       : first != nullptr    ? first->xvec->name
                                             : nullptr;
  remove_output(o.output);
  s.out = kelv_openw(o.output, target);
  if (s.out == nullptr || !kelv_set_format(s.out, kelv_object)) return fail(o.output);
  if (first != nullptr &&
      !s.out->xvec->_kelv_set_arch_mach(s.out, kelv_get_arch(first), kelv_get_mach(first)))
    return fail(o.output);
  if (!o.relocatable) s.out->flags |= KELV_EXEC_P;
  return 0;
}

// Makes the link hash table and adds the command line's symbols and every
// input's, then merges each linked file's private header data (the MIPS
// e_flags) into the output's, as a linker's front end does before
// combining contents.
int add_inputs(LinkSession &s) {
  const LinkOptions &o = s.options;
  set_link_parameters(s.info, o);
  s.info.hash = kelv_link_hash_table_create(s.out);
  if (s.info.hash == nullptr) return fail(o.output);
  if (const char *bad = enter_command_line_symbols(&s.info, o)) return fail(bad);

  for (kelv *in : s.inputs.files()) {
    if (in->format == kelv_object) s.inputs.add_to_link(s.info, in);
    if (!kelv_link_add_symbols(in, &s.info)) return fail(kelv_archive_filename(in));
    if (s.failed) return 1;
  }
  // The dynamic sections of a shared output are made in a regular object;
  // shared objects alone give it none to fill.
  if (o.shared) {
    bool regular = false;
    for (kelv *in = s.info.input_kelvs; in != nullptr; in = in->link_next)
      regular = regular || (in->flags & KELV_DYNAMIC) == 0;
    if (!regular) {
      s.error("a shared output needs a relocatable object among its inputs");
      return 1;
    }
  }

  for (kelv *in = s.info.input_kelvs; in != nullptr; in = in->link_next)
    if (!s.out->xvec->_kelv_merge_private_kelv_data(in, s.out)) {
      // A mismatch is between this input and the first, whose flags the
      // output took: both are named.
      std::fprintf(stderr, "kelv-link: %s: %s (merging its header flags with those of %s)\n",
                   kelv_archive_filename(in), kelv_errmsg(kelv_get_error()),
                   kelv_archive_filename(s.info.input_kelvs));
      return 1;
    }
  return 0;
}

// Allocates the commons, collects unused sections, merges mergeable ones
// and gives a final link that asks for it a frame header table in the
// first object.
int prepare_sections(LinkSession &s) {
  const LinkOptions &o = s.options;
  if (!o.relocatable) {
    if (const char *bad = allocate_commons(&s.info)) return fail(bad);
  }
  if (o.gc_sections) {
    keep_gc_roots(&s.info, o);
    if (!s.out->xvec->_kelv_gc_sections(s.out, &s.info)) return fail(o.output);
  }
  // Merging is an optimisation: a vector that cannot merge for this hash
  // table (the ELF one with the generic table) leaves the sections whole.
  s.out->xvec->_kelv_merge_sections(s.out, &s.info);
  kelv *first = s.inputs.first_object();
  if (o.eh_frame_hdr && !o.relocatable && first != nullptr &&
      !kelv_elf_make_eh_frame_hdr(first, &s.info))
    return fail(o.output);
  return 0;
}

// Makes the output sections, then sizes the dynamic sections (of an ELF
// link) and drops what the sizing stripped, and assigns the addresses. The
// output sections exist before the dynamic sections are sized (a shared
// output numbers their dynamic symbols then); the addresses come after,
// once the dynamic sections have their sizes.
int lay_out(LinkSession &s) {
  const LinkOptions &o = s.options;
  if (!s.layout.map_sections(s.out, &s.info, o)) return fail(o.output);
  if (o.version_script != nullptr && !read_version_script(s)) return 1;
  if (!kelv_elf_size_dynamic_link(s.out, &s.info, o.soname, o.interpreter, s.versions.trees()))
    return fail(o.output);
  s.layout.drop_excluded(s.out);
  // An executable or shared object in ELF is laid out to be loaded by
  // pages, as a loader maps it.
  if (!o.relocatable && (s.out->xvec->flavour == kelv_target_elf_flavour ||
                         kelv_elf_dynamic_sections_created(&s.info)))
    s.out->flags |= KELV_D_PAGED;
  if (!s.layout.place_sections(s.out, o)) return fail(o.output);
  return 0;
}

// Relaxes a final link and gives its symbols their values, writes the
// output and closes it, the link hash table and the inputs.
int write_output(LinkSession &s) {
  const LinkOptions &o = s.options;
  if (!o.relocatable) {
    if (int status = relax(s); status != 0) return status;
    if (!finish_symbols(s)) return 1;
  }

  if (!merge_register_information(s)) {
    if (!s.failed) fail(o.output);
    return 1;
  }
  s.library_reported = false;
  if (!kelv_final_link(s.out, &s.info) || s.failed) {
    if (!s.failed && !s.library_reported) fail(o.output);
    return 1;
  }
  // The table goes after the output, whose symbols use its names.
  kelv *out = s.out;
  const kelv_target *out_vec = out->xvec;
  s.out = nullptr;
  bool closed = kelv_close(out);
  if (!closed) {
    // A failed write leaves the descriptor open: its format's data and the
    // descriptor go here, keeping the error that stopped the write.
    kelv_error_type error = kelv_get_error();
    out_vec->_close_and_cleanup(out);
    kelv_close_all_done(out);
    kelv_set_error(error);
  }
  out_vec->_kelv_link_hash_table_free(s.info.hash);
  s.info.hash = nullptr;
  s.inputs.close();
  if (!closed) {
    remove_output(o.output);
    return fail(o.output);
  }
  return 0;
}

// The command line, then the link phase by phase; 0, or the exit status of
// the first step that failed.
int link_program(LinkSession &s, int argc, char **argv) {
  if (int status = parse_link_options(argc, argv, s.options); status != 0)
    return status < 0 ? 0 : status;  // -1: --help
  constexpr int (*phases[])(LinkSession &) = {
      open_inputs,       // the inputs, objects of one kind and archives
      open_output,       // the output, in -O's vector or the first object's
      add_inputs,        // the link hash table, every input's symbols, header flags
      prepare_sections,  // commons, unused sections, merged sections, frame headers
      lay_out,           // output sections, dynamic sections, addresses
      write_output,      // relaxation, the link's own symbols, the final link
  };
  for (auto phase : phases)
    if (int status = phase(s); status != 0) return status;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  LinkSession session;
  int status = link_program(session, argc, argv);
  // A failed link releases what it made (the unwritten output's tables, the
  // link hash table with its dynamic names, the inputs) and leaves no
  // output behind.
  if (status != 0 && session.out != nullptr) {
    session.release();
    remove_output(session.options.output);
  }
  return status;
}
