// kelv-link's inputs.
#include "link-inputs.h"

#include <cstring>
#include <string_view>

#include "core/libkelv.h"
#include "elf/elf-kelv.h"

namespace {

// The members of an ELF section group in the order of its ring, at most
// as many as its file has sections, whatever the ring holds.
std::vector<asection *> group_members(asection *group) {
  std::vector<asection *> members;
  asection *first = elf_next_in_group(group);
  for (asection *m = first; m != nullptr && members.size() < group->owner->section_count;) {
    members.push_back(m);
    m = elf_next_in_group(m);
    if (m == first) break;
  }
  return members;
}

}  // namespace

const char *LinkInputs::open(const std::vector<const char *> &names) {
  for (const char *name : names) {
    kelv *in = kelv_openr(name, nullptr);
    if (in == nullptr) return name;
    files_.push_back(in);
    if (kelv_check_format(in, kelv_object)) {
      if (first_ == nullptr) {
        first_ = in;
      } else if (in->xvec->flavour != first_->xvec->flavour ||
                 in->xvec->byteorder != first_->xvec->byteorder) {
        kelv_set_error(kelv_error_wrong_format);
        return name;
      }
    } else if (!kelv_check_format(in, kelv_archive)) {
      return name;
    }
  }
  return nullptr;
}

// One copy of each COMDAT group and .gnu.linkonce section, as a system
// linker keeps: a later copy goes nowhere (a group through its vector's
// discard-group operation) before its file's symbols are added, so
// references to its symbols reach the kept copy, and each discarded
// section names its kept twin for the relocations of debugging sections.
// (The MIPS .reginfo is link-once too; its copies are merged instead.)
void LinkInputs::discard_duplicate_copies(kelv *abfd) {
  if (abfd->xvec->flavour != kelv_target_elf_flavour) return;
  for (asection *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KELV_SEC_LINK_ONCE) == 0) continue;
    const bool group = (s->flags & KELV_SEC_GROUP) != 0;
    if (!group && !std::string_view(s->name).starts_with(".gnu.linkonce")) continue;
    auto [kept, first] = (group ? kept_groups_ : kept_linkonce_).emplace(s->name, s);
    if (first) continue;
    s->output_section = &kelv_abs_section;
    s->kept_section = kept->second;
    if (!group) continue;
    const std::vector<asection *> twins = group_members(kept->second);
    for (asection *m : group_members(s))
      for (asection *t : twins)
        if (std::strcmp(m->name, t->name) == 0) m->kept_section = t;
    abfd->xvec->_kelv_discard_group(abfd, s);
  }
}

void LinkInputs::add_to_link(kelv_link_info &info, kelv *abfd) {
  if ((abfd->flags & KELV_DYNAMIC) == 0) discard_duplicate_copies(abfd);
  if (tail_ == nullptr)
    info.input_kelvs = abfd;
  else
    tail_->link_next = abfd;
  abfd->link_next = nullptr;
  tail_ = abfd;
}

// An archive's cache holds every member the link opened in it, also those
// that a walk of its member headers would no longer reach.
void LinkInputs::close() {
  for (kelv *in : files_) {
    if (in->format != kelv_archive) {
      kelv_close(in);
      continue;
    }
    std::vector<kelv *> members;
    for (const ar_cache *c = kelv_ardata(in)->cache; c != nullptr; c = c->next)
      members.push_back(c->arelt);
    kelv_close(in);
    for (kelv *m : members) kelv_close(m);
  }
  files_.clear();
  first_ = tail_ = nullptr;
  kept_groups_.clear();
  kept_linkonce_.clear();
}
