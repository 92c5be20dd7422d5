// kelv-link's layout of a final link: which output section each input
// section goes to, the output sections in address order by kind, as a
// system linker lays them out, and their offsets and addresses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kelv-syms.h"
#include "link-options.h"

// The parts of a final link's address space, in address order: the
// read-only part (a dynamic output's headers and dynamic sections, code,
// read-only data), then (in a dynamic output from a new page) the writable
// part (thread-local data, data, the GOT and small data that gp reaches,
// zero-filled data), and last what is not loaded.
enum class SectionKind { headers, code, rodata, tls, data, small_data, bss, unallocated };

struct OutputSection {
  std::string name;
  asection *sec = nullptr;  // null once the section has left the output
  std::vector<asection *> inputs;
  SectionKind kind = SectionKind::unallocated;
  size_t slot = 0;  // the place among the fixed sections of its kind
};

class LinkLayout {
 public:
  // Places every input section of every linked file (in link order) in its
  // output section and makes the output sections in address order. False
  // with the error set when the library refuses a step.
  bool map_sections(kelv *out, kelv_link_info *info, const LinkOptions &o);

  // Drops what the dynamic sizing stripped: excluded inputs leave their
  // output sections, and an output section left with none leaves the output.
  void drop_excluded(kelv *out);

  // Assigns offsets in the output sections, their link orders and
  // addresses; run again after relaxation grew a section. False with the
  // error set when the library refuses a step.
  bool place_sections(kelv *out, const LinkOptions &o);

  // The output sections in address order.
  const std::vector<OutputSection> &sections() const { return outs_; }

  // The output section NAME, while it is in the output; else null.
  const OutputSection *find(const char *name) const;

 private:
  OutputSection &get(const std::string &name);
  void sort();

  std::vector<OutputSection> outs_;
  std::map<std::string, size_t> index_;
  bool dynamic_ = false;  // the output has dynamic sections
};
