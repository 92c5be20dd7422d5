// kelv-link's inputs: the files named on the command line, opened and
// recognised in order, and the list of linked files (the objects, shared
// objects and the archive members the link takes) that the link info holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kelv-syms.h"

class LinkInputs {
 public:
  // Opens and recognises the files, in order: objects of one flavour and
  // byte order, and archives. Null, or the name of the file at fault with
  // the error set.
  const char *open(const std::vector<const char *> &names);

  // The first object, which lends the output its vector and architecture;
  // null when every input is an archive.
  kelv *first_object() const { return first_; }
  const std::vector<kelv *> &files() const { return files_; }

  // Appends a linked file to `info`'s list. An object keeps one copy of
  // each COMDAT group and .gnu.linkonce section the link meets.
  void add_to_link(kelv_link_info &info, kelv *abfd);

  // Closes every file, each archive with the members the link opened in it.
  void close();

 private:
  void discard_duplicate_copies(kelv *abfd);

  std::vector<kelv *> files_;
  kelv *first_ = nullptr;
  kelv *tail_ = nullptr;
  // The first copy of each COMDAT group (by signature) and of each
  // .gnu.linkonce section (by name).
  std::map<std::string, asection *> kept_groups_, kept_linkonce_;
};
