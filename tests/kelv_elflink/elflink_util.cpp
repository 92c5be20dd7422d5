#include "elflink_util.h"

#include <set>

std::string program_path(const std::string &name) { return std::string(MIPS_PROGRAM_DIR) + "/" + name; }

KelvPtr open_object(const std::string &path, const char *target) {
  // The library borrows the file name for the life of the descriptor.
  static std::set<std::string> names;
  const char *kept = names.insert(path).first->c_str();
  kelv *abfd = kelv_openr(kept, target);
  if (abfd == nullptr) return nullptr;
  if (!kelv_check_format(abfd, kelv_object)) {
    kelv_close(abfd);
    return nullptr;
  }
  return KelvPtr(abfd);
}
