// Removing a tool's output. Only an ordinary file (or a symbolic link) is
// removed: an output named /dev/null, a pipe or a device is written to and
// left in place, so a failed run as root cannot delete a device node.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

inline void remove_output(const char *path) {
  struct stat s;
  if (lstat(path, &s) == 0 && (S_ISREG(s.st_mode) || S_ISLNK(s.st_mode))) unlink(path);
}
